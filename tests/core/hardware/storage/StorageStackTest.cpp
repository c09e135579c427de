/*
 * Exercises Eeprom24xx, a RangeOffsetRandomAccessStorage window and a WriteThroughCachedStorage
 * copy stacked on a RecordingI2cBus, plus the memory-mapped and region storages. The tests check
 * that range checks catch 32-bit wraparound before any bus traffic or memory change, and that
 * windows and regions shift offsets but stop at their own ends. They also cover when the
 * write-through copy loads and reloads, and that it keeps its old bytes when a write or a reload
 * fails. Each test builds a fresh RecordStack.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RecordingI2cBus.hpp"
#include "RecordingStorage.hpp"
#include "hardware/Eeprom24xx.hpp"
#include "hardware/MemoryMappedRandomAccessStorage.hpp"
#include "hardware/RangeOffsetRandomAccessStorage.hpp"
#include "hardware/RegionRandomAccessStorage.hpp"
#include "hardware/WriteThroughCachedStorage.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using Transfer = RecordingI2cBus::Transfer;

// The identity record's stack: the 64 KiB EEPROM, a window of its first 1024 bytes and the RAM
// copy over the window.
struct RecordStack {
    RecordStack()
    {
        for (size_t i = 0; i < bus.memory.size(); ++i) {
            // i ^ (i >> 8) makes blocks of 256 bytes differ from one another, so a read from a
            // shifted offset shows up.
            bus.memory[i] = static_cast<uint8_t>(i ^ (i >> 8));
        }
    }
    RecordingI2cBus bus;
    // Members are initialized in declaration order, so each layer's pointer targets a member that
    // is already built. 0xAE with size code 512 is the 64 KiB part with 128-byte pages, and clock
    // 0 selects 400 kHz.
    Eeprom24xx eeprom{&bus, 0xAE, 512, 0};
    RangeOffsetRandomAccessStorage window{&eeprom, 0, 1024};
    WriteThroughCachedStorage copy{&window};

    Bytes read(uint32_t offset, uint32_t length)
    {
        Bytes bytes(length);
        // EXPECT, not ASSERT: gtest's ASSERT macros only work in functions returning void.
        EXPECT_FALSE(copy.read(offset, bytes.data(), length).failed());
        return bytes;
    }
    Bytes eepromBytes(uint32_t offset, uint32_t length) const
    {
        // Reads bus memory directly, skipping every layer and recording no transfer.
        return Bytes(bus.memory.begin() + offset, bus.memory.begin() + offset + length);
    }
};

// A length whose sum with the offset wraps in 32 bits to a small number.
constexpr uint32_t wrappingLength = 0xFFFFFFF0u;

struct HugeLengthCase {
    const char* name;
    // Picks the layer under test. Layers from RecordStack need the fresh stack; mapped and regions
    // are captured from the test.
    std::function<RandomAccessStorageInterface*(RecordStack&)> storage;
};

// Storages that check a whole area refuse it with code 1 before anything below is touched.
TEST(Storages, RefuseALengthThatWrapsPastTheEnd)
{
    Bytes memory(1024, 0xEE);
    MemoryMappedRandomAccessStorage mapped(memory.data(), 1024);
    // Two 512-byte regions over the 1024-byte memory; region(1) covers 512..1023.
    SameSizeRegionRandomAccessStorage regions(&mapped, 2, 512);
    const HugeLengthCase cases[] = {
        {"Window", [](RecordStack& s) { return &s.window; }},
        {"Copy", [](RecordStack& s) { return &s.copy; }},
        {"Memory", [&](RecordStack&) { return &mapped; }},
        {"Region", [&](RecordStack&) { return regions.region(1); }},
    };
    for (const HugeLengthCase& c : cases) {
        RecordStack stack;
        RandomAccessStorageInterface* storage = c.storage(stack);
        uint8_t byte = 0;
        // 32 + 0xFFFFFFF0 wraps to 0x10, which would look in range to a check that only compares
        // offset + length with the size.
        EXPECT_EQ(storage->read(32, &byte, wrappingLength).getValue(), 1u) << c.name;
        EXPECT_EQ(storage->write(32, &byte, wrappingLength).getValue(), 1u) << c.name;
        EXPECT_EQ(storage->fill(32, 0, wrappingLength).getValue(), 1u) << c.name;
        // 0xFFFFFFF0 + 0x20 wraps to 0x10 as well.
        EXPECT_EQ(storage->fill(0xFFFFFFF0u, 0, 0x20).getValue(), 1u) << c.name;
        EXPECT_TRUE(stack.bus.transfers.empty()) << c.name;
        EXPECT_EQ(memory, Bytes(1024, 0xEE)) << c.name;
    }
}

// The EEPROM checks chunk by chunk (earlier chunks stay transferred); no chunk wraps either.
TEST(Storages, EepromRefusesAWrappingArea)
{
    RecordStack stack;
    // isInRange rejects the whole area, wrap included, even though transfers run chunk by chunk.
    EXPECT_FALSE(stack.eeprom.isInRange(32, wrappingLength));
    EXPECT_EQ(stack.eeprom.fill(0xFFFFFFF0u, 0, 0x20).getValue(), 1u);
    EXPECT_TRUE(stack.bus.transfers.empty());
}

TEST(RangeOffsetStorage, ReachesOnlyItsWindow)
{
    RecordStack stack;
    // This second window covers EEPROM bytes 1024..2047.
    RangeOffsetRandomAccessStorage second(&stack.eeprom, 1024, 1024);
    uint8_t bytes[8] = {};
    ASSERT_FALSE(second.read(0, bytes, 8).failed());
    // Window offset 0 becomes register 1024 on the same device address.
    EXPECT_EQ(stack.bus.transfers, (std::vector<Transfer>{Transfer{false, 0xAE, 1024, 8, {}}}));
    stack.bus.transfers.clear();

    // The window's end, not the EEPROM's, is the limit.
    EXPECT_EQ(second.read(1020, bytes, 8).getValue(), 1u);
    EXPECT_EQ(second.write(1024, bytes, 1).getValue(), 1u);
    // 1000 + 25 = 1025, one past the window.
    EXPECT_EQ(second.fill(1000, 0, 25).getValue(), 1u);
    EXPECT_EQ(stack.window.read(1020, bytes, 8).getValue(), 1u);
    EXPECT_TRUE(stack.bus.transfers.empty());
    EXPECT_EQ(second.size(), 1024u);
}

TEST(RangeOffsetStorage, AWindowWhoseOffsetsWouldWrapRefuses)
{
    RecordStack stack;
    // 0xFFFFFF00 + 0x100 wraps to 0 in 32 bits, and the window refuses it with 1.
    RangeOffsetRandomAccessStorage wrapping(&stack.eeprom, 0xFFFFFF00u, 0x200);
    uint8_t byte = 0;
    EXPECT_EQ(wrapping.read(0x100, &byte, 1).getValue(), 1u);
    EXPECT_TRUE(stack.bus.transfers.empty());
}

TEST(WriteThroughCopy, LoadsOnceAndAnswersReadsFromMemory)
{
    RecordStack stack;
    EXPECT_EQ(stack.read(10, 20), stack.eepromBytes(10, 20));
    // One load: the window in eight page-sized reads.
    ASSERT_EQ(stack.bus.transfers.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        // The load reads registers 0, 128, ..., 896, 128 bytes each.
        EXPECT_EQ(stack.bus.transfers[i], (Transfer{false, 0xAE, static_cast<uint32_t>(128 * i), 128, {}}));
    }
    // The window's last bytes come from the copy with no new transfer.
    EXPECT_EQ(stack.read(1000, 24), stack.eepromBytes(1000, 24));
    EXPECT_EQ(stack.bus.transfers.size(), 8u);
    EXPECT_TRUE(stack.copy.isLoaded());
}

TEST(WriteThroughCopy, ReadBeyondTheWindowFailsWithoutBusTraffic)
{
    RecordStack stack;
    uint8_t bytes[8] = {};
    // 1020 + 8 = 1028 is past the 1024-byte window, so the read is refused before any load.
    EXPECT_EQ(stack.copy.read(1020, bytes, 8).getValue(), 1u);
    EXPECT_TRUE(stack.bus.transfers.empty());
    EXPECT_FALSE(stack.copy.isLoaded());
}

TEST(WriteThroughCopy, WritesReachTheEepromAndTheCopy)
{
    RecordStack stack;
    const Bytes label = {'L', 'A', 'B', 'E', 'L'};
    ASSERT_FALSE(stack.copy.write(44, label.data(), 5).failed());
    // The fill covers 49..51, right after the label's 44..48, giving 8 contiguous bytes.
    ASSERT_FALSE(stack.copy.fill(49, 0, 3).failed());
    EXPECT_EQ(stack.eepromBytes(44, 8), (Bytes{'L', 'A', 'B', 'E', 'L', 0, 0, 0}));
    const size_t afterWrites = stack.bus.transfers.size();
    EXPECT_EQ(stack.read(44, 8), (Bytes{'L', 'A', 'B', 'E', 'L', 0, 0, 0}));
    // The count is unchanged: the copy answers this read from memory.
    EXPECT_EQ(stack.bus.transfers.size(), afterWrites);
}

TEST(WriteThroughCopy, RefusedWriteOrFillKeepsTheOldBytes)
{
    RecordStack stack;
    // Reading first loads the copy, so the refused writes meet a loaded copy.
    const Bytes old = stack.read(44, 8);
    stack.bus.refuse = [](const Transfer& transfer, size_t) {
        // Only writes, and so also polls, are refused; reads still work.
        return transfer.write ? ErrorCode(1) : ErrorCode();
    };
    const Bytes label(8, 'X');
    // 0x12 is the bus code 1 with 2 pushed by the EEPROM; the copy adds nothing.
    EXPECT_EQ(stack.copy.write(44, label.data(), 8).getValue(), 0x12u);
    EXPECT_EQ(stack.copy.fill(44, 'Y', 8).getValue(), 0x12u);
    EXPECT_EQ(stack.read(44, 8), old);
}

TEST(WriteThroughCopy, FailedLoadIsRetriedByTheNextAccess)
{
    RecordStack stack;
    bool failOnce = true;
    stack.bus.refuse = [&](const Transfer&, size_t index) {
        // Only the fourth transfer (index 3) fails, and only once; failOnce then lets every later
        // transfer through.
        const bool fail = failOnce && index == 3;
        failOnce = failOnce && !fail;
        return fail ? ErrorCode(1) : ErrorCode();
    };
    uint8_t byte = 0;
    // The load's failure comes back unchanged: the EEPROM's code, nothing of the copy's own.
    EXPECT_EQ(stack.copy.read(0, &byte, 1).getValue(), 0x12u);
    EXPECT_FALSE(stack.copy.isLoaded());
    stack.bus.transfers.clear();
    // transfers was cleared, so the 8 counted are the retry's full load.
    EXPECT_EQ(stack.read(500, 4), stack.eepromBytes(500, 4));
    EXPECT_EQ(stack.bus.transfers.size(), 8u);
    EXPECT_TRUE(stack.copy.isLoaded());
}

TEST(WriteThroughCopy, ExplicitLoadRefreshesButDoesNotMarkLoaded)
{
    RecordStack stack;
    ASSERT_FALSE(stack.copy.load().failed());
    EXPECT_FALSE(stack.copy.isLoaded());
    // The explicit load did not mark the copy loaded, so this read loads again: 8 + 8 = 16
    // transfers.
    stack.read(0, 1);
    EXPECT_EQ(stack.bus.transfers.size(), 16u);
    // A reload sees what changed below.
    stack.bus.memory[7] = 0x42;
    ASSERT_FALSE(stack.copy.load().failed());
    EXPECT_EQ(stack.read(7, 1), Bytes{0x42});
}

// A reload that fails part-way keeps the copy as it was, not half old and half new.
TEST(WriteThroughCopy, FailedReloadKeepsTheWholeOldCopy)
{
    RecordStack stack;
    // Loads the copy and marks it loaded.
    const Bytes before = stack.read(0, 1024);
    for (size_t i = 0; i < 1024; ++i) {
        // Inverting every byte makes any mix of old and new bytes visible.
        stack.bus.memory[i] = static_cast<uint8_t>(~stack.bus.memory[i]);
    }
    stack.bus.transfers.clear();
    // transfers was cleared, so the index restarts at 0 and the reload's sixth read fails.
    stack.bus.refuse = [](const Transfer&, size_t index) { return index == 5 ? ErrorCode(1) : ErrorCode(); };
    EXPECT_TRUE(stack.copy.load().failed());
    // nullptr empties the std::function, so record lets every transfer through.
    stack.bus.refuse = nullptr;
    EXPECT_EQ(stack.read(0, 1024), before);
}

TEST(MemoryStorage, CopiesInsideItsBuffer)
{
    Bytes memory(16, 0);
    MemoryMappedRandomAccessStorage storage(memory.data(), 16);
    const Bytes data = {1, 2, 3};
    // 13 + 3 = 16 ends exactly at the buffer's end and is accepted, while 14 + 3 = 17 below is
    // refused.
    ASSERT_FALSE(storage.write(13, data.data(), 3).failed());
    ASSERT_FALSE(storage.fill(0, 9, 2).failed());
    EXPECT_EQ(storage.write(14, data.data(), 3).getValue(), 1u);
    Bytes back(16);
    ASSERT_FALSE(storage.read(0, back.data(), 16).failed());
    EXPECT_EQ(back, (Bytes{9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3}));
    EXPECT_EQ(storage.read(16, back.data(), 1).getValue(), 1u);
    // A zero-length read at offset 16, the end, succeeds even though one byte there is refused.
    EXPECT_FALSE(storage.read(16, back.data(), 0).failed());
}

TEST(RegionStorages, SameSizeRegionsMapBackToBack)
{
    RecordingStorage below(Bytes(64, 0));
    // Three 16-byte regions from offset 0; region 1 covers 16..31 of the 64-byte storage below.
    SameSizeRegionRandomAccessStorage regions(&below, 3, 16);
    RandomAccessStorageInterface* second = regions.region(1);
    ASSERT_NE(second, nullptr);
    // Valid indexes are 0 to 2.
    EXPECT_EQ(regions.region(3), nullptr);
    EXPECT_EQ(second->size(), 16u);
    const Bytes data = {7, 8};
    ASSERT_FALSE(second->write(14, data.data(), 2).failed());
    // Region offset 14 maps to 16 + 14 = 30 below.
    EXPECT_EQ(below.bytes[30], 7);
    EXPECT_EQ(below.bytes[31], 8);
    // The region's end is the limit, though the storage below goes on.
    below.accesses.clear();
    // 15 + 2 = 17 passes the region's 16 bytes, as does the 17-byte fill. Neither reaches the
    // storage below.
    EXPECT_EQ(second->write(15, data.data(), 2).getValue(), 1u);
    EXPECT_EQ(second->fill(0, 1, 17).getValue(), 1u);
    EXPECT_EQ(second->read(0, below.bytes.data(), wrappingLength).getValue(), 1u);
    EXPECT_TRUE(below.accesses.empty());
}

TEST(RegionStorages, StaticMapFindsRegionsByName)
{
    // Entries are name, offset and size.
    static const StaticRegionEntry table[] = {{"head", 0, 4}, {"body", 8, 24}, {"tail", 60, 4}};
    RecordingStorage below(Bytes(64, 0));
    StaticMapRegionRandomAccessStorage regions(&below, 3, table);
    RandomAccessStorageInterface* body = regions.findRegion("body");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body, regions.region(1));
    // Lookup matches whole names exactly and is case-sensitive.
    EXPECT_EQ(regions.findRegion("bod"), nullptr);
    EXPECT_EQ(regions.findRegion("BODY"), nullptr);
    EXPECT_EQ(body->size(), 24u);
    // body starts at 8, so region offsets 20..23 land on 28..31. Byte 32 is past body's 24 bytes
    // and stays 0.
    ASSERT_FALSE(body->fill(20, 0xAB, 4).failed());
    EXPECT_EQ(below.bytes[28], 0xAB);
    EXPECT_EQ(below.bytes[31], 0xAB);
    EXPECT_EQ(below.bytes[32], 0);
    // Index 3 is past the three-entry table and reports size 0.
    EXPECT_EQ(regions.regionSize(3), 0u);
}

} // namespace

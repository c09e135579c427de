/*
 * Drives Eeprom24xx over a RecordingI2cBus and checks, transfer by transfer, what it sends for
 * reads, writes and fills. It also checks the geometry and transfer options each size code gives,
 * acknowledge polling after stored chunks, and how bus failures turn into result codes. Each test
 * builds a fresh bus and driver, runs one operation, then compares the recorded transfer list and
 * the raw ErrorCode value. The bus keeps one 64 KiB memory behind every device address, so bytes
 * written through any address can be read back.
 */
#include "hardware/Eeprom24xx.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "RecordingI2cBus.hpp"

namespace {

using Transfer = RecordingI2cBus::Transfer;

// Builders for expected transfers; options stay empty because Transfer equality ignores them.
Transfer readOf(uint32_t address, uint32_t reg, uint32_t length)
{
    return Transfer{false, address, reg, length, {}};
}

Transfer writeOf(uint32_t address, uint32_t reg, uint32_t length)
{
    return Transfer{true, address, reg, length, {}};
}

// A poll is a zero-length write to register 0, which is exactly what Transfer::isPoll recognises.
Transfer pollOf(uint32_t address)
{
    return Transfer{true, address, 0, 0, {}};
}

enum class Operation { Read, Write, Fill };

// sizeCode picks the geometry: 512 is 64 KiB with 128-byte pages, 1025 is 128 KiB, and 8 is 1 KiB
// with one register address byte. result is the raw ErrorCode value expected back.
struct ChunkCase {
    const char* name;
    int32_t sizeCode;
    uint8_t address;
    Operation operation;
    uint32_t offset;
    uint32_t length;
    std::vector<Transfer> expected;
    uint32_t result;
};

// gtest calls this to print a failing parameter, so failures show the case name instead of a byte
// dump.
void PrintTo(const ChunkCase& c, std::ostream* out)
{
    *out << c.name;
}

// Every operation carries the byte 0x5A. For a zero length the vector is empty and its data
// pointer is passed as is.
ErrorCode run(Eeprom24xx& eeprom, Operation operation, uint32_t offset, uint32_t length)
{
    std::vector<uint8_t> data(length, 0x5A);
    switch (operation) {
    case Operation::Read:
        return eeprom.read(offset, data.data(), length);
    case Operation::Write:
        return eeprom.write(offset, data.data(), length);
    case Operation::Fill:
        return eeprom.fill(offset, 0x5A, length);
    }
    return ErrorCode(15);
}

// Worked case WriteAcrossPages: 300 bytes from 100 with 128-byte pages go as 28 (to reach 128),
// 128, 128, then 16 (400 - 384). Each chunk is followed by a poll.
class EepromChunks : public ::testing::TestWithParam<ChunkCase> {};

// Pages, the 64 KiB register boundary, the offset bits in the device address and the polls
// after every stored chunk, as the bus sees them.
TEST_P(EepromChunks, GoOutAsTheChipNeedsThem)
{
    const ChunkCase& c = GetParam();
    RecordingI2cBus bus;
    Eeprom24xx eeprom(&bus, c.address, c.sizeCode, 0);
    // ReadPastTheEnd: on the 65536-byte part, offset 65500 reads 36 bytes up to the end. The next
    // chunk would start at 65536, so the driver answers 1 and keeps the first chunk's transfer.
    EXPECT_EQ(run(eeprom, c.operation, c.offset, c.length).getValue(), c.result);
    EXPECT_EQ(bus.transfers, c.expected);
}

// 0xFFDC + 36 is exactly 64 KiB, so the rest goes to 0xA0 with bit 3 set (0xA8) at register 0.
// Writes use the same addresses, but their polls stay on 0xA0. On the 1 KiB part, offset 0x2F0
// turns 0xAE into 0xA4 with register 0xF0: the address's bits 1 to 3 are dropped and offset bits 8
// and 9 appear shifted right by seven. The name lambda makes each case's name its test name.
INSTANTIATE_TEST_SUITE_P(
    Eeprom24xx, EepromChunks,
    ::testing::Values(ChunkCase{"WriteAcrossPages",
                                512,
                                0xAE,
                                Operation::Write,
                                100,
                                300,
                                {writeOf(0xAE, 100, 28), pollOf(0xAE), writeOf(0xAE, 128, 128), pollOf(0xAE),
                                 writeOf(0xAE, 256, 128), pollOf(0xAE), writeOf(0xAE, 384, 16), pollOf(0xAE)},
                                0},
                      ChunkCase{"FillInSixteens",
                                512,
                                0xAE,
                                Operation::Fill,
                                0,
                                40,
                                {writeOf(0xAE, 0, 16), pollOf(0xAE), writeOf(0xAE, 16, 16), pollOf(0xAE),
                                 writeOf(0xAE, 32, 8), pollOf(0xAE)},
                                0},
                      ChunkCase{"ReadPastTheEndKeepsTheFirstChunk",
                                512,
                                0xAE,
                                Operation::Read,
                                65500,
                                100,
                                {readOf(0xAE, 65500, 36)},
                                1},
                      ChunkCase{"ReadAcross64KiBSetsAddressBit3",
                                1025,
                                0xA0,
                                Operation::Read,
                                0xFFDC,
                                100,
                                {readOf(0xA0, 0xFFDC, 36), readOf(0xA8, 0, 64)},
                                0},
                      ChunkCase{"WriteAcross64KiBUsesTheReadAddresses",
                                1025,
                                0xA0,
                                Operation::Write,
                                0xFFDC,
                                100,
                                {writeOf(0xA0, 0xFFDC, 36), pollOf(0xA0), writeOf(0xA8, 0, 64), pollOf(0xA0)},
                                0},
                      ChunkCase{"SmallPartCarriesOffsetBitsInTheAddress",
                                8,
                                0xAE,
                                Operation::Read,
                                0x2F0,
                                1,
                                {readOf(0xA4, 0xF0, 1)},
                                0},
                      ChunkCase{"SmallPartReadAcrossA256ByteBlock",
                                8,
                                0xA0,
                                Operation::Read,
                                0xF8,
                                16,
                                {readOf(0xA0, 0xF8, 8), readOf(0xA2, 0x00, 8)},
                                0},
                      ChunkCase{
                          "UnsupportedSizeCodeRefusesEverything", 3, 0xAE, Operation::Read, 0, 1, {}, 1},
                      ChunkCase{"UnsupportedSizeCodeRefusesFill", 3, 0xAE, Operation::Fill, 0, 1, {}, 1},
                      ChunkCase{"ZeroLengthIsNoTraffic", 512, 0xAE, Operation::Write, 10, 0, {}, 0},
                      ChunkCase{"StartPastTheEnd", 512, 0xAE, Operation::Read, 65536, 1, {}, 1}),
    [](const ::testing::TestParamInfo<ChunkCase>& testInfo) { return std::string(testInfo.param.name); });

struct GeometryCase {
    int32_t sizeCode;
    uint32_t size;
    uint8_t pageSize;
    uint8_t addressBytes;
};

TEST(Eeprom24xx, GeometryAndTransferOptionsFollowTheSizeCode)
{
    // Size is 128 times the code for every listed code. Codes 0 and 1024 are unsupported and
    // report size and page size 0. The register address width is 1 byte up to 1024 bytes and 2
    // above.
    const GeometryCase cases[] = {
        {1, 128, 8, 1},         {2, 256, 8, 1},      {4, 512, 16, 1},     {8, 1024, 16, 1},
        {32, 4096, 32, 2},      {128, 16384, 64, 2}, {256, 32768, 64, 2}, {512, 65536, 128, 2},
        {1025, 131072, 128, 2}, {0, 0, 0, 2},        {1024, 0, 0, 2},
    };
    for (const GeometryCase& c : cases) {
        RecordingI2cBus bus;
        Eeprom24xx eeprom(&bus, 0xA0, c.sizeCode, 100000);
        EXPECT_EQ(eeprom.size(), c.size) << c.sizeCode;
        EXPECT_EQ(eeprom.pageSize(), c.pageSize) << c.sizeCode;
        uint8_t byte = 0;
        // Unsupported codes issue no transfer, so their addressBytes column is never checked.
        if (c.size != 0) {
            ASSERT_FALSE(eeprom.read(0, &byte, 1).failed());
            // at(0) throws when nothing was recorded, which fails the test instead of reading past
            // the vector.
            const I2cTransferOptions& options = bus.transfers.at(0).options;
            EXPECT_EQ(options.flags, 0) << c.sizeCode;
            EXPECT_EQ(options.timingFactor, 1000) << c.sizeCode;
            EXPECT_EQ(options.busClock, 100000u) << c.sizeCode;
            EXPECT_EQ(options.registerAddressWidth, c.addressBytes) << c.sizeCode;
        }
    }
}

TEST(Eeprom24xx, BusClockZeroMeans400kHz)
{
    RecordingI2cBus bus;
    // The constructor's last argument is the bus clock; 0 asks for the default.
    Eeprom24xx eeprom(&bus, 0xAE, 512, 0);
    uint8_t byte = 0;
    ASSERT_FALSE(eeprom.read(0, &byte, 1).failed());
    EXPECT_EQ(bus.transfers.at(0).options.busClock, 400000u);
}

TEST(Eeprom24xx, StoresAndReadsBack)
{
    RecordingI2cBus bus;
    Eeprom24xx eeprom(&bus, 0xAE, 512, 0);
    std::vector<uint8_t> data(300);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 7);
    }
    // The write ends at 400, where the fill starts, so one 340-byte read from 100 covers both back
    // to back.
    ASSERT_FALSE(eeprom.write(100, data.data(), 300).failed());
    ASSERT_FALSE(eeprom.fill(400, 0x33, 40).failed());
    std::vector<uint8_t> back(340);
    ASSERT_FALSE(eeprom.read(100, back.data(), 340).failed());
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 300), data);
    EXPECT_EQ(std::vector<uint8_t>(back.begin() + 300, back.end()), std::vector<uint8_t>(40, 0x33));
}

struct PollCase {
    const char* name;
    int busyPolls; // polls the chip leaves unanswered; -1 for ever
    size_t polls;
    uint32_t result;
};

// The chip answers no poll until its write cycle ends; the driver polls without pause, at most
// 256 times per chunk.
TEST(Eeprom24xx, AcknowledgePollingCountsAndGivesUp)
{
    // write(126, 4) splits at the 128-byte page into 2 bytes at 126 and 2 at 128. In
    // ReadyAtTheLastPoll, 255 polls go unanswered and the 256th answers. The second chunk's first
    // poll then answers at once, because unanswered already equals 255, giving 256 + 1 polls.
    const PollCase cases[] = {
        {"ReadyAtOnce", 0, 1, 0},
        {"ReadyAtTheLastPoll", 255, 256, 0},
        {"NeverReady", -1, 256, 0x12},
    };
    for (const PollCase& c : cases) {
        RecordingI2cBus bus;
        int unanswered = 0;
        // unanswered counts refused polls across both chunks, not per chunk.
        bus.refuse = [&](const Transfer& transfer, size_t) {
            if (transfer.isPoll() && (c.busyPolls < 0 || unanswered < c.busyPolls)) {
                ++unanswered;
                // Any failing code counts as no acknowledge.
                return ErrorCode(1);
            }
            return ErrorCode();
        };
        Eeprom24xx eeprom(&bus, 0xAE, 512, 0);
        const uint8_t data[4] = {1, 2, 3, 4};
        // Two chunks: a write cycle that never ends stops the transfer after the first.
        EXPECT_EQ(eeprom.write(126, data, 4).getValue(), c.result) << c.name;
        size_t polls = 0;
        for (const Transfer& transfer : bus.transfers) {
            polls += transfer.isPoll() ? 1 : 0;
        }
        // NeverReady's 0x12 is the refused poll's bus code 1 with 2 pushed. After 256 polls the
        // driver stops before the second chunk.
        const size_t chunks = c.busyPolls < 0 ? 1 : 2;
        EXPECT_EQ(bus.dataTransfers().size(), chunks) << c.name;
        // Every chunk after the first adds exactly one poll, because the chip is ready by then.
        EXPECT_EQ(polls, c.polls + (chunks - 1)) << c.name;
    }
}

struct FailureCase {
    const char* name;
    Operation operation;
    uint32_t busCode;
    uint32_t result;
    size_t transfers;
};

// The bus's code with 2 pushed: a read that fails with EIO (the Linux bus's 1) gives 0x12. The
// failed chunk ends the transfer; a refused write is not polled for.
TEST(Eeprom24xx, BusFailuresCarryTheBusCode)
{
    // One transfer in every case: the first chunk's failure ends the operation, and a refused
    // write gets no poll after it.
    const FailureCase cases[] = {
        {"ReadIoError", Operation::Read, 1, 0x12, 1},
        {"ReadTimeOut", Operation::Read, 2, 0x22, 1},
        {"WriteIoError", Operation::Write, 1, 0x12, 1},
        {"FillOtherError", Operation::Fill, 3, 0x32, 1},
    };
    for (const FailureCase& c : cases) {
        RecordingI2cBus bus;
        // Every transfer is refused with the same code, polls included.
        bus.refuse = [&](const Transfer&, size_t) { return ErrorCode(c.busCode); };
        Eeprom24xx eeprom(&bus, 0xAE, 512, 0);
        EXPECT_EQ(run(eeprom, c.operation, 0, 200).getValue(), c.result) << c.name;
        EXPECT_EQ(bus.transfers.size(), c.transfers) << c.name;
    }
}

TEST(Eeprom24xx, ChunksBeforeAFailureStayTransferred)
{
    RecordingI2cBus bus;
    bus.refuse = [](const Transfer& transfer, size_t) {
        // A 200-byte write from 0 goes as 128 bytes, then 72 at register 128. Only that second
        // write fails.
        return transfer.write && transfer.reg == 128 ? ErrorCode(1) : ErrorCode();
    };
    Eeprom24xx eeprom(&bus, 0xAE, 512, 0);
    const std::vector<uint8_t> data(200, 0x11);
    EXPECT_EQ(eeprom.write(0, data.data(), 200).getValue(), 0x12u);
    EXPECT_EQ(bus.memory[127], 0x11);
    // Byte 128 keeps the bus's initial 0xFF, because a refused write never touches memory.
    EXPECT_EQ(bus.memory[128], 0xFF);
}

} // namespace

/*
 * Checks ByteRingBuffer over zeroed aligned memory. Bytes are put or written uncommitted, become
 * readable only on commit, and vanish on rollback. Readers then get, read, chunk, find, consume or
 * skip them. A ring of 2^log2Size bytes holds one byte less than that. A misaligned base, or a
 * size of 1 or 2 bytes, leaves a ring that takes and yields nothing.
 */
#include "boardlink/ByteRingBuffer.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "AlignedBuffer.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Each case makes the ring unusable: either a base 8 bytes past an aligned address, or a log2Size
// of 0 or 1.
struct UnusableCase {
    const char* name;
    uint32_t offset; // from an aligned address
    uint32_t log2Size;
};

class UnusableRing : public ::testing::TestWithParam<UnusableCase> {};

TEST_P(UnusableRing, IsEmptyTakesNothingAndHasNoRoom)
{
    AlignedBuffer buffer(4096);
    ByteRingBuffer ring(buffer.get() + GetParam().offset, GetParam().log2Size);
    EXPECT_TRUE(ring.isEmpty());
    EXPECT_FALSE(ring.isFull());
    // put returns nullptr when the byte does not go in.
    EXPECT_EQ(ring.put(0x41), nullptr);
    EXPECT_EQ(ring.getFreeSpace(), 0u);
    EXPECT_EQ(ring.getUncommittedFreeSpace(), 0u);
    EXPECT_EQ(ring.writeAndCommit(Bytes{1, 2}.data(), 2, false), 0u);
    EXPECT_EQ(ring.get(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rings, UnusableRing,
                         ::testing::Values(UnusableCase{"misaligned", 8, 10}, UnusableCase{"log2Size0", 0, 0},
                                           UnusableCase{"log2Size1", 0, 1}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ByteRingBuffer, HoldsOneByteLessThanItsSize)
{
    AlignedBuffer buffer(1024);
    ByteRingBuffer ring(buffer.get(), 10);
    // 1023 puts fill the 1024-byte ring, because used space tops out at the size minus one; the
    // next put is refused.
    for (int i = 0; i < 1023; ++i) {
        ASSERT_NE(ring.put(static_cast<uint8_t>(i)), nullptr) << i;
    }
    EXPECT_EQ(ring.put(0xAA), nullptr);
    // Put bytes are uncommitted, so no reader sees them yet.
    EXPECT_TRUE(ring.isEmpty()) << "nothing committed yet";
    ring.commit();
    EXPECT_TRUE(ring.isFull());
    EXPECT_EQ(ring.getUsedSpace(), 1023u);
    EXPECT_EQ(ring.getFreeSpace(), 0u);
}

TEST(ByteRingBuffer, WriteAndCommitAllOrNothing)
{
    AlignedBuffer buffer(16);
    ByteRingBuffer ring(buffer.get(), 4);
    Bytes data(20);
    std::iota(data.begin(), data.end(), 1);
    ASSERT_EQ(ring.writeAndCommit(data.data(), 10, true), 10u);
    // With all-or-nothing, 6 bytes against 15 - 10 = 5 free are refused whole and report 0.
    EXPECT_EQ(ring.writeAndCommit(data.data(), 6, true), 0u) << "5 bytes of room";
    EXPECT_EQ(ring.getUsedSpace(), 10u);
    EXPECT_EQ(ring.getUncommittedFreeSpace(), 5u) << "the failed bytes were rolled back";
    // Without all-or-nothing, the 5 bytes that fit are written and counted.
    EXPECT_EQ(ring.writeAndCommit(data.data(), 6, false), 5u);
    EXPECT_TRUE(ring.isFull());
}

TEST(ByteRingBuffer, PatchedUncommittedBytesAreInvisibleUntilCommit)
{
    AlignedBuffer buffer(16);
    ByteRingBuffer ring(buffer.get(), 4);
    // put returns a pointer to the stored byte, so it can be patched until commit.
    uint8_t* first = ring.put(0x00);
    ring.put(0x02);
    EXPECT_TRUE(ring.isEmpty());
    *first = 0x7F;
    ring.commit();
    EXPECT_EQ(ring.get(), 0x7F);
    EXPECT_EQ(ring.get(), 0x02);
    ring.put(0x55);
    // rollback drops only the uncommitted 0x55; the two bytes already read stay gone, so all 15
    // usable bytes are free again.
    ring.rollback();
    EXPECT_TRUE(ring.isEmpty());
    EXPECT_EQ(ring.getUncommittedFreeSpace(), 15u);
}

TEST(ByteRingBuffer, WrappedChunksReadsAndFinds)
{
    AlignedBuffer buffer(16);
    ByteRingBuffer ring(buffer.get(), 4);
    Bytes data(16);
    std::iota(data.begin(), data.end(), 0x10);
    // Bytes 0x10..0x1B land at buffer offsets 0..11; consuming 10 leaves 0x1A and 0x1B at offsets
    // 10 and 11.
    ring.writeAndCommit(data.data(), 12, true);
    ring.consume(10);
    ring.writeAndCommit(data.data(), 8, true); // 2 old + 8 new, wrapping after 4 new
    uint32_t length = 0;
    // The chunk is the contiguous stretch from the read position, offsets 10..15, so 6 of the 10
    // readable bytes.
    const uint8_t* chunk = ring.getReadChunk(length);
    EXPECT_EQ(length, 6u) << "up to the buffer's end only";
    EXPECT_EQ(chunk[0], 0x1A);
    uint32_t offset = 0;
    // The offset counts from the read position: 0x16 is the ninth readable byte, offset 8, stored
    // at buffer offset 2 after the wrap.
    ASSERT_TRUE(ring.find(0x16, offset));
    EXPECT_EQ(offset, 8u) << "found behind the wrap";
    EXPECT_FALSE(ring.find(0x99, offset));
    Bytes out(10);
    // read copies no more than is readable, across the wrap, and consumes it.
    EXPECT_EQ(ring.read(out.data(), 100), 10u);
    EXPECT_EQ(out, (Bytes{0x1A, 0x1B, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}));
    EXPECT_TRUE(ring.isEmpty());
}

TEST(ByteRingBuffer, ConsumeBeyondReadableEmptiesAndSkipWhileStops)
{
    AlignedBuffer buffer(16);
    ByteRingBuffer ring(buffer.get(), 4);
    const Bytes data{0, 0, 0, 7, 0};
    ring.writeAndCommit(data.data(), data.size(), true);
    // skipWhile drops the three leading zeros and returns false on reaching 7, which leaves 7 and
    // 0.
    EXPECT_FALSE(ring.skipWhile(0));
    EXPECT_EQ(ring.getUsedSpace(), 2u);
    // Consuming past the readable count empties the ring.
    ring.consume(9);
    EXPECT_TRUE(ring.isEmpty());
    // On an empty ring, skipWhile returns true.
    EXPECT_TRUE(ring.skipWhile(0));
}

} // namespace

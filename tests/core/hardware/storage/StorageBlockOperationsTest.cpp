/*
 * Checks moveStorageBlock, compareStorageBlock, hashStorageBlock and sumStorageBlock against plain
 * in-memory references, using RecordingStorage to see every chunked access. The tests cover
 * results, chunk sizes and counts, range refusals that touch nothing, and storage failures coming
 * back with 3 pushed.
 */
#include "hardware/StorageBlockOperations.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "RecordingStorage.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes run 1, 2, 3 and wrap after 255 to 0, so a moved byte's value shows where it came from.
Bytes counting(size_t size)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i + 1);
    }
    return bytes;
}

struct MoveCase {
    uint32_t offset;
    uint16_t length;
    // A negative distance moves toward lower offsets. A maxChunk of 0 means
    // storageBlockBufferSize.
    int32_t distance;
    uint32_t maxChunk;
};

// Whatever the overlap and chunk size, the result is memmove's, and no chunk is larger than
// the distance, the length or maxChunk.
TEST(MoveStorageBlock, MovesLikeMemmove)
{
    const MoveCase cases[] = {
        {10, 20, 5, 4},    {10, 20, 5, 100},   {30, 20, -5, 8}, {30, 20, -25, 3},
        {0, 16, 100, 256}, {200, 50, -200, 0}, {0, 300, 1, 0},  {1, 255, -1, 64},
    };
    for (const MoveCase& c : cases) {
        RecordingStorage storage(counting(400));
        Bytes expected = storage.bytes;
        // memmove handles overlap in either direction, which makes it the reference. For example,
        // {10, 20, 5} copies bytes 10..29 onto 15..34.
        memmove(expected.data() + c.offset + c.distance, expected.data() + c.offset, c.length);
        ASSERT_FALSE(moveStorageBlock(storage, c.offset, c.length, c.distance, c.maxChunk).failed())
            << c.offset << " " << c.distance;
        EXPECT_EQ(storage.bytes, expected) << c.offset << " " << c.distance << " " << c.maxChunk;
        const uint32_t magnitude = static_cast<uint32_t>(c.distance < 0 ? -c.distance : c.distance);
        // For {30, 20, -25, 3} the limit is min(20, 25, 3) = 3. For {0, 300, 1, 0} it is min(300,
        // 1, storageBlockBufferSize) = 1.
        const uint32_t limit = std::min({static_cast<uint32_t>(c.length), magnitude,
                                         c.maxChunk == 0 ? storageBlockBufferSize : c.maxChunk});
        for (const RecordingStorage::Access& access : storage.accesses) {
            EXPECT_LE(access.length, limit) << c.offset << " " << c.distance;
        }
    }
}

TEST(MoveStorageBlock, RefusesAreasOutsideAndDoesNothingForZero)
{
    // {390, 20, 1} ends at 411, past 400. {380, 10, 20} would land on 400..409. {5, 10, -6} would
    // start at -1. INT32_MIN has no positive counterpart in int32_t.
    const MoveCase refused[] = {{390, 20, 1, 8}, {380, 10, 20, 8}, {5, 10, -6, 8}, {0, 10, INT32_MIN, 8}};
    for (const MoveCase& c : refused) {
        RecordingStorage storage(counting(400));
        EXPECT_EQ(moveStorageBlock(storage, c.offset, c.length, c.distance, c.maxChunk).getValue(), 1u)
            << c.offset << " " << c.distance;
        EXPECT_TRUE(storage.accesses.empty());
    }
    RecordingStorage storage(counting(400));
    // A zero length or a zero distance succeeds without any access, even at offset 1000, past the
    // 400-byte end.
    EXPECT_FALSE(moveStorageBlock(storage, 10, 0, 5, 8).failed());
    EXPECT_FALSE(moveStorageBlock(storage, 10, 5, 0, 8).failed());
    EXPECT_FALSE(moveStorageBlock(storage, 1000, 0, 5, 8).failed());
    EXPECT_TRUE(storage.accesses.empty());
}

TEST(BlockOperations, PassFailuresOnWith3Pushed)
{
    RecordingStorage storage(counting(64));
    storage.refuseReads = ErrorCode(1);
    bool equal = true;
    uint32_t value = 7;
    const Bytes data(16, 0);
    // A refused read with code 1 comes back as 0x13: the code moves up one hex digit and 3 is
    // appended.
    EXPECT_EQ(moveStorageBlock(storage, 0, 8, 8, 4).getValue(), 0x13u);
    EXPECT_EQ(compareStorageBlock(storage, 0, data.data(), 16, equal, 4).getValue(), 0x13u);
    EXPECT_EQ(hashStorageBlock(storage, 0, 16, value, 4).getValue(), 0x13u);
    EXPECT_EQ(sumStorageBlock(storage, 0, 16, value, 4).getValue(), 0x13u);
    storage.refuseReads = ErrorCode();
    // 0x12 with 3 pushed gives 0x123.
    storage.refuseWrites = ErrorCode(1).push(2);
    EXPECT_EQ(moveStorageBlock(storage, 0, 8, 8, 4).getValue(), 0x123u);
    // value is still 7: the failed hash and sum above left their output untouched.
    EXPECT_EQ(value, 7u);

    // Range refusals are a plain 1 with nothing pushed. Unlike moveStorageBlock, the hash refuses
    // a start at 65 even with zero length.
    EXPECT_EQ(compareStorageBlock(storage, 60, data.data(), 5, equal, 4).getValue(), 1u);
    EXPECT_EQ(hashStorageBlock(storage, 65, 0, value, 4).getValue(), 1u);
    EXPECT_EQ(sumStorageBlock(storage, 0, 0xFFFFFFFFu, value, 4).getValue(), 1u);
}

TEST(CompareStorageBlock, StopsAtTheFirstChunkThatDiffers)
{
    RecordingStorage storage(counting(64));
    Bytes data = counting(64);
    bool equal = false;
    ASSERT_FALSE(compareStorageBlock(storage, 0, data.data(), 64, equal, 16).failed());
    EXPECT_TRUE(equal);
    // 64 bytes in chunks of 16 take 4 reads.
    EXPECT_EQ(storage.accesses.size(), 4u);

    // Byte 20 lies in the second chunk (16..31), so the compare stops after 2 reads.
    data[20] ^= 1;
    storage.accesses.clear();
    ASSERT_FALSE(compareStorageBlock(storage, 0, data.data(), 64, equal, 16).failed());
    EXPECT_FALSE(equal);
    EXPECT_EQ(storage.accesses.size(), 2u);
}

struct DigestCase {
    Bytes bytes;
    uint32_t hash;
    uint32_t sum;
};

TEST(HashAndSumStorageBlock, DigestTheBytesWhateverTheChunks)
{
    const DigestCase cases[] = {
        {{}, 0, 0},
        {{1}, 1, 1},
        {{1, 2}, 0x811C9DC5u ^ 2u, 3},
        {{0xFF, 0xFF, 0xFF}, ((0xFFu * 0x811C9DC5u ^ 0xFFu) * 0x811C9DC5u) ^ 0xFFu, 765},
    };
    for (const DigestCase& c : cases) {
        // Chunk 0 uses the default buffer size. Equal results for 1, 2 and 0 show that chunking
        // does not change the digest.
        for (uint32_t chunk : {1u, 2u, 0u}) {
            RecordingStorage storage(c.bytes);
            // Starting at 99 shows that the output is overwritten, not added to.
            uint32_t hash = 99;
            uint32_t sum = 99;
            const uint32_t length = static_cast<uint32_t>(c.bytes.size());
            ASSERT_FALSE(hashStorageBlock(storage, 0, length, hash, chunk).failed());
            ASSERT_FALSE(sumStorageBlock(storage, 0, length, sum, chunk).failed());
            EXPECT_EQ(hash, c.hash) << c.bytes.size() << " " << chunk;
            EXPECT_EQ(sum, c.sum) << c.bytes.size() << " " << chunk;
        }
    }
}

} // namespace

/*
 * Tests the incremental SHA-1 routines, which follow a reset, input, result sequence on a
 * Sha1Context. Each reference vector is hashed in one piece and again in odd-sized pieces, so that
 * 64-byte blocks fill across several sha1Input calls. Further tests cover the context's state
 * machine: repeated results, the corrupted flag set by input after a result, and reset clearing
 * that flag. A last test covers the bit-length counter pair and its overflow.
 */
#include "String/Sha1.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Prints each of the five 32-bit digest words as 8 lowercase hex digits. The size 9 leaves room
// for snprintf's NUL, and the last call puts that NUL at text[40].
std::string hexDigest(const Sha1Context& context)
{
    char text[41];
    for (int i = 0; i < 5; ++i) {
        std::snprintf(text + i * 8, 9, "%08x", context.digest[i]);
    }
    return text;
}

// Feeds data in slices of piece bytes, with the last slice taking what is left; 10 bytes with a
// piece of 7 go in as 7 then 3. Empty data makes no call at all.
void feed(Sha1Context& context, const std::string& data, size_t piece)
{
    for (size_t offset = 0; offset < data.size(); offset += piece) {
        const size_t length = std::min(piece, data.size() - offset);
        sha1Input(context, reinterpret_cast<const uint8_t*>(data.data() + offset), length);
    }
}

struct DigestCase {
    const char* name;
    std::string message;
    const char* digest;
};

std::string repeated(const std::string& part, size_t times)
{
    std::string whole;
    for (size_t i = 0; i < times; ++i) {
        whole += part;
    }
    return whole;
}

class Sha1Digest : public ::testing::TestWithParam<DigestCase> {};

// Piece sizes that do not divide the block, so blocks fill across calls.
TEST_P(Sha1Digest, matchesReferenceWholeAndInOddPieces)
{
    const DigestCase& c = GetParam();
    // size + 1 feeds the whole message in one call. The sizes 1, 7 and 13 leave blocks split
    // across calls, and 65 is larger than a block.
    for (size_t piece : {c.message.size() + 1, size_t{1}, size_t{7}, size_t{13}, size_t{65}}) {
        Sha1Context context;
        sha1Reset(context);
        feed(context, c.message, piece);
        ASSERT_EQ(sha1Result(context), 1);
        EXPECT_EQ(hexDigest(context), c.digest) << "pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, Sha1Digest,
    ::testing::Values(
        DigestCase{"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        DigestCase{"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        DigestCase{"twoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                   "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        DigestCase{"millionA", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        DigestCase{"tenBlocks",
                   repeated("0123456701234567012345670123456701234567012345670123456701234567", 10),
                   "dea356a2cddd90c7a7ecedc5ebb563934f460452"},
        // Around the padding boundary: the length still fits the last block, or not.
        DigestCase{"a55", std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        DigestCase{"a56", std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        DigestCase{"a63", std::string(63, 'a'), "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
        DigestCase{"a64", std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        DigestCase{"a119", std::string(119, 'a'), "ee971065aaa017e0632a8ca6c77bb3bf8b1dfc56"}),
    [](const ::testing::TestParamInfo<DigestCase>& testInfo) { return testInfo.param.name; });

// Once a result is taken, asking again keeps returning 1. Any non-empty input after that sets a
// corrupted state, in which the result returns 0 until sha1Reset.
TEST(Sha1, resultIsStableAndLaterInputCorrupts)
{
    Sha1Context context;
    sha1Reset(context);
    feed(context, "abc", 3);
    ASSERT_EQ(sha1Result(context), 1);
    ASSERT_EQ(sha1Result(context), 1);
    EXPECT_EQ(hexDigest(context), "a9993e364706816aba3e25717850c26c9cd0d89d");

    // Empty input changes nothing, even after the result.
    sha1Input(context, nullptr, 0);
    EXPECT_EQ(sha1Result(context), 1);

    feed(context, "d", 1);
    EXPECT_EQ(sha1Result(context), 0);
    feed(context, "e", 1);
    EXPECT_EQ(sha1Result(context), 0);

    sha1Reset(context);
    feed(context, "abc", 3);
    ASSERT_EQ(sha1Result(context), 1);
    EXPECT_EQ(hexDigest(context), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Sha1, lengthCounterOverflowCorrupts)
{
    Sha1Context context;
    sha1Reset(context);
    // The counter is kept in bits, so one byte adds 8. Starting from 0xFFFFFFFF:FFFFFFF8, that
    // addition overflows both words and marks the context corrupted.
    context.lengthHigh = 0xFFFFFFFF;
    context.lengthLow = 0xFFFFFFF8;
    feed(context, "x", 1);
    EXPECT_EQ(context.corrupted, 1);
    EXPECT_EQ(sha1Result(context), 0);

    // A carry into the high word alone is fine.
    sha1Reset(context);
    // 0xFFFFFFF8 plus 16 bits is 0x1_00000008, which carries into the high word as 1 and leaves 8
    // in the low word.
    context.lengthLow = 0xFFFFFFF8;
    feed(context, "xy", 2);
    EXPECT_EQ(context.lengthHigh, 1u);
    EXPECT_EQ(context.lengthLow, 8u);
    EXPECT_EQ(sha1Result(context), 1);
}

} // namespace

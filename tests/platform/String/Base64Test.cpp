/*
 * Tests the base64 size helpers, the encoder and the decoder. base64EncodedSize gives an exact
 * buffer size that includes a terminating NUL. base64DecodedSize gives room for whole 3-byte
 * groups. The tests check the known vectors both ways, a round trip of every byte value, and
 * rejection of malformed text. They also check the decoder's rules on output room and on stopping
 * at a padded group.
 */
#include "String/Base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Views the string's bytes as unsigned without copying; the string must outlive the pointer.
const uint8_t* bytes(const std::string& text)
{
    return reinterpret_cast<const uint8_t*>(text.data());
}

TEST(Base64, sizes)
{
    // Encoded size is 4 characters per started 3-byte group plus one for the NUL. For example, 7
    // bytes make 3 groups, giving 12 + 1 = 13, and 0 bytes need only the NUL.
    const std::vector<std::pair<size_t, size_t>> encoded = {{0, 1}, {1, 5}, {2, 5},  {3, 5},  {4, 9},
                                                            {5, 9}, {6, 9}, {7, 13}, {20, 29}};
    for (const auto& [length, size] : encoded) {
        EXPECT_EQ(base64EncodedSize(length), size) << length;
    }
    // Decoded size counts 3 bytes per whole 4-character group and ignores a partial group, so 3
    // gives 0 and 28 gives 7 × 3 = 21.
    const std::vector<std::pair<size_t, size_t>> decoded = {{0, 0}, {3, 0}, {4, 3}, {8, 6}, {28, 21}};
    for (const auto& [length, size] : decoded) {
        EXPECT_EQ(base64DecodedSize(length), size) << length;
    }
}

struct VectorCase {
    std::string plain;
    std::string encoded;
};

class Base64Vector : public ::testing::TestWithParam<VectorCase> {};

TEST_P(Base64Vector, encodesIntoExactSizeAndDecodesBack)
{
    const VectorCase& c = GetParam();
    const size_t size = base64EncodedSize(c.plain.size());
    // The buffer has 4 spare '#' bytes, but only size is passed in. The STREQ check then proves
    // that the encoder wrote its NUL inside the given size.
    std::vector<char> text(size + 4, '#');
    ASSERT_EQ(base64Encode(bytes(c.plain), c.plain.size(), text.data(), size),
              static_cast<ssize_t>(c.encoded.size()));
    EXPECT_STREQ(text.data(), c.encoded.c_str());

    std::vector<char> small(size, '#');
    // One byte short of the exact size fails with -1, and small[0] staying '#' shows that nothing
    // was written before the failure.
    EXPECT_EQ(base64Encode(bytes(c.plain), c.plain.size(), small.data(), size - 1), -1);
    EXPECT_EQ(small[0], '#');

    // The output is sized for whole groups even where padding makes the result shorter; the return
    // value is the real byte count.
    std::vector<uint8_t> plain(base64DecodedSize(c.encoded.size()));
    ASSERT_EQ(base64Decode(c.encoded.data(), c.encoded.size(), plain.data(), plain.size()),
              static_cast<ssize_t>(c.plain.size()));
    EXPECT_EQ(std::string(plain.begin(), plain.begin() + c.plain.size()), c.plain);
}

INSTANTIATE_TEST_SUITE_P(Rfc4648, Base64Vector,
                         ::testing::Values(VectorCase{"", ""}, VectorCase{"f", "Zg=="},
                                           VectorCase{"fo", "Zm8="}, VectorCase{"foo", "Zm9v"},
                                           VectorCase{"foob", "Zm9vYg=="}, VectorCase{"fooba", "Zm9vYmE="},
                                           VectorCase{"foobar", "Zm9vYmFy"},
                                           VectorCase{"\xfb\xff\xbf", "+/+/"}));

TEST(Base64, everyByteValueRoundTrips)
{
    std::string all;
    // 256 bytes make 85 full groups plus one leftover byte, so the round trip also crosses a
    // padded final group.
    for (int i = 0; i < 256; ++i) {
        all += static_cast<char>(i);
    }
    std::vector<char> text(base64EncodedSize(all.size()));
    const ssize_t length = base64Encode(bytes(all), all.size(), text.data(), text.size());
    ASSERT_GT(length, 0);
    std::vector<uint8_t> back(base64DecodedSize(static_cast<size_t>(length)));
    ASSERT_EQ(base64Decode(text.data(), static_cast<size_t>(length), back.data(), back.size()),
              static_cast<ssize_t>(all.size()));
    EXPECT_EQ(std::string(back.begin(), back.begin() + all.size()), all);
}

struct RejectCase {
    const char* name;
    std::string text;
};

class Base64Reject : public ::testing::TestWithParam<RejectCase> {};

TEST_P(Base64Reject, returnsMinusOne)
{
    const RejectCase& c = GetParam();
    std::vector<uint8_t> out(64);
    EXPECT_EQ(base64Decode(c.text.data(), c.text.size(), out.data(), out.size()), -1);
}

// Each case must fail as a whole. The cases are a length that is not a multiple of 4, padding
// before the third position, padding in the third position only, and characters outside the
// standard alphabet, such as '-', space, CR/LF, NUL or a high byte. The name function turns each
// case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, Base64Reject,
    ::testing::Values(RejectCase{"notMultipleOfFour", "Zm9"}, RejectCase{"fiveCharacters", "Zm9vY"},
                      RejectCase{"padFirst", "=Zm9"}, RejectCase{"padSecond", "Z=m9"},
                      RejectCase{"allPads", "===="}, RejectCase{"padThirdOnly", "Zm=v"},
                      RejectCase{"outsideAlphabet", "Zm9v*mFy"}, RejectCase{"urlAlphabet", "Zm9-"},
                      RejectCase{"space", "Zm9 "}, RejectCase{"highByte", "Zm9\xc3"},
                      RejectCase{"nulByte", std::string("Zm\0v", 4)},
                      RejectCase{"lineBreak", "Zm9v\r\nYmFy"}),
    [](const ::testing::TestParamInfo<RejectCase>& testInfo) { return testInfo.param.name; });

TEST(Base64, decodeNeedsRoomForWholeGroupsAndStopsAtPadding)
{
    uint8_t out[6] = {};
    // "Zg==" decodes to one byte but still needs room for a whole group.
    EXPECT_EQ(base64Decode("Zg==", 4, out, 2), -1);
    EXPECT_EQ(base64Decode("Zg==", 4, out, 3), 1);
    EXPECT_EQ(out[0], 'f');
    // A padded group ends the decoding.
    EXPECT_EQ(base64Decode("Zm8=Zm9v", 8, out, sizeof out), 2);
    EXPECT_EQ(out[1], 'o');
    EXPECT_EQ(base64Decode("QQ==QUFB", 8, out, sizeof out), 1);
    EXPECT_EQ(out[0], 'A');
}

} // namespace

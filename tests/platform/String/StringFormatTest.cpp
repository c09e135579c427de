/*
 * Tests String::format, which uses the string's own text as the printf-style format and replaces
 * the text with the result. It also tests String::fromFormat, which builds a new String from a
 * format. The cases check capacities after formatting, arguments that point into the string's own
 * buffer, and long results cut at 131071 characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "String/String.hpp"

namespace {

TEST(StringFormat, ownTextIsTheFormat)
{
    // "SL# 12 VIDEO" is 12 characters, so with the default step of 8 the capacity rounds up to 16.
    String line("SL# %d %s");
    line.format(12, "VIDEO");
    EXPECT_STREQ(line.c_str(), "SL# 12 VIDEO");
    EXPECT_EQ(line.getCapacity(), 16u);

    // The growth step of 256 survives format, and one character still takes a whole step of
    // capacity.
    String wide("%s", 256);
    wide.format("x");
    EXPECT_STREQ(wide.c_str(), "x");
    EXPECT_EQ(wide.getGrowthStep(), 256);
    EXPECT_EQ(wide.getCapacity(), 256u);

    String plain("100%% sure");
    plain.format();
    EXPECT_STREQ(plain.c_str(), "100% sure");
}

TEST(StringFormat, argumentsMayComeFromTheOwnText)
{
    // The argument points into the buffer being replaced; it must be read before the result
    // overwrites it, which gives "ab" followed by "ab%s".
    String s("ab%s");
    s.format(s.c_str());
    EXPECT_STREQ(s.c_str(), "abab%s");

    // Long enough for the second formatting pass.
    const std::string head(400, 'h');
    // 400 characters plus "%s" give an 802-character result, which exceeds the first formatting
    // attempt and forces a second pass that must still read the old text.
    String longer((head + "%s").c_str());
    longer.format(longer.c_str());
    EXPECT_EQ(std::string(longer.c_str()), head + head + "%s");
}

TEST(StringFormat, fromFormatUsesStepEight)
{
    const String s = String::fromFormat("SL# %d %s", 3, "abc");
    EXPECT_STREQ(s.c_str(), "SL# 3 abc");
    EXPECT_EQ(s.getGrowthStep(), 8);
    EXPECT_EQ(s.getCapacity(), 16u);
}

// Lengths around the short area and the 128 KiB limit; every argument must survive the
// second pass that longer results take.
struct LengthCase {
    size_t fill;
    size_t expectedLength;
};

class StringFormatLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(StringFormatLength, resultIsWholeUpToTheLimitAndCutThere)
{
    const LengthCase& c = GetParam();
    const std::string fill(c.fill, 'f');
    // The full text is "<", the fill, ">7", cut to the expected length. A fill of 131068 gives
    // exactly 131071 characters, and 131069 would give 131072, which is cut to 131071.
    const std::string expected = ("<" + fill + ">7").substr(0, c.expectedLength);

    const String made = String::fromFormat("<%s>%d", fill.c_str(), 7);
    EXPECT_EQ(made.length(), c.expectedLength);
    EXPECT_EQ(std::string(made.c_str()), expected);
    EXPECT_GE(made.getCapacity(), made.length());
    // Results from fromFormat keep a step of 8, so the capacity is always a multiple of 8.
    EXPECT_EQ(made.getCapacity() % 8, 0u);

    String own("<%s>%d");
    own.format(fill.c_str(), 7);
    EXPECT_EQ(std::string(own.c_str()), expected);
}

INSTANTIATE_TEST_SUITE_P(Lengths, StringFormatLength,
                         ::testing::Values(LengthCase{0, 3}, LengthCase{252, 255}, LengthCase{253, 256},
                                           LengthCase{1000, 1003}, LengthCase{131068, 131071},
                                           LengthCase{131069, 131071}, LengthCase{200000, 131071}));

} // namespace

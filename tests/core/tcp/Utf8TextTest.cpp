/*
 * Checks the two UTF-8 helpers against one table. Each case pairs raw bytes with the well-formed
 * text expected from them. The single test asserts that the validity check agrees with whether the
 * bytes are already well-formed, and that the converter returns exactly that text.
 */
#include "protocols/tcp/Utf8Text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::string wellFormed; // what a text frame carries
};

// The replacement character as its three bytes; a case expecting n replacements concatenates it n
// times.
const std::string kReplacement = "\xEF\xBF\xBD";

class Utf8TextTable : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8TextTable, KeepsWellFormedSequencesAndReplacesEveryOtherByte)
{
    const Utf8Case& c = GetParam();
    // A case counts as valid exactly when its expected text equals its input, so both helpers are
    // judged by the same table.
    EXPECT_EQ(isWellFormedUtf8(c.bytes.data(), c.bytes.size()), c.bytes == c.wellFormed);
    EXPECT_EQ(toWellFormedUtf8(c.bytes.data(), c.bytes.size()), c.wellFormed);
}

using namespace std::string_literals;

// Invalid sequences expect one replacement per byte, including each continuation byte after a
// rejected lead. The s suffix keeps the first case's embedded NUL in the string.
INSTANTIATE_TEST_SUITE_P(
    Utf8, Utf8TextTable,
    testing::Values(Utf8Case{"AsciiWithControlsAndNul", "a\x01\tb\0c"s, "a\x01\tb\0c"s},
                    Utf8Case{"EveryLength", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                             "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
                    Utf8Case{"Latin1Byte", "caf\xE9", "caf" + kReplacement},
                    Utf8Case{"LoneContinuation", "a\x80z", "a" + kReplacement + "z"},
                    Utf8Case{"OverlongTwoBytes", "\xC0\xAF", kReplacement + kReplacement},
                    Utf8Case{"OverlongThreeBytes", "\xE0\x80\xAF",
                             kReplacement + kReplacement + kReplacement},
                    Utf8Case{"Surrogate", "\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
                    Utf8Case{"AboveTheLastCodePoint", "\xF4\x90\x80\x80",
                             kReplacement + kReplacement + kReplacement + kReplacement},
                    Utf8Case{"CutAtTheEnd", "ab\xE2\x82", "ab" + kReplacement + kReplacement},
                    Utf8Case{"LeadFollowedByAscii",
                             "\xC3"
                             "A",
                             kReplacement + "A"}),
    [](const testing::TestParamInfo<Utf8Case>& testInfo) { return std::string(testInfo.param.name); });

} // namespace

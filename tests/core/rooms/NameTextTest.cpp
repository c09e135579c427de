#include "rooms/NameText.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CutCase {
    std::string text;
    size_t maximum;
    size_t cut;
};

TEST(NameTextTest, ACutNeverEndsInsideACharacter)
{
    const std::vector<CutCase> cases = {
        {"abc", 5, 3},
        {"abcdef", 3, 3},
        {"ab\xC3\xBC", 3, 2},        // two-byte character across the limit
        {"a\xE2\x82\xAC", 2, 1},     // three-byte character, cut after its first byte
        {"a\xE2\x82\xAC", 3, 1},     // ... after its second
        {"\xF0\x9F\x98\x80z", 3, 0}, // four-byte character
        {"\xF0\x9F\x98\x80z", 4, 4},
        // A run of stray continuation bytes holds no character: cut where asked (found by
        // fuzz_room_names).
        {"\xBE\x9A\x91\x96\x08", 1, 1},
        {"a\x80\x80\x80\x80\x80", 4, 4},
    };
    for (const CutCase& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(test.cut, nameText::utf8CutLength(test.text.c_str(), test.maximum));
    }
}

} // namespace

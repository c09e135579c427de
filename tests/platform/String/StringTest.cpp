/*
 * Tests the String class for capacity rules, append growth, clearing, copying, comparison, prefix
 * equality, searching and substring. Capacity is derived from the length and a per-string growth
 * step, both on replacement and on growth. The tests also cover appends and assignments whose
 * source lies in the string's own buffer. Each parameterized suite runs a table of cases through
 * one small test body.
 */
#include "String/String.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Uses length() rather than the NUL, so zero bytes inside the text are compared too.
std::string bytesOf(const String& s)
{
    return std::string(s.c_str(), s.length());
}

// Capacity of a replaced text: the step up to the step, else whole steps above the length.
struct CapacityCase {
    size_t length;
    uint16_t step;
    size_t capacity;
};

class StringCapacity : public ::testing::TestWithParam<CapacityCase> {};

// The test replaces the text in three ways: by construction, by assigning a char pointer, and by
// assigning a String. All three must give the same capacity, and the assigned String keeps the
// target's step, not the temporary's default of 8.
TEST_P(StringCapacity, followsLengthAndStepOnEveryReplacement)
{
    const CapacityCase& c = GetParam();
    const std::string text(c.length, 'x');

    const String constructed(text.c_str(), c.step);
    EXPECT_EQ(constructed.getCapacity(), c.capacity);
    EXPECT_EQ(constructed.length(), c.length);
    EXPECT_EQ(constructed.c_str()[c.length], '\0');

    String assigned("", c.step);
    assigned = text.c_str();
    EXPECT_EQ(assigned.getCapacity(), c.capacity);

    String fromString("", c.step);
    fromString = String(text.c_str());
    EXPECT_EQ(fromString.getCapacity(), c.capacity);
    EXPECT_EQ(fromString.getGrowthStep(), c.step);
}

// With step 8, lengths 0 to 8 give 8, lengths 9 to 15 give 16, and 16 gives 24. Step 1 turns
// length 2 into 3, step 256 turns 257 into 512, and 300 with step 20 gives 320.
INSTANTIATE_TEST_SUITE_P(Steps, StringCapacity,
                         ::testing::Values(CapacityCase{0, 8, 8}, CapacityCase{1, 8, 8},
                                           CapacityCase{8, 8, 8}, CapacityCase{9, 8, 16},
                                           CapacityCase{15, 8, 16}, CapacityCase{16, 8, 24},
                                           CapacityCase{17, 8, 24}, CapacityCase{0, 1, 1},
                                           CapacityCase{1, 1, 1}, CapacityCase{2, 1, 3},
                                           CapacityCase{256, 256, 256}, CapacityCase{257, 256, 512},
                                           CapacityCase{512, 256, 768}, CapacityCase{300, 20, 320}));

TEST(String, defaultIsEmptyWithStepEight)
{
    const String s;
    EXPECT_EQ(s.length(), 0u);
    EXPECT_EQ(s.getCapacity(), 8u);
    EXPECT_EQ(s.getGrowthStep(), 8);
    EXPECT_STREQ(s.c_str(), "");
}

// Growth on append: capacity grows in whole steps past the needed length.
struct GrowthCase {
    size_t startLength;
    uint16_t step;
    size_t appended;
    size_t capacity;
};

class StringGrowth : public ::testing::TestWithParam<GrowthCase> {};

// With step 8, length 8 plus 1 gives 16, plus 8 gives 24, and 7 plus 1 stays at 8. With step 256,
// 250 plus 6 stays at 256, while 250 plus 7 moves to 512.
TEST_P(StringGrowth, appendGrowsInWholeSteps)
{
    const GrowthCase& c = GetParam();
    String s(std::string(c.startLength, 'a').c_str(), c.step);
    const std::string added(c.appended, 'b');
    s.append(added.c_str());
    EXPECT_EQ(s.getCapacity(), c.capacity);
    EXPECT_EQ(bytesOf(s), std::string(c.startLength, 'a') + added);
    EXPECT_EQ(s.c_str()[s.length()], '\0');
}

INSTANTIATE_TEST_SUITE_P(Steps, StringGrowth,
                         ::testing::Values(GrowthCase{8, 8, 1, 16}, GrowthCase{8, 8, 8, 24},
                                           GrowthCase{7, 8, 1, 8}, GrowthCase{0, 8, 17, 24},
                                           GrowthCase{0, 256, 300, 512}, GrowthCase{250, 256, 6, 256},
                                           GrowthCase{250, 256, 7, 512}));

// Appending '\0' is a no-op, so the length stays at 9.
TEST(String, appendOfCharacterGrowsOneStepAndIgnoresNul)
{
    String s("abcdefgh");
    ASSERT_EQ(s.getCapacity(), 8u);
    s.append('i');
    EXPECT_STREQ(s.c_str(), "abcdefghi");
    EXPECT_EQ(s.getCapacity(), 16u);
    s.append('\0');
    EXPECT_EQ(s.length(), 9u);
}

// clear only resets the length. Appending exactly capacity characters then fits, which shows the
// buffer holds capacity + 1 bytes: the last one is for the NUL at index capacity.
TEST(String, clearKeepsCapacityAndLaterAppendsReuseTheBuffer)
{
    String s("0123456789abcdefghij");
    const size_t capacity = s.getCapacity();
    s.clear();
    EXPECT_EQ(s.length(), 0u);
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_EQ(s.getCapacity(), capacity);

    const char* buffer = s.c_str();
    s.append(std::string(capacity, 'z').c_str());
    EXPECT_EQ(s.c_str(), buffer);
    EXPECT_EQ(s.getCapacity(), capacity);
    EXPECT_EQ(s.c_str()[capacity], '\0');
}

// A count of 0 appends nothing, and npos appends up to the NUL. Any other count sets the exact
// number of bytes added, so "gh" with 5 adds g, h and three zero bytes.
TEST(String, appendCountSemantics)
{
    String s("x");
    s.append("abc", 0);
    EXPECT_EQ(bytesOf(s), "x");
    s.append("abc", String::npos);
    EXPECT_EQ(bytesOf(s), "xabc");
    s.append("def", 2);
    EXPECT_EQ(bytesOf(s), "xabcde");
    // A shorter text than the count: the length still grows by the count, with zero bytes.
    s.append("gh", 5);
    EXPECT_EQ(bytesOf(s), std::string("xabcdegh\0\0\0", 11));
}

// Each source here lies inside the buffer being replaced or grown, so it must be copied before the
// old buffer is released. twice += twice doubles the 16 bytes to 32.
TEST(String, textFromItsOwnBufferSurvivesReallocation)
{
    String s("hello world");
    s = s.c_str() + 6;
    EXPECT_STREQ(s.c_str(), "world");

    String twice("abcdefgh");
    twice.append(twice.c_str());
    EXPECT_STREQ(twice.c_str(), "abcdefghabcdefgh");
    twice += twice;
    EXPECT_EQ(bytesOf(twice), "abcdefghabcdefghabcdefghabcdefgh");

    String self("same");
    const String& alias = self;
    self = alias;
    EXPECT_STREQ(self.c_str(), "same");
}

// The source keeps capacity 512 after clear, but a copy recomputes from its own length and step:
// "short" with step 256 gives 256. Assignment keeps the target's step of 20, so the target's
// capacity is 20.
TEST(String, copiesAreDeepAndRecomputeCapacity)
{
    String source("", 256);
    source.append(std::string(300, 'q').c_str());
    source.clear();
    source.append("short");
    ASSERT_EQ(source.getCapacity(), 512u);

    String copy(source);
    EXPECT_EQ(copy.getGrowthStep(), 256);
    EXPECT_EQ(copy.getCapacity(), 256u);
    EXPECT_NE(copy.c_str(), source.c_str());
    copy[0] = 'S';
    EXPECT_STREQ(source.c_str(), "short");

    String target("", 20);
    target = source;
    EXPECT_EQ(target.getGrowthStep(), 20);
    EXPECT_EQ(target.getCapacity(), 20u);
    EXPECT_STREQ(target.c_str(), "short");
}

TEST(String, comparisonsOrderBytesAsUnsigned)
{
    EXPECT_TRUE(String("abc") == String("abc"));
    EXPECT_TRUE(String("abc") != String("abd"));
    EXPECT_TRUE(String("ab") < String("abc"));
    // '\xff' sorts after 'a' only when bytes compare as unsigned.
    EXPECT_TRUE(String("a") < String("\xff"));
    EXPECT_FALSE(String("\xff") < String("a"));
    EXPECT_FALSE(String("abc") < String("abc"));
}

struct EqualsCase {
    const char* own;
    const char* other;
    size_t count;
    bool equal;
};

class StringEquals : public ::testing::TestWithParam<EqualsCase> {};

TEST_P(StringEquals, comparesPrefixOrWhole)
{
    const EqualsCase& c = GetParam();
    // A count of 0 compares the whole strings. Otherwise the first count bytes must match, and a
    // side shorter than count makes the result false, as in "ab" against "abc" with count 3.
    EXPECT_EQ(String(c.own).equals(String(c.other), c.count), c.equal)
        << c.own << " vs " << c.other << " n=" << c.count;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StringEquals,
    ::testing::Values(EqualsCase{"ab", "abc", 3, false}, EqualsCase{"ab", "abc", 2, true},
                      EqualsCase{"abc", "ab", 3, false}, EqualsCase{"abc", "abd", 2, true},
                      EqualsCase{"abc", "abd", 0, false}, EqualsCase{"abc", "abc", 0, true},
                      EqualsCase{"ab", "abc", 0, false}, EqualsCase{"", "", 0, true}));

struct FindCase {
    char c;
    size_t start;
    size_t first;
    size_t last;
};

class StringFind : public ::testing::TestWithParam<FindCase> {};

// find returns the first match at or after start, and findLast the last match at or after start.
// In "a,b,c", ',' from 2 gives 3 for both, and any start at or past a match's index yields npos.
TEST_P(StringFind, searchesFromStart)
{
    const FindCase& c = GetParam();
    const String s("a,b,c");
    EXPECT_EQ(s.find(c.c, c.start), c.first);
    EXPECT_EQ(s.findLast(c.c, c.start), c.last);
}

INSTANTIATE_TEST_SUITE_P(Cases, StringFind,
                         ::testing::Values(FindCase{',', 0, 1, 3}, FindCase{',', 1, 1, 3},
                                           FindCase{',', 2, 3, 3},
                                           FindCase{',', 4, String::npos, String::npos},
                                           FindCase{'a', 0, 0, 0},
                                           FindCase{'a', 1, String::npos, String::npos},
                                           FindCase{'x', 0, String::npos, String::npos},
                                           FindCase{'c', 5, String::npos, String::npos}));

struct SubstringCase {
    size_t start;
    size_t count;
    const char* expected;
};

class StringSubstring : public ::testing::TestWithParam<SubstringCase> {};

// count is clamped to what remains after start, and a start at or past the end gives "". The
// result has step 8 even though the source was built with step 256.
TEST_P(StringSubstring, takesAtMostTheRest)
{
    const SubstringCase& c = GetParam();
    const String s("hello", 256);
    const String part = s.substring(c.start, c.count);
    EXPECT_STREQ(part.c_str(), c.expected);
    EXPECT_EQ(part.getGrowthStep(), 8);
}

INSTANTIATE_TEST_SUITE_P(Cases, StringSubstring,
                         ::testing::Values(SubstringCase{1, 3, "ell"}, SubstringCase{2, String::npos, "llo"},
                                           SubstringCase{0, 100, "hello"}, SubstringCase{5, String::npos, ""},
                                           SubstringCase{6, 1, ""}, SubstringCase{1, 0, ""}));

} // namespace

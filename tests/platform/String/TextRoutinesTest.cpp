/*
 * Tests the text helpers: splitString, nextToken, compareNoCase and duplicateString. splitString
 * cuts a String at a separator and leaves its last, unterminated part in the input. nextToken
 * hands out only tokens that end in a delimiter, either from a shared position or from one the
 * caller supplies. Two threads tokenizing at once must not disturb each other's position.
 * compareNoCase folds only ASCII letters, and duplicateString returns a separate array.
 */
#include "String/TextRoutines.hpp"

#include <gtest/gtest.h>

#include <barrier>
#include <string>
#include <thread>
#include <vector>

namespace {

struct SplitCase {
    std::string input;
    char separator;
    bool keep;
    std::vector<std::string> pieces;
    std::string remainder;
};

class SplitString : public ::testing::TestWithParam<SplitCase> {};

// The pieces come back as a vector, and the input is rewritten to the tail after the last
// separator. With keep true, each piece carries its separator, and a final unterminated piece is
// returned as well as left in the input.
TEST_P(SplitString, cutsPiecesAndLeavesTheTail)
{
    const SplitCase& c = GetParam();
    String input(c.input.c_str());
    const std::vector<String> pieces = splitString(input, c.separator, c.keep);

    std::vector<std::string> texts;
    for (const String& piece : pieces) {
        texts.emplace_back(piece.c_str(), piece.length());
    }
    EXPECT_EQ(texts, c.pieces);
    EXPECT_EQ(std::string(input.c_str(), input.length()), c.remainder);
}

// 65535 bytes before the newline is past the 65534-byte piece limit; 65533 bytes plus the newline
// is exactly at it.
const std::string longField(65535, 'x');
const std::string longestPiece(65533, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitString,
    ::testing::Values(
        SplitCase{"a\nb\nc", '\n', true, {"a\n", "b\n", "c"}, "c"},
        SplitCase{"a\nb\n", '\n', true, {"a\n", "b\n"}, ""}, SplitCase{"\n\n", '\n', true, {"\n", "\n"}, ""},
        SplitCase{"a,,b", ',', false, {"a", ",b"}, ",b"}, SplitCase{",a", ',', false, {",a"}, ",a"},
        SplitCase{"a,b,", ',', false, {"a", "b"}, ""}, SplitCase{"a,b,c", ',', false, {"a", "b", "c"}, "c"},
        SplitCase{"", ',', false, {}, ""}, SplitCase{"abc", ',', false, {"abc"}, "abc"},
        // The longest piece is 65534 bytes; a longer one stops the splitting.
        SplitCase{longestPiece + "\ny", '\n', true, {longestPiece + "\n", "y"}, "y"},
        SplitCase{longField + "\ny", '\n', true, {longField + "\ny"}, longField + "\ny"}));

TEST(SplitString, remainderKeepsTheInputsGrowthStep)
{
    // The tail "partial" is written back into the input without resetting its step of 1024.
    String input("line one\npartial", 1024);
    splitString(input, '\n', true);
    EXPECT_STREQ(input.c_str(), "partial");
    EXPECT_EQ(input.getGrowthStep(), 1024);
}

struct TokenCase {
    std::string text;
    const char* delimiters;
    std::vector<std::string> tokens; // before the first null
};

class NextToken : public ::testing::TestWithParam<TokenCase> {};

// The text is copied into a writable, NUL-terminated buffer, since tokenizing writes into it.
// Tokens may be empty, as with ";a;", and an empty delimiter set yields no token.
TEST_P(NextToken, returnsDelimitedTokensThenNull)
{
    const TokenCase& c = GetParam();
    std::vector<char> buffer(c.text.begin(), c.text.end());
    buffer.push_back('\0');

    std::vector<std::string> tokens;
    for (char* token = nextToken(buffer.data(), c.delimiters); token != nullptr;
         token = nextToken(nullptr, c.delimiters)) {
        tokens.emplace_back(token);
    }
    EXPECT_EQ(tokens, c.tokens);
    // The unterminated tail is never returned, however often the caller asks.
    EXPECT_EQ(nextToken(nullptr, c.delimiters), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NextToken,
    ::testing::Values(TokenCase{"a;b;c", ";", {"a", "b"}}, TokenCase{";a;", ";", {"", "a"}},
                      TokenCase{"a;;b;", ";", {"a", "", "b"}}, TokenCase{"a,b;c;", ",;", {"a", "b", "c"}},
                      TokenCase{"abc", ";", {}}, TokenCase{"", ";", {}}, TokenCase{"a;b;", "", {}}));

// Each call passes its own position pointer, so the two lists advance independently. A null text
// with a position that was never started returns null.
TEST(NextToken, explicitPositionsKeepInterleavedTokenizationsApart)
{
    char first[] = "a;b;";
    char second[] = "x;y;";
    char* firstPosition = nullptr;
    char* secondPosition = nullptr;

    EXPECT_EQ(nextToken(nullptr, ";", &firstPosition), nullptr);
    EXPECT_STREQ(nextToken(first, ";", &firstPosition), "a");
    EXPECT_STREQ(nextToken(second, ";", &secondPosition), "x");
    EXPECT_STREQ(nextToken(nullptr, ";", &firstPosition), "b");
    EXPECT_STREQ(nextToken(nullptr, ";", &secondPosition), "y");
    EXPECT_EQ(nextToken(nullptr, ";", &firstPosition), nullptr);
}

// Each thread starts its list while the other's is half read; with one shared position
// the first thread would continue in the second one's text.
TEST(NextToken, threadsKeepTheirOwnPosition)
{
    // Each round, each thread passes the barrier twice, so the phases stay paired. Thread 1 waits
    // at the first phase until thread 0 has taken its first token. Thread 1 then starts its own
    // list, and both read the rest after the second phase.
    std::barrier sync(2);
    constexpr int rounds = 2000;
    std::vector<std::string> results[2];

    auto tokenize = [&](int self, char mark) {
        for (int round = 0; round < rounds; ++round) {
            std::string text;
            for (int i = 0; i < 4; ++i) {
                text += std::string(1, mark) + std::to_string(i) + ";";
            }
            std::vector<char> buffer(text.begin(), text.end());
            buffer.push_back('\0');
            if (self == 1) {
                sync.arrive_and_wait();
            }
            std::string seen = nextToken(buffer.data(), ";");
            if (self == 0) {
                sync.arrive_and_wait();
            }
            sync.arrive_and_wait();
            // Using the implicit position, each thread must still get its own three remaining
            // tokens, for example "x1", "x2" and "x3" after "x0".
            while (const char* token = nextToken(nullptr, ";")) {
                seen += token;
            }
            results[self].push_back(seen);
        }
    };
    std::thread other(tokenize, 1, 'y');
    tokenize(0, 'x');
    other.join();

    for (int self = 0; self < 2; ++self) {
        const std::string expected = self == 0 ? "x0x1x2x3" : "y0y1y2y3";
        ASSERT_EQ(results[self].size(), static_cast<size_t>(rounds));
        for (const std::string& seen : results[self]) {
            ASSERT_EQ(seen, expected);
        }
    }
}

struct CompareCase {
    const char* first;
    const char* second;
    int sign;
};

class CompareNoCase : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareNoCase, ordersLowerCaseForms)
{
    const CompareCase& c = GetParam();
    const int result = compareNoCase(c.first, c.second);
    // Only the sign of the result is checked, reduced to -1, 0 or 1.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.first << " vs " << c.second;
}

INSTANTIATE_TEST_SUITE_P(Cases, CompareNoCase,
                         ::testing::Values(CompareCase{"ABC", "abc", 0}, CompareCase{"ab", "abc", -1},
                                           CompareCase{"abc", "AB", 1}, CompareCase{"a", "B", -1},
                                           CompareCase{"", "", 0},
                                           // '[' lies between the cases: lower-casing, not
                                           // upper-casing, puts it before 'a'.
                                           CompareCase{"[", "A", -1},
                                           // Only ASCII letters fold.
                                           CompareCase{"\xC4", "\xE4", -1}, CompareCase{"\xE4", "a", 1}));

TEST(DuplicateString, makesAnIndependentCopy)
{
    const char original[] = "VIDEO";
    // The copy is allocated with new[], so the caller frees it with delete[].
    char* copy = duplicateString(original);
    EXPECT_STREQ(copy, original);
    EXPECT_NE(copy, original);
    delete[] copy;
}

} // namespace

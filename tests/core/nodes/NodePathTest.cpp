/*
 * Checks the path and string-list helpers. `NodePath` splits text at each `/` and keeps every
 * empty piece, and it carries a cursor over the elements that `next`, `advance` and `rest` move
 * and read. `StringList` joins ranges of elements with slashes into size-bounded buffers, and path
 * texts stop at 255 characters. The file also covers wildcard matching, list edits that ignore
 * out-of-range requests, stable text addresses, and prefix and equality checks. `elements` and
 * `listOf` convert between lists and vectors so that results compare and print through gtest.
 */
#include "nodes/NodePath.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nodes/StringList.hpp"

namespace {

// Copies each element's text, so gtest can compare whole lists and print the difference.
std::vector<std::string> elements(const StringList& list)
{
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < list.count(); ++i) {
        texts.emplace_back(list.at(i));
    }
    return texts;
}

// Appends in the given order, so index `i` of the list is `texts[i]`.
StringList listOf(const std::vector<std::string>& texts)
{
    StringList list;
    for (const std::string& text : texts) {
        list.append(text.c_str());
    }
    return list;
}

struct PathSplitCase {
    std::string text;
    std::vector<std::string> elements;
};

class PathSplit : public ::testing::TestWithParam<PathSplitCase> {};

TEST_P(PathSplit, keepsEveryEmptyPiece)
{
    const NodePath path(GetParam().text.c_str());
    EXPECT_EQ(elements(path), GetParam().elements);
    // A freshly built path always starts with its cursor on element 0.
    EXPECT_EQ(path.getCursor(), 0u);
}

// A leading slash gives an empty first element and a trailing slash an empty last one. So `/`
// gives two empty elements, and `""` gives one empty element, not none.
INSTANTIATE_TEST_SUITE_P(Cases, PathSplit,
                         ::testing::Values(PathSplitCase{"", {""}}, PathSplitCase{"/", {"", ""}},
                                           PathSplitCase{"//", {"", "", ""}},
                                           PathSplitCase{"/A/B", {"", "A", "B"}},
                                           PathSplitCase{"/A/", {"", "A", ""}}, PathSplitCase{"A", {"A"}},
                                           PathSplitCase{"/A//B", {"", "A", "", "B"}}));

struct JoinCase {
    std::vector<std::string> elements;
    uint32_t from;
    uint32_t to;
    std::string text;
};

class PathJoin : public ::testing::TestWithParam<JoinCase> {};

// `to` is exclusive: elements 0 to 3 of {"", A, B} give `/A/B`, because the empty first element
// becomes the leading slash. A range with `from` at or above `to` gives empty text.
TEST_P(PathJoin, joinsTheRangeWithSlashes)
{
    const JoinCase& c = GetParam();
    EXPECT_EQ(std::string(listOf(c.elements).rangeToPathString(c.from, c.to).c_str()), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, PathJoin,
                         ::testing::Values(JoinCase{{"", "A", "B"}, 0, 3, "/A/B"},
                                           JoinCase{{"", "A", "B"}, 1, 3, "A/B"}, JoinCase{{""}, 0, 1, ""},
                                           JoinCase{{"", ""}, 0, 2, "/"}, JoinCase{{"", "A", "B"}, 1, 1, ""},
                                           JoinCase{{"", "A", "B"}, 2, 1, ""},
                                           // A range past the end stops at the last element.
                                           JoinCase{{"", "A", "B"}, 1, 9, "A/B"}));

// With `from` above `to`, not even a terminator is written, so the old contents remain.
TEST(PathJoin, fromAboveToLeavesTheBufferUntouched)
{
    const StringList list = listOf({"A", "B"});
    char buffer[8] = "xxxxxxx";
    list.joinRange(2, 1, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "xxxxxxx");
}

TEST(PathJoin, neverWritesPastTheBufferAndAlwaysTerminates)
{
    const StringList list = listOf({"", "ABC", "DE"});
    // Every size from 1 up: the text must be a prefix-by-elements of "/ABC/DE", terminated
    // inside the buffer, and the guard bytes after it untouched.
    for (uint32_t size = 1; size <= 10; ++size) {
        // Four `#` guard bytes follow the `size` bytes handed over. Building `text` from the
        // buffer relies on a terminator inside those `size` bytes.
        std::vector<char> buffer(size + 4, '#');
        list.joinAll(buffer.data(), size);
        const std::string text(buffer.data());
        EXPECT_LT(text.size(), size) << size;
        EXPECT_EQ(std::string("/ABC/DE").compare(0, text.size(), text), 0) << size;
        for (uint32_t i = size; i < size + 4; ++i) {
            EXPECT_EQ(buffer[i], '#') << "size " << size;
        }
    }
    // `/ABC/DE` is 7 characters, so 8 bytes hold it exactly with its terminator.
    char exact[8];
    list.joinAll(exact, sizeof exact);
    EXPECT_STREQ(exact, "/ABC/DE");
}

TEST(PathJoin, pathTextsStopBeforeTheFirstElementBeyond255Characters)
{
    const std::string a(100, 'a');
    const std::string b(100, 'b');
    const std::string c(100, 'c');
    // 1 + 100 + 1 + 100 = 202 characters fit; "/ccc..." would need 101 more.
    EXPECT_EQ(std::string(listOf({"", a, b, c}).toPathString().c_str()), "/" + a + "/" + b);

    // An element whose '/' and text end exactly at the end of the 256-byte buffer gives up its
    // last character to the terminator.
    const std::string first(200, 'x');
    const std::string last(55, 'y'); // 55 + '\0' fit the 56 bytes left; the '/' is not counted
    const std::string text = listOf({first, last}).toPathString().c_str();
    // 200 + 1 + 55 = 256 characters would need 257 bytes, so the last `y` is dropped: 200 + 1 + 54
    // = 255.
    EXPECT_EQ(text, first + "/" + last.substr(0, 54));
    EXPECT_EQ(text.size(), 255u);
}

// `/A/B` holds {"", A, B}. The first `next` moves the cursor to 1 (`A`), the second to 2, the last
// element. A third `next` leaves it on `B`.
TEST(NodePathCursor, nextAndAdvanceNeverPassTheLastElement)
{
    NodePath path("/A/B");
    EXPECT_EQ(path.next(), 3u);
    EXPECT_STREQ(path.current(), "A");
    path.next();
    EXPECT_TRUE(path.isAtLast());
    path.next();
    EXPECT_STREQ(path.current(), "B");

    path.resetCursor();
    // An advance that would pass the last element is ignored entirely rather than clamped, so the
    // cursor stays at 0. `advance(2)` from 0 lands on `B`.
    path.advance(5);
    EXPECT_EQ(path.getCursor(), 0u);
    path.advance(2);
    EXPECT_STREQ(path.current(), "B");

    // A default path has no elements, so `current` is null and it is not at its last element.
    NodePath empty;
    EXPECT_FALSE(empty.isAtLast());
    EXPECT_EQ(empty.current(), nullptr);
}

TEST(NodePathCursor, restJoinsFromTheCursorAndSplitsAgain)
{
    // {"", A, B, C} advanced by 2 puts the cursor on `B`. The rest is joined without a leading
    // slash and, when split again, starts with its own cursor at 0.
    NodePath path("/A/B/C");
    path.advance(2);
    EXPECT_STREQ(path.restToPathString().c_str(), "B/C");
    EXPECT_EQ(elements(path.rest()), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(path.rest().getCursor(), 0u);
}

// `""` gives one empty element and `//` gives three, so only `/` with exactly two empty elements
// counts as the root.
TEST(NodePathShape, onlySlashIsTheRoot)
{
    EXPECT_TRUE(NodePath("/").isRoot());
    EXPECT_FALSE(NodePath("").isRoot());
    EXPECT_FALSE(NodePath("//").isRoot());
    EXPECT_FALSE(NodePath("/A").isRoot());
}

struct MatchCase {
    const char* pattern;
    const char* path;
    bool matches;
};

class PathMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(PathMatch, starStandsForExactlyOneElement)
{
    const MatchCase& c = GetParam();
    // Matching is checked in both directions. A `*` on either side stands for one element, the
    // element counts must be equal, and names compare case-sensitively.
    EXPECT_EQ(NodePath(c.pattern).matches(NodePath(c.path)), c.matches) << c.pattern << " ~ " << c.path;
    EXPECT_EQ(NodePath(c.path).matches(NodePath(c.pattern)), c.matches) << "symmetric";
}

INSTANTIATE_TEST_SUITE_P(Cases, PathMatch,
                         ::testing::Values(MatchCase{"/MEDIA/XP/*", "/MEDIA/XP/VIDEO", true},
                                           MatchCase{"/MEDIA/XP/*", "/MEDIA/XP", false},
                                           MatchCase{"/MEDIA/XP/*", "/MEDIA/XP/VIDEO/X", false},
                                           MatchCase{"/*/XP", "/MEDIA/XP", true},
                                           MatchCase{"/*/XP", "/MEDIA/YP", false},
                                           MatchCase{"/*", "/*", true},
                                           MatchCase{"/MEDIA", "/media", false}));

// A removal of more elements than the list holds leaves it unchanged instead of emptying it.
// `removeLast` on an empty list does nothing.
TEST(StringListEdits, removalsOfMoreThanTheListHoldDoNothing)
{
    StringList list = listOf({"a", "b"});
    list.removeLastN(3);
    list.removeFirstN(3);
    EXPECT_EQ(elements(list), (std::vector<std::string>{"a", "b"}));
    list.removeFirstN(1);
    EXPECT_EQ(elements(list), (std::vector<std::string>{"b"}));
    list.removeLast();
    list.removeLast();
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(list.at(0), nullptr);
}

TEST(StringListEdits, prependRangeKeepsOrderAndIgnoresTooShortSources)
{
    const StringList source = listOf({"x", "y", "z"});
    StringList list = listOf({"a"});
    // The arguments are a start index and a count: elements 1 and 2 of the source (`y`, `z`) go in
    // front of `a` in their source order.
    list.prependRange(source, 1, 2);
    EXPECT_EQ(elements(list), (std::vector<std::string>{"y", "z", "a"}));
    // Start 2 with count 2 would need a fourth source element, so nothing is added.
    list.prependRange(source, 2, 2);
    EXPECT_EQ(list.count(), 3u);
}

// `prepend` returns the address of the stored text. It still points to that text after 100
// appends, so stored texts do not move as the list grows.
TEST(StringListEdits, textsKeepTheirAddressWhileTheListGrows)
{
    StringList list;
    const char* first = list.prepend("first");
    for (int i = 0; i < 100; ++i) {
        list.append("more");
    }
    EXPECT_EQ(list.at(0), first);
    EXPECT_STREQ(first, "first");
}

TEST(StringListCompare, prefixAndEquality)
{
    const StringList ab = listOf({"a", "b"});
    const StringList abc = listOf({"a", "b", "c"});
    // An empty list is a prefix of any list, and a list is a prefix of itself.
    EXPECT_TRUE(StringList().isPrefixOf(ab));
    EXPECT_TRUE(ab.isPrefixOf(ab));
    EXPECT_TRUE(ab.isPrefixOf(abc));
    EXPECT_FALSE(abc.isPrefixOf(ab));
    EXPECT_FALSE(listOf({"a", "x"}).isPrefixOf(abc));
    EXPECT_TRUE(ab.equals(listOf({"a", "b"})));
    EXPECT_FALSE(ab.equals(abc));
    EXPECT_TRUE(abc.contains("c"));
    EXPECT_FALSE(abc.contains("d"));

    StringList copy;
    copy.assign(abc);
    // Assigning a list to itself must leave its elements intact.
    copy.assign(copy);
    EXPECT_TRUE(copy.equals(abc));
}

} // namespace

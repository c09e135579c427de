// The shared text routines: command words, escaping, and the readers of answer lines.
#include "protocols/qx3/Qx3Text.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "protocols/qx3/Qx3AnswerLine.hpp"

namespace {

std::string escaped(const std::string& text)
{
    std::vector<char> buffer(2 * text.size() + 1);
    EXPECT_EQ(escapeQx3Value(text.c_str(), buffer.data()), text.size());
    return buffer.data();
}

std::string unescaped(const std::string& text)
{
    std::vector<char> buffer(text.size() + 1);
    EXPECT_EQ(unescapeQx3Value(text.c_str(), buffer.data()), text.size());
    EXPECT_EQ(qx3UnescapedLength(text.c_str()), std::strlen(buffer.data())) << text;
    return buffer.data();
}

TEST(Qx3CommandWords, AreTriedLongestPrefixFirstInTheFixedOrder)
{
    std::vector<std::pair<std::string, int>> words;
    for (const Qx3CommandWord& word : qx3CommandWords()) {
        words.emplace_back(word.word, word.kind);
    }
    const std::vector<std::pair<std::string, int>> expected = {{"GETALL", 1}, {"GET", 2},    {"SET", 3},
                                                               {"CALL", 4},   {"MAN", 5},    {"OPEN", 6},
                                                               {"CLOSE", 7},  {"SERVICE", 8}};
    EXPECT_EQ(words, expected);
}

TEST(Qx3Escaping, EscapesExactlyTheTenSpecialBytes)
{
    std::string special;
    for (int c = 1; c < 256; ++c) {
        if (qx3EscapeOf(static_cast<unsigned char>(c)) != 0) {
            special += static_cast<char>(c);
        }
    }
    EXPECT_EQ(special, "\t\n\r#%()\\{}");
    EXPECT_EQ(escaped("\t\n\r#%()\\{}"), "\\t\\n\\r\\#\\%\\(\\)\\\\\\{\\}");
}

struct EscapeCase {
    std::string plain;
    std::string written;
};

TEST(Qx3Escaping, RoundTrips)
{
    const std::vector<EscapeCase> cases = {
        {"a(b)\\c\t", "a\\(b\\)\\\\c\\t"},
        {"", ""},
        {"plain text 123", "plain text 123"},
        {"caf\xC3\xA9", "caf\xC3\xA9"}, // bytes above 127 stand for themselves
        {"\\\\", "\\\\\\\\"},
        {"{}\r\n", "\\{\\}\\r\\n"},
    };
    for (const EscapeCase& c : cases) {
        EXPECT_EQ(escaped(c.plain), c.written) << c.plain;
        EXPECT_EQ(unescaped(c.written), c.plain) << c.written;
    }
}

TEST(Qx3Escaping, UnescapingKeepsWhatIsNoEscape)
{
    EXPECT_EQ(unescaped("\\x"), "\\x");
    EXPECT_EQ(unescaped("a\\"), "a\\") << "a '\\' at the very end";
    EXPECT_EQ(unescaped("\\\\n"), "\\n") << "an escaped '\\' before n";
    EXPECT_EQ(unescaped("\\x\\("), "\\x(");
}

TEST(Qx3Escaping, WorstCaseFitsTheDocumentedBuffers)
{
    const std::string all(1000, '}');
    std::vector<char> out(2 * all.size() + 1, '\x7f');
    escapeQx3Value(all.c_str(), out.data());
    EXPECT_EQ(std::strlen(out.data()), 2 * all.size());
}

struct ReaderCase {
    const char* line;
    int notificationKind;
    bool isProperty;
    const char* nodePath;
    int kind;
    const char* propertyName;
    const char* value;
    int readOnly; // with fallback 7
    const char* methodName;
    const char* afterEquals;
    uint32_t errorCode; // NEW and DEL lines have an 'E' second too: readers ask for the kind first
    const char* afterWord;
};

TEST(Qx3AnswerLine, ReadersTakeTheirPartOfEachLineForm)
{
    const std::vector<ReaderCase> cases = {
        {"pw /A.B=1\r\n", 0, true, "/A", 2, "B", "1", 0, "", "1\r\n", 0, ""},
        {"pr /A/B.C=x y\n", 0, true, "/A/B", 2, "C", "x y", 1, "", "x y\n", 0, "y\n"},
        {"n- /A/C\r\n", 0, false, "/A/C\r\n", 1, "", "", 7, "", "", 0, ""},
        {"m- /A:m\r\n", 0, false, "/A:m\r\n", 3, "", "", 7, "m\r\n", "", 0, ""},
        {"mO /A:m=OK\r\n", 0, false, "/A:m=OK\r\n", 3, "", "OK", 7, "m", "OK\r\n", 0, ""},
        {"CHG /A.B=2\r\n", 1, true, "/A", 0, "B", "2", 7, "", "2\r\n", 0, "/A.B=2\r\n"},
        {"NEW pw /A.B=2\r\n", 2, true, "/A", 0, "B", "2", 0, "", "2\r\n", 10, "pw /A.B=2\r\n"},
        {"NEW /A/D\r\n", 2, false, "/A/D\r\n", 0, "", "", 7, "", "", 10, "/A/D\r\n"},
        {"DEL pr /A.B\r\n", 3, true, "/A", 0, "B\r\n", "", 1, "", "", 10, "pr /A.B\r\n"},
        {"pE /A.B %E002: Not exists\r\n", 0, true, "/A", 2, "B %E002: Not exists\r\n", "", 7,
         " Not exists\r\n", "", 2, "%E002: Not exists\r\n"},
        {"-E GETX /A %E001: Syntax error\r\n", 0, false, "/A %E001: Syntax error\r\n", 0, "", "", 7,
         " Syntax error\r\n", "", 1, "/A %E001: Syntax error\r\n"},
        {"nE /A broken\r\n", 0, false, "/A broken\r\n", 1, "", "", 7, "", "", 10, "broken\r\n"},
        {"pw /A.B=\r\n", 0, true, "/A", 2, "B", "", 0, "", "\r\n", 0, ""},
        {"pw /A.B=", 0, true, "/A", 2, "B", "", 0, "", "", 0, ""},
        {"CHG x", 0, false, "", 0, "", "", 7, "", "", 0, "x"},
        {"a=b.c/d", 0, true, "", 0, "", "b.c/d", 7, "", "b.c/d", 0, ""},
        {"", 0, false, "", 0, "", "", 7, "", "", 0, ""},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.line)));
        EXPECT_EQ(qx3NotificationKind(c.line), c.notificationKind);
        EXPECT_EQ(qx3IsPropertyLine(c.line), c.isProperty);
        EXPECT_STREQ(qx3LineNodePath(c.line).c_str(), c.nodePath);
        EXPECT_EQ(qx3LineKind(c.line), c.kind);
        EXPECT_STREQ(qx3LinePropertyName(c.line).c_str(), c.propertyName);
        EXPECT_STREQ(qx3LineValue(c.line).c_str(), c.value);
        EXPECT_EQ(qx3LineIsReadOnly(c.line, 7), c.readOnly);
        EXPECT_STREQ(qx3LineMethodName(c.line).c_str(), c.methodName);
        EXPECT_STREQ(qx3LineAfterEquals(c.line).c_str(), c.afterEquals);
        EXPECT_EQ(qx3LineErrorCode(c.line), c.errorCode);
        EXPECT_STREQ(qx3LineTextAfterWord(c.line).c_str(), c.afterWord);
    }
}

TEST(Qx3AnswerLine, ReadersTakeNullAsEmpty)
{
    EXPECT_EQ(qx3LineKind(nullptr), 0);
    EXPECT_EQ(qx3NotificationKind(nullptr), 0);
    EXPECT_STREQ(qx3LineNodePath(nullptr).c_str(), "");
    EXPECT_EQ(qx3LineErrorCode(nullptr), 0u);
}

TEST(Qx3AnswerLine, VirtualFlagAndMethodColonPosition)
{
    EXPECT_EQ(qx3LineIsVirtual("pv /A.B=1", 0), 1);
    EXPECT_EQ(qx3LineIsVirtual("pw /A.B=1", 0), 0);
    EXPECT_EQ(qx3LineIsVirtual("pw /A.B=1", 1), 1);
    EXPECT_STREQ(qx3LineMethodName(":x").c_str(), "") << "a ':' in the first two characters";
    EXPECT_STREQ(qx3LineMethodName("m:x").c_str(), "");
    EXPECT_STREQ(qx3LineMethodName("mO:x").c_str(), "x");
    EXPECT_STREQ(qx3LineMethodName("mO /A:x=1").c_str(), "x");
}

} // namespace

// The fields the parser takes from a line, and what it leaves of the line's text.
#include "protocols/qx3/Qx3CommandParser.hpp"

#include <gtest/gtest.h>

#include <string>

#include "protocols/qx3/Qx3ProtocolMessage.hpp"

namespace {

struct ParseCase {
    std::string line;
    // In this table, 0 is success and 1 is failure. Fields left at their defaults must stay empty
    // in the message too.
    uint32_t result = 0;
    Qx3CommandKind kind = Qx3Command::none;
    std::string path; // the path elements joined by '|', so that empty ones show
    std::string property;
    std::string method;
    std::string arguments;
    std::string value;
    std::string service;
    std::string signature; // empty: none
    std::string textAfter; // the request text after parsing; empty: not checked

    // Each with... method returns a changed copy, so a table entry is one chain of calls starting
    // from line().
    ParseCase withProperty(std::string text) const
    {
        ParseCase c = *this;
        c.property = std::move(text);
        return c;
    }
    ParseCase withMethod(std::string text) const
    {
        ParseCase c = *this;
        c.method = std::move(text);
        return c;
    }
    ParseCase withArguments(std::string text) const
    {
        ParseCase c = *this;
        c.arguments = std::move(text);
        return c;
    }
    ParseCase withValue(std::string text) const
    {
        ParseCase c = *this;
        c.value = std::move(text);
        return c;
    }
    ParseCase withService(std::string text) const
    {
        ParseCase c = *this;
        c.service = std::move(text);
        return c;
    }
    ParseCase withSignature(std::string text) const
    {
        ParseCase c = *this;
        c.signature = std::move(text);
        return c;
    }
    ParseCase leaving(std::string text) const
    {
        ParseCase c = *this;
        c.textAfter = std::move(text);
        return c;
    }
};

// A line (with its line end), the parse result, the command kind and the path elements.
ParseCase line(std::string text, uint32_t result, Qx3CommandKind kind, std::string path = "")
{
    // Every field not set here is expected to stay empty after parsing.
    ParseCase c;
    c.line = std::move(text);
    c.result = result;
    c.kind = kind;
    c.path = std::move(path);
    return c;
}

// Joins the path elements with '|'. A leading slash gives an empty first element, so /A/B gives
// "|A|B" and / alone gives "|".
std::string elements(const NodePath& path)
{
    std::string joined;
    for (uint32_t i = 0; i < path.count(); ++i) {
        if (i > 0) {
            joined += '|';
        }
        joined += path.at(i);
    }
    return joined;
}

// Prints only the line, so gtest names a failing entry by its request text.
std::ostream& operator<<(std::ostream& out, const ParseCase& c)
{
    return out << testing::PrintToString(c.line);
}

class ParserTable : public testing::TestWithParam<ParseCase> {};

TEST_P(ParserTable, FillsTheMessage)
{
    const ParseCase& c = GetParam();
    Qx3ProtocolMessage message(c.line.c_str(), nullptr);
    Qx3CommandParser parser;
    // A wrong result ends the check here, before the field comparisons.
    ASSERT_EQ(parser.parse(&message), c.result);
    EXPECT_EQ(message.getCommandKind(), c.kind);
    EXPECT_EQ(elements(message.path()), c.path);
    EXPECT_STREQ(message.propertyName().c_str(), c.property.c_str());
    EXPECT_STREQ(message.methodName().c_str(), c.method.c_str());
    EXPECT_STREQ(message.argumentText().c_str(), c.arguments.c_str());
    EXPECT_STREQ(message.valueText().c_str(), c.value.c_str());
    EXPECT_STREQ(message.serviceText().c_str(), c.service.c_str());
    // An empty expected signature means the message must have none.
    EXPECT_EQ(message.hasSignature(), !c.signature.empty());
    if (!c.signature.empty()) {
        EXPECT_STREQ(message.getSignature(), c.signature.c_str());
    }
    // Checked only where it is set, because an empty string stands for "not checked".
    if (!c.textAfter.empty()) {
        EXPECT_STREQ(message.Command::getText(), c.textAfter.c_str());
    }
}

using K = Qx3CommandKind;
// Short names for the command kinds used in the table.
constexpr K kGetAll = Qx3Command::getAll, kGet = Qx3Command::get, kSet = Qx3Command::set,
            kCall = Qx3Command::call, kMan = Qx3Command::manual, kOpen = Qx3Command::open,
            kClose = Qx3Command::close, kService = Qx3Command::service, kNone = Qx3Command::none;

INSTANTIATE_TEST_SUITE_P(
    Qx3, ParserTable,
    testing::Values(
        // Line ends: cut in place; a line without LF, or of LF only, fails.
        line("GET /A\r\n", 0, kGet, "|A").leaving("GET /A"),
        line("GET /A\n", 0, kGet, "|A").leaving("GET /A"), line("GET /A", 1, kNone),
        line("\n", 1, kNone).leaving("\n"), line("\r\n", 0, kNone),
        // Command words: the first prefix wins, GETALL before GET.
        line("GETALL /MEDIA\r\n", 0, kGetAll, "|MEDIA"), line("GETX /A\r\n", 1, kGet),
        line("SETX /A.B=1\r\n", 1, kSet), line("get /A\r\n", 1, kNone), line("GET\r\n", 1, kNone),
        line("AB\r\n", 1, kNone),
        // Paths.
        line("GET /\r\n", 0, kGet, "|"),
        line("GET /MEDIA/XP/VIDEO.*\r\n", 0, kGet, "|MEDIA|XP|VIDEO").withProperty("*"),
        line("GET /MEDIA/*\r\n", 0, kGet, "|MEDIA|*"),
        line("GET /MEDIA/*.Name\r\n", 0, kGet, "|MEDIA|*").withProperty("Name"),
        line("GET /a-b_c/D9\r\n", 0, kGet, "|a-b_c|D9"), line("GET /MEDIA/\r\n", 1, kGet),
        line("GET MEDIA\r\n", 1, kGet, "MEDIA"), line("GET  /A\r\n", 1, kGet, ""),
        line("GET /A.\r\n", 1, kGet, "|A"), line("GET /A.B.C\r\n", 1, kGet, "|A").withProperty("B"),
        line("GET /A.a*\r\n", 1, kGet, "|A"), line("GET /A.*a\r\n", 1, kGet, "|A"),
        line("GETALL /MEDIA/*\r\n", 1, kGetAll, "|MEDIA|*"), line("MAN /A/*\r\n", 1, kMan, "|A|*"),
        // SET: the value is everything after '=', as written.
        line("SET /A/B.C=1\r\n", 0, kSet, "|A|B").withProperty("C").withValue("1"),
        line("SET /A/B.C=\r\n", 0, kSet, "|A|B").withProperty("C"),
        line("SET /A/B.C= x y\r\n", 0, kSet, "|A|B").withProperty("C").withValue(" x y"),
        line("SET /A.B=x\\\\y=z\r\n", 0, kSet, "|A").withProperty("B").withValue("x\\\\y=z"),
        line("SET /A/B.*=1\r\n", 1, kSet, "|A|B").withProperty("*"),
        line("SET /A/B.C\r\n", 1, kSet, "|A|B").withProperty("C"), line("SET /A/*.C=1\r\n", 1, kSet, "|A|*"),
        // CALL: the ')' is cut, the arguments are what lies between the parentheses.
        line("CALL /A/B:m()\r\n", 0, kCall, "|A|B").withMethod("m").leaving("CALL /A/B:m("),
        line("CALL /A/B:m(1,2)\r\n", 0, kCall, "|A|B").withMethod("m").withArguments("1,2"),
        line("CALL /A/B:m((x))\r\n", 0, kCall, "|A|B").withMethod("m").withArguments("(x)"),
        line("CALL /A/B:m(1,)\r\n", 1, kCall, "|A|B").withMethod("m"),
        line("CALL /A/B:m (1)\r\n", 1, kCall, "|A|B").withMethod("m"),
        line("CALL /A/B:m(1)x\r\n", 1, kCall, "|A|B").withMethod("m"),
        line("CALL /A/B:m\r\n", 1, kCall, "|A|B").withMethod("m"),
        line("CALL /A/B:m)\r\n", 1, kCall, "|A|B").withMethod("m"),
        // MAN of a node, a property, a method.
        line("MAN /A\r\n", 0, kMan, "|A"), line("MAN /A.B\r\n", 0, kMan, "|A").withProperty("B"),
        line("MAN /A:m\r\n", 0, kMan, "|A").withMethod("m"),
        line("MAN /A:m()\r\n", 1, kMan, "|A").withMethod("m"),
        // OPEN and CLOSE.
        line("OPEN\r\n", 0, kOpen, ""), line("OPEN /A\r\n", 0, kOpen, "|A"),
        line("OPEN /\r\n", 0, kOpen, "|"), line("OPEN /A/*\r\n", 0, kOpen, "|A|*"),
        line("OPEN \r\n", 1, kOpen, ""), line("OPEN MEDIA\r\n", 1, kOpen, "MEDIA"),
        line("OPENX\r\n", 1, kOpen), line("CLOSE\r\n", 1, kClose, ""), line("CLOSE /A\r\n", 0, kClose, "|A"),
        line("CLOSE /A/*\r\n", 0, kClose, "|A|*"),
        // SERVICE: the rest of the line, as written.
        line("SERVICE\r\n", 0, kService),
        line("SERVICE ShowHidden=1\r\n", 0, kService).withService(" ShowHidden=1"),
        line("SERVICEShowHidden=1\r\n", 0, kService).withService("ShowHidden=1"),
        // Signatures: four hexadecimal digits and '#', on lines of at least 7 characters.
        line("1a2F#GET /\r\n", 0, kGet, "|").withSignature("1a2F"),
        line("0A1F#GET /MEDIA\r\n", 0, kGet, "|MEDIA").withSignature("0A1F"),
        line("12G4#GET /\r\n", 1, kNone), line("1234#G\r\n", 1, kNone),
        line("1234#GET\r\n", 1, kNone).withSignature("1234"), line("1234#\r\n", 1, kNone)));

// 10 is the code that qx3ErrorText names "Internal error".
TEST(Qx3CommandParser, WithoutMessageAnswers10)
{
    Qx3CommandParser parser;
    EXPECT_EQ(parser.parse(nullptr), 10u);
}

// Path texts of up to 255 characters are taken whole; the 256th character is left over and
// fails the next step.
TEST(Qx3CommandParser, PathsAreCutAt255Characters)
{
    // "/" plus 254 characters: a path text of 255 characters, which is taken whole.
    const std::string fits = "/" + std::string(254, 'P');
    Qx3CommandParser parser;
    Qx3ProtocolMessage ok(("GET " + fits + ".N\r\n").c_str(), nullptr);
    EXPECT_EQ(parser.parse(&ok), 0u);
    // One more P makes 256 characters. The last one is left over, and the parse fails.
    Qx3ProtocolMessage tooLong(("GET " + fits + "P.N\r\n").c_str(), nullptr);
    EXPECT_EQ(parser.parse(&tooLong), 1u);
}

TEST(Qx3CommandParser, NamesAreCutAt254Characters)
{
    Qx3CommandParser parser;
    // A name of 254 characters parses, and one of 255 fails.
    Qx3ProtocolMessage ok(("GET /A." + std::string(254, 'n') + "\r\n").c_str(), nullptr);
    EXPECT_EQ(parser.parse(&ok), 0u);
    Qx3ProtocolMessage tooLong(("GET /A." + std::string(255, 'n') + "\r\n").c_str(), nullptr);
    EXPECT_EQ(parser.parse(&tooLong), 1u);
}

} // namespace

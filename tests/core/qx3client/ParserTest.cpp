/*
 * Checks Qx3ResponseParser on answer lines that are already split and have lost their line ends.
 * The single-line routines share one rule set: any line count other than one gives 1, an error
 * line gives its %E code, and an error line with no readable code gives 10. GET reads only the
 * first line and unescapes its value. The listing routines read the lines in order, sort them by
 * line form into children, properties, virtual properties and methods, and stop at the first error
 * while keeping what they read before it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocols/qx3client/Qx3ResponseParser.hpp"

namespace {

using Lines = Qx3ResponseParser::Lines;

// Builds a Lines value from literals, one entry per line.
Lines lines(std::initializer_list<const char*> texts)
{
    Lines result;
    for (const char* text : texts) {
        result.emplace_back(text);
    }
    return result;
}

// Copies a StringList into standard strings, so whole lists can be compared with EXPECT_EQ.
std::vector<std::string> texts(const StringList& list)
{
    std::vector<std::string> result;
    for (uint32_t i = 0; i < list.count(); ++i) {
        result.emplace_back(list.at(i));
    }
    return result;
}

// One parser is shared by every test; it is const, so only const parse routines are called on it.
const Qx3ResponseParser parser;

// The single-line routines share their line-count and error rules.
struct SingleLineCase {
    const char* name;
    Qx3ErrorCode (*parse)(const Lines&);
};

Qx3ErrorCode parseManual(const Lines& l)
{
    String text;
    return parser.parseManualResponse(l, text);
}
Qx3ErrorCode parseSet(const Lines& l)
{
    return parser.parseSetResponse(l, nullptr, 0);
}
Qx3ErrorCode parseCall(const Lines& l)
{
    String method;
    String result;
    return parser.parseCallResponse(l, method, result);
}
Qx3ErrorCode parseOpen(const Lines& l)
{
    return parser.parseOpenResponse(l);
}
Qx3ErrorCode parseClose(const Lines& l)
{
    return parser.parseCloseResponse(l);
}

class SingleLineTest : public ::testing::TestWithParam<SingleLineCase> {};

TEST_P(SingleLineTest, WrongLineCountIsOneAndErrorLinesGiveTheirCode)
{
    const auto parse = GetParam().parse;
    // Both no line and two lines count as a wrong count and give 1.
    EXPECT_EQ(parse(lines({})), 1u);
    EXPECT_EQ(parse(lines({"o- /A", "o- /B"})), 1u);
    EXPECT_EQ(parse(lines({"-E /A %E002: Not exists"})), 2u);
    EXPECT_EQ(parse(lines({"pE /A.B %E007: Access denied"})), 7u);
    EXPECT_EQ(parse(lines({"mE /A:m %E005: Illegal parameter count"})), 5u);
    // An error line without a "%E" marker, or with a marker not followed by digits, gives 10.
    EXPECT_EQ(parse(lines({"nE /A no marker"})), 10u);
    EXPECT_EQ(parse(lines({"nE /A %Exyz"})), 10u);
}

INSTANTIATE_TEST_SUITE_P(Routines, SingleLineTest,
                         ::testing::Values(SingleLineCase{"manual", parseManual},
                                           SingleLineCase{"set", parseSet}, SingleLineCase{"call", parseCall},
                                           SingleLineCase{"open", parseOpen},
                                           SingleLineCase{"close", parseClose}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ParserTest, SingleLineAnswers)
{
    String text;
    EXPECT_EQ(parser.parseManualResponse(lines({"pm /A.Level [0-10] Output level."}), text), 0u);
    EXPECT_STREQ(text.c_str(), "[0-10] Output level.");
    EXPECT_EQ(parser.parseManualResponse(lines({"nm /A Audio node"}), text), 0u);
    EXPECT_STREQ(text.c_str(), "Audio node");

    // After a "pw" answer the value buffer still holds "keep", so this call does not write into
    // it.
    char value[8] = "keep";
    EXPECT_EQ(parser.parseSetResponse(lines({"pw /A.Level=7"}), value, sizeof value), 0u);
    EXPECT_STREQ(value, "keep");
    // A property line with no '=' is not a valid SET answer and gives 1.
    EXPECT_EQ(parser.parseSetResponse(lines({"pw /A"}), value, sizeof value), 1u);

    String method;
    String result;
    // The result is everything after the first '=' that follows the method name, so "3=4" keeps
    // its own '='.
    EXPECT_EQ(parser.parseCallResponse(lines({"mO /A:sum=3=4"}), method, result), 0u);
    EXPECT_STREQ(method.c_str(), "sum");
    EXPECT_STREQ(result.c_str(), "3=4");

    EXPECT_EQ(parser.parseOpenResponse(lines({"o- /A"})), 0u);
    EXPECT_EQ(parser.parseCloseResponse(lines({"c- /A"})), 0u);
}

TEST(ParserTest, GetTakesTheFirstLineAndUnescapesItsValue)
{
    String value;
    EXPECT_EQ(parser.parseGetResponse(lines({}), value), 1u);
    EXPECT_EQ(parser.parseGetResponse(lines({"pE /A.B %E002: Not exists"}), value), 2u);
    // A virtual "pv" line is refused as a GET answer with 2.
    EXPECT_EQ(parser.parseGetResponse(lines({"pv /A.B=/X/Y"}), value), 2u);
    // Only the first line is read, and "\(", "\)", "\\" and "\n" are turned back into the bytes
    // they stand for.
    EXPECT_EQ(parser.parseGetResponse(lines({"pr /A.Name=a\\(b\\)\\\\c\\n", "pw /A.Other=1"}), value), 0u);
    EXPECT_STREQ(value.c_str(), "a(b)\\c\n");
}

TEST(ParserTest, NodeListingOfAGetAllAnswerKeepsLineOrder)
{
    NameList names;
    PropertySnapshotList properties;
    MethodNameList methods;
    // The ':' in "12:34" does not make that line a method, and "\#" in the value is unescaped to
    // '#'.
    const Lines answer = lines({"n- /A/B", "n- /A/C", "pr /A.Serial=12:34", "pw /A.Name=x\\#1", "pv /A.V=/X",
                                "m- /A:reset", "m- /A:store"});
    ASSERT_EQ(parser.parseNodeListing(answer, names, properties, methods), 0u);
    EXPECT_EQ(texts(names), (std::vector<std::string>{"B", "C"}));
    ASSERT_EQ(properties.count(), 3u);
    EXPECT_STREQ(properties.at(0)->name, "Serial");
    EXPECT_STREQ(properties.at(0)->value, "12:34");
    EXPECT_EQ(properties.at(0)->readOnly, 1);
    EXPECT_STREQ(properties.at(1)->value, "x#1");
    EXPECT_EQ(properties.at(1)->readOnly, 0);
    // "pw" gives readOnly 0, "pr" gives 1, and "pv" gives isVirtual 1.
    EXPECT_EQ(properties.at(2)->isVirtual, 1);
    EXPECT_EQ(texts(methods), (std::vector<std::string>{"reset", "store"}));
}

TEST(ParserTest, ListingsStopAtTheFirstErrorAndKeepWhatTheyRead)
{
    NameList names;
    // Reading stops at the error line, so "B" is kept and "D" is never reached.
    EXPECT_EQ(parser.parseChildNodeList(lines({"n- /B", "nE /C %E002: Not exists", "n- /D"}), names), 2u);
    EXPECT_EQ(texts(names), (std::vector<std::string>{"B"}));

    StringList paths;
    // The line "none", which has no path, still adds an empty entry. The error line then ends the
    // list with code 11.
    EXPECT_EQ(parser.parsePathList(lines({"v- /V/A", "none", "-E GETVIRTUAL %E011: Not implemented"}), paths),
              11u);
    EXPECT_EQ(texts(paths), (std::vector<std::string>{"/V/A", ""}));

    PropertySnapshotList properties;
    EXPECT_EQ(parser.parsePropertyList(lines({"pw /A.X=1", "pE /A.Y %E007: Access denied"}), properties), 7u);
    EXPECT_EQ(properties.count(), 1u);
}

TEST(ParserTest, PropertyAndMethodListingsOfGetStar)
{
    // Time is read-only and has a ':' in its value, V is virtual, Level is plain, and reset is a
    // method.
    const Lines answer = lines({"pr /A.Time=12:30", "pv /A.V=/X/Y", "pw /A.Level=3", "m- /A:reset"});

    PropertySnapshotList properties;
    // parsePropertyList leaves out the virtual line, so only Time and Level are listed.
    ASSERT_EQ(parser.parsePropertyList(answer, properties), 0u);
    ASSERT_EQ(properties.count(), 2u);
    EXPECT_STREQ(properties.at(0)->name, "Time");
    EXPECT_STREQ(properties.at(1)->name, "Level");
    EXPECT_EQ(properties.at(1)->isVirtual, 0);

    // A ':' in a property's value is no method.
    MethodNameList methods;
    ASSERT_EQ(parser.parseMethodList(answer, methods), 0u);
    EXPECT_EQ(texts(methods), (std::vector<std::string>{"reset"}));

    PropertySnapshotList withVirtual;
    MethodNameList methods2;
    // With the flag set to true the virtual property is kept in line order at index 1 with its
    // value "/X/Y". With false it is left out, giving two properties.
    ASSERT_EQ(parser.parsePropertyAndMethodList(answer, withVirtual, methods2, true), 0u);
    ASSERT_EQ(withVirtual.count(), 3u);
    EXPECT_STREQ(withVirtual.at(1)->value, "/X/Y");
    EXPECT_EQ(withVirtual.at(1)->isVirtual, 1);
    EXPECT_EQ(texts(methods2), (std::vector<std::string>{"reset"}));

    PropertySnapshotList withoutVirtual;
    MethodNameList methods3;
    ASSERT_EQ(parser.parsePropertyAndMethodList(answer, withoutVirtual, methods3, false), 0u);
    EXPECT_EQ(withoutVirtual.count(), 2u);
}

} // namespace

/*
 * Checks that Qx3CommandGenerator turns each command kind, with its node path, name and value,
 * into one request line ending in CR LF. It gives an empty text for an unknown kind or for text it
 * cannot escape. It also checks which name Qx3ClientCommand exposes as method or property. For
 * BoardCommand it checks the request text signed in hex, the splitting of a response into lines
 * without line ends, and the timing state just after construction.
 */
#include <gtest/gtest.h>

#include <string>

#include "protocols/qx3client/BoardCommand.hpp"
#include "protocols/qx3client/Qx3ClientCommand.hpp"
#include "protocols/qx3client/Qx3CommandGenerator.hpp"

namespace {

struct GeneratorCase {
    Qx3ClientCommandKind kind;
    // The NodePath is always built, but a null path is passed on as nullptr, so the command has no
    // path at all.
    const char* path; // null: no path
    const char* name;
    const char* value;
    const char* line;
};

class GeneratorTest : public ::testing::TestWithParam<GeneratorCase> {};

std::string generate(Qx3ClientCommandKind kind, const char* path, const char* name, const char* value)
{
    NodePath nodePath(path != nullptr ? path : "");
    Qx3ClientCommand command(kind, path != nullptr ? &nodePath : nullptr, name, value);
    return Qx3CommandGenerator().generate(command).c_str();
}

TEST_P(GeneratorTest, WritesTheRequestLineOfEachKind)
{
    const GeneratorCase& c = GetParam();
    EXPECT_EQ(generate(c.kind, c.path, c.name, c.value), c.line);
}

// Kinds 2, 4 and 7 all write "GET /A.*". Kind 5 ignores the path, kind 6 adds the missing leading
// '/' to "A/B", kinds 30/32 write OPEN and 31/33 write CLOSE. Kind 1 with no path writes "GET /",
// and kind 99 writes nothing.
INSTANTIATE_TEST_SUITE_P(
    Kinds, GeneratorTest,
    ::testing::Values(
        GeneratorCase{1, "/A/B", "", "", "GET /A/B\r\n"}, GeneratorCase{2, "/A", "", "", "GET /A.*\r\n"},
        GeneratorCase{3, "/A", "Level", "", "GET /A.Level\r\n"},
        GeneratorCase{4, "/A", "", "", "GET /A.*\r\n"}, GeneratorCase{5, nullptr, "", "", "GETVIRTUAL\r\n"},
        GeneratorCase{6, "A/B", "", "", "GETALL /A/B\r\n"}, GeneratorCase{7, "/A", "", "", "GET /A.*\r\n"},
        GeneratorCase{10, "/A", "Level", "7", "SET /A.Level=7\r\n"},
        GeneratorCase{11, "/A", "reset", "1,2", "CALL /A:reset(1,2)\r\n"},
        GeneratorCase{20, "/A", "", "", "MAN /A\r\n"},
        GeneratorCase{21, "/A", "Level", "", "MAN /A.Level\r\n"},
        GeneratorCase{22, "/A", "reset", "", "MAN /A:reset\r\n"},
        GeneratorCase{30, "/A", "", "", "OPEN /A\r\n"}, GeneratorCase{32, "/A", "", "", "OPEN /A\r\n"},
        GeneratorCase{31, "/A", "", "", "CLOSE /A\r\n"}, GeneratorCase{33, "/A", "", "", "CLOSE /A\r\n"},
        GeneratorCase{1, nullptr, "", "", "GET /\r\n"}, GeneratorCase{99, "/A", "", "", ""},
        // A value is escaped as the server unescapes it: a LF cannot end the line.
        GeneratorCase{10, "/A", "Name", "x\nSET /B.C=1", "SET /A.Name=x\\nSET /B.C=1\r\n"},
        GeneratorCase{10, "/A", "Name", "a(b)\\c\t{}#%\r", "SET /A.Name=a\\(b\\)\\\\c\\t\\{\\}\\#\\%\\r\r\n"},
        // Texts that cannot be escaped give no line at all.
        GeneratorCase{11, "/A", "m", "1)\nSET /B.C=1\n", ""},
        GeneratorCase{3, "/A", "X\r\nSET /B.C=1", "", ""}, GeneratorCase{1, "/A\nCALL /B:m()", "", "", ""}));

TEST(ClientCommandTest, TheNameIsTheMethodOnlyForCallAndMethodManual)
{
    NodePath path("/A");
    // For kinds 11 and 22 the name is the method name; for kind 3 it is the property name.
    // toString() writes the same line the generator does.
    Qx3ClientCommand call(11, &path, "run", "");
    Qx3ClientCommand manual(22, &path, "run", "");
    Qx3ClientCommand get(3, &path, "Level", "");
    EXPECT_STREQ(call.getMethodName().c_str(), "run");
    EXPECT_STREQ(call.getPropertyName().c_str(), "");
    EXPECT_STREQ(manual.getMethodName().c_str(), "run");
    EXPECT_STREQ(get.getPropertyName().c_str(), "Level");
    EXPECT_STREQ(get.getMethodName().c_str(), "");
    EXPECT_STREQ(get.toString().c_str(), "GET /A.Level\r\n");
}

// Leaves complete() empty, so a BoardCommand can be built and inspected without any answer
// handling.
class NoAnswerCommand : public BoardCommand {
public:
    using BoardCommand::BoardCommand;
    void complete() override {}
};

TEST(BoardCommandTest, RequestTextCarriesTheSignatureInUpperCaseHex)
{
    Qx3CommandGenerator generator;
    NodePath path("A/B");
    // The signature is written as four upper-case hex digits padded with zeros (0x1a2b gives
    // "1A2B", 0x7 gives "0007"), then '#' and the line.
    NoAnswerCommand command(nullptr, &generator, 0x1a2b, 6, &path, "", "");
    EXPECT_STREQ(command.getRequestText().c_str(), "1A2B#GETALL /A/B\r\n");
    NoAnswerCommand small(nullptr, &generator, 0x7, 1, &path, "", "");
    EXPECT_STREQ(small.getRequestText().c_str(), "0007#GET /A/B\r\n");
    // When no line can be generated, the whole request text is empty, not a bare signature.
    NoAnswerCommand unsendable(nullptr, &generator, 0x7, 11, &path, "m", "\n");
    EXPECT_STREQ(unsendable.getRequestText().c_str(), "");
}

TEST(BoardCommandTest, ResponseLinesLoseTheirLineEnds)
{
    NodePath path("/A");
    NoAnswerCommand command(nullptr, nullptr, 1, 6, &path, "", "");
    // Each CR LF pair is removed, giving three lines, and the result stays 0 because no result was
    // set.
    command.setResponse("n- /A/B\r\npw /A.X=1\r\nm- /A:go\r\n");
    ASSERT_EQ(command.getResponseLines().size(), 3u);
    EXPECT_STREQ(command.getResponseLines()[0].c_str(), "n- /A/B");
    EXPECT_STREQ(command.getResponseLines()[1].c_str(), "pw /A.X=1");
    EXPECT_STREQ(command.getResponseLines()[2].c_str(), "m- /A:go");
    EXPECT_EQ(command.getResult(), 0u);
}

TEST(BoardCommandTest, FreshCommandIsNeitherIdleNorOld)
{
    NodePath path("/A");
    NoAnswerCommand command(nullptr, nullptr, 1, 1, &path, "", "");
    // Right after touch() the command is neither idle too long nor old, and its timeout is 5
    // seconds.
    command.touch();
    EXPECT_FALSE(command.isIdleTooLong());
    EXPECT_FALSE(command.isOld());
    EXPECT_EQ(command.getTimeoutSeconds(), 5);
}

} // namespace

/*
 * Tests the handler that discovers virtual nodes and rewrites paths through them. It is driven by
 * a connection that answers each command at once from a table keyed by the exact request line.
 * Discovery moves forward through repeated step() calls until one returns 1. The tests check the
 * request lines sent, in order, the children found for the virtual node, and how translate()
 * rewrites a path in place. The fixture's table lists one virtual node /V, confirms its open, and
 * answers its property query with two mapped children (one with an empty target) and one line that
 * does not count as a child.
 */
#include "protocols/qx3client/VirtualNodeHandler.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "protocols/qx3client/AsyncBoardCommand.hpp"
#include "protocols/qx3client/Qx3CommandGenerator.hpp"
#include "protocols/qx3client/Qx3ResponseParser.hpp"

namespace {

// Answers every command at once from a table of request lines.
class ScriptedConnection : public VirtualNodeConnectionInterface {
public:
    // Builds, records and completes the command before returning it, so the handler finds every
    // reply already finished on the same step. A request line missing from the table completes
    // with result 8 and no response.
    AsyncBoardCommand* sendCommand(Qx3ClientCommandKind kind, const NodePath* path, const String& name,
                                   const String& value, uint32_t tag) override
    {
        auto* command = new AsyncBoardCommand(nullptr, &parser, &generator, "", 0, kind, path, name, value);
        command->setTag(tag);
        const std::string line = generator.generate(*command).c_str();
        sent.push_back(line);
        auto answer = answers.find(line);
        if (answer == answers.end()) {
            command->setResult(8);
        } else {
            command->setResponse(answer->second.c_str());
        }
        command->complete();
        return command;
    }

    Qx3ResponseParser parser;
    Qx3CommandGenerator generator;
    std::map<std::string, std::string> answers;
    std::vector<std::string> sent;
};

// Returns how many step() calls it took for the handler to report 1, or -1 if it has not done so
// within 100 calls; an empty virtual list takes 2.
int runDiscovery(VirtualNodeHandler& handler)
{
    for (int i = 0; i < 100; ++i) {
        if (handler.step() == 1) {
            return i + 1;
        }
    }
    return -1;
}

// translate() rewrites the path in place, so the string returned is the path after translation and
// result receives translate()'s return value.
std::string translated(VirtualNodeHandler& handler, const char* text, int* result = nullptr)
{
    NodePath path(text);
    const int r = handler.translate(path);
    if (result != nullptr) {
        *result = r;
    }
    return path.toPathString().c_str();
}

class VirtualNodeHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        connection.answers["GETVIRTUAL\r\n"] = "v- /V\r\n";
        connection.answers["OPEN /V\r\n"] = "o- /V\r\n";
        connection.answers["GET /V.*\r\n"] = "pv /V.C=/X/Y\r\npv /V.Free=\r\npw /V.Plain=1\r\nm- /V:go\r\n";
    }

    ScriptedConnection connection;
    Qx3ResponseParser parser;
    VirtualNodeHandler handler{&connection, &parser};
};

TEST_F(VirtualNodeHandlerTest, DiscoveryOpensAndQueriesEachVirtualNode)
{
    EXPECT_GT(runDiscovery(handler), 0);
    EXPECT_EQ(connection.sent, (std::vector<std::string>{"GETVIRTUAL\r\n", "OPEN /V\r\n", "GET /V.*\r\n"}));
    EXPECT_TRUE(handler.hasVirtualNodes());
    EXPECT_EQ(handler.virtualChildCount(NodePath("/V")), 2);
    EXPECT_EQ(handler.virtualChildCount(NodePath("/X")), -1);
    EXPECT_TRUE(handler.hasVirtualChild(NodePath("/V"), "C"));
    // Plain is answered on a pw line rather than a pv line, so it is not a virtual child, and the
    // count above is 2 (C and Free).
    EXPECT_FALSE(handler.hasVirtualChild(NodePath("/V"), "Plain"));
    StringList names;
    EXPECT_EQ(handler.listVirtualChildren(NodePath("/V"), names), 0);
    EXPECT_EQ(names.count(), 2u);
    EXPECT_EQ(handler.listVirtualChildren(NodePath("/X"), names), 1);
    // Finished discovery stays finished.
    EXPECT_EQ(handler.step(), 1);
}

TEST_F(VirtualNodeHandlerTest, TranslatesThroughMappedChildren)
{
    ASSERT_GT(runDiscovery(handler), 0);
    int result = -1;
    EXPECT_EQ(translated(handler, "/V/C/D", &result), "/X/Y/D");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(translated(handler, "/V/C", &result), "/X/Y");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(translated(handler, "/V", &result), "/V");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(translated(handler, "/V/C/*"), "/X/Y/*");
    EXPECT_EQ(translated(handler, "/Other/C"), "/Other/C");
    // Free is listed with an empty target, so translation through it yields 0 until
    // handleVirtualNodeParentChange gives it /R.
    translated(handler, "/V/Free/Z", &result);
    EXPECT_EQ(result, 0);

    handler.handleVirtualNodeParentChange(NodePath("/V"), "Free", "/R");
    EXPECT_EQ(translated(handler, "/V/Free/Z", &result), "/R/Z");
    EXPECT_EQ(result, 1);
}

TEST_F(VirtualNodeHandlerTest, EmptyVirtualListEndsDiscoveryAtOnce)
{
    connection.answers["GETVIRTUAL\r\n"] = "";
    EXPECT_EQ(runDiscovery(handler), 2);
    EXPECT_FALSE(handler.hasVirtualNodes());
    EXPECT_EQ(handler.virtualChildCount(NodePath("/V")), -1);
}

TEST_F(VirtualNodeHandlerTest, ResetStartsDiscoveryAgain)
{
    ASSERT_GT(runDiscovery(handler), 0);
    handler.reset();
    EXPECT_FALSE(handler.hasVirtualNodes());
    EXPECT_EQ(handler.virtualChildCount(NodePath("/V")), -1);
    connection.sent.clear();
    ASSERT_GT(runDiscovery(handler), 0);
    EXPECT_EQ(connection.sent.size(), 3u);
}

} // namespace

/*
 * Tests for the protobuf message logger node, driven only through its properties and its text
 * methods. The fixture reads a property back as text and calls a method while keeping its result
 * string. The tests check four things: a message is shown only when its type id is subscribed; a
 * subscribed message is shown as a header line followed by one line per set field; what
 * changeSubscriptions accepts and rejects; and how subscribeAll and unSubscribeAll treat the
 * subscribed ids.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LinkFixtures.hpp"
#include "PbMediaPort/VideoStatusMessage.pb.h"
#include "boardlink/QxPbMessageLoggerNode.hpp"
#include "nodes/PropertyText.hpp"

namespace {

class LoggerNode : public ::testing::Test {
protected:
    // Renders the named property into a zeroed 256-byte buffer, so text beyond that size cannot
    // come back.
    std::string value(const char* name)
    {
        char text[256] = {};
        node->findProperty(name)->toString(text, sizeof text);
        return text;
    }
    // Runs a node method and keeps its result text in lastResult so a test can check both the code
    // and the text.
    Qx3ErrorCode call(const char* method, const char* argument)
    {
        char result[64] = {};
        const Qx3ErrorCode code = node->callMethod(method, argument, result, sizeof result);
        lastResult = result;
        return code;
    }

    // Each test gets its own node, so subscriptions never carry over from one test to the next.
    std::shared_ptr<QxPbMessageLoggerNode> node = std::make_shared<QxPbMessageLoggerNode>();
    std::string lastResult;
};

TEST_F(LoggerNode, SubscribedTypeShowsTheHeaderThenEachFieldLine)
{
    // ValueRecorder keeps every value that ReceivedMessage takes, so the whole sequence of header
    // and field lines can be compared.
    ValueRecorder received(node->findProperty("ReceivedMessage"));
    VideoStatusMessage message;
    message.set_connected(true);
    message.set_activex(1920);
    // The second argument decides VALID or INVALID in the header, and the last one decides whether
    // ReceivedMessage or SentMessage is written.
    node->logMessage(42, true, &message, true);
    EXPECT_TRUE(received.values.empty()) << "not subscribed yet";

    ASSERT_EQ(call("changeSubscriptions", "42"), 0u);
    EXPECT_EQ(lastResult, "OK");
    node->logMessage(42, true, &message, true);
    // One set field gives one line, in field-number order: connected (1) comes before activeX (5).
    EXPECT_EQ(received.values,
              (std::vector<std::string>{"ID 42 VALID Message", "connected: true", "activeX: 1920"}));
    EXPECT_EQ(value("SentMessage"), "");

    node->logMessage(42, false, &message, false);
    // The property ends up holding the last line written, so reading it shows only the final field
    // line.
    EXPECT_EQ(value("SentMessage"), "activeX: 1920");
}

TEST_F(LoggerNode, EmptyMessageLeavesTheHeaderLine)
{
    call("changeSubscriptions", "55");
    VideoStatusMessage empty;
    node->logMessage(55, false, &empty, true);
    EXPECT_EQ(value("ReceivedMessage"), "ID 55 INVALID Message");
}

// One changeSubscriptions scenario: each argument is applied in order, and the code of the last
// call and the rendered id list are checked.
struct SubscriptionCase {
    const char* name;
    std::vector<const char*> arguments;
    Qx3ErrorCode lastCode;
    const char* ids;
};

class Subscriptions : public LoggerNode, public ::testing::WithParamInterface<SubscriptionCase> {};

// A positive id adds, a negative id removes and zero does nothing. Non-numeric text, trailing text
// and out-of-range numbers answer 4 and leave the set as it was; both Int32Min and TooLarge show
// this.
TEST_P(Subscriptions, ChangeTheSetOrAnswer4)
{
    Qx3ErrorCode code = 0;
    for (const char* argument : GetParam().arguments) {
        code = call("changeSubscriptions", argument);
    }
    EXPECT_EQ(code, GetParam().lastCode);
    EXPECT_EQ(value("SubscribedIds"), GetParam().ids);
}

INSTANTIATE_TEST_SUITE_P(Arguments, Subscriptions,
                         ::testing::Values(SubscriptionCase{"AddThenRemove", {"42", "-42"}, 0, ""},
                                           SubscriptionCase{"Ascending", {"96", "30", "42"}, 0, "30;42;96;"},
                                           SubscriptionCase{"ZeroRemovesNothing", {"42", "0"}, 0, "42;"},
                                           SubscriptionCase{"AboveTheTypes", {"300"}, 0, "300;"},
                                           SubscriptionCase{"Text", {"42", "abc"}, 4, "42;"},
                                           SubscriptionCase{"TrailingText", {"42x"}, 4, ""},
                                           SubscriptionCase{"Int32Min", {"42", "-2147483648"}, 4, "42;"},
                                           SubscriptionCase{
                                               "Int32MaxRemoved", {"2147483647", "-2147483647"}, 0, ""},
                                           SubscriptionCase{"TooLarge", {"99999999999"}, 4, ""}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(LoggerNode, SubscribeAllShowsTheFirst64Characters)
{
    ASSERT_EQ(call("changeSubscriptions", "300"), 0u);
    // Ids are listed ascending from 1 and cut to 64 characters, so only the first 10 characters
    // are compared exactly.
    ASSERT_EQ(call("subscribeAll", ""), 0u);
    const std::string ids = value("SubscribedIds");
    EXPECT_EQ(ids.size(), 64u);
    EXPECT_EQ(ids.substr(0, 10), "1;2;3;4;5;");
    // The kept 300 shows that unSubscribeAll clears the lower range and leaves higher ids alone.
    ASSERT_EQ(call("unSubscribeAll", ""), 0u);
    EXPECT_EQ(value("SubscribedIds"), "300;") << "ids above 127 stay";
}

} // namespace

/*
 * Exercises CecNode through its method calls, its properties and its CEC receiver. A
 * CapturingOutput stands in for the board link, so each outgoing CecMessage can be parsed back and
 * checked. Commands go in through callMethod. Incoming messages arrive through a fresh
 * PbCecReceiver bound to the same node. After each step the tests compare what was sent, any
 * reply, and the text of LastSentCommandResult and LastReceivedMessage. The table-driven tests
 * clear the capture before every row, so each row sees only what its own call produced.
 */
#include "boardlink/CecNode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChannelFixtures.hpp"
#include "PbCec/CecMessage.pb.h"
#include "boardlink/QxPbMessageType.hpp"
#include "nodes/Property.hpp"

namespace {

// Status is left unset for any negative value. The default -1 therefore gives a plain receipt,
// while 1 or 2 mark a status report for the last sent command.
CecMessage incoming(uint8_t opcode, const std::string& parameters, int status = -1)
{
    CecMessage message;
    message.set_opcode(opcode);
    message.set_parameters(parameters);
    if (status >= 0) {
        message.set_status(static_cast<CecMessage::Status>(status));
    }
    return message;
}

class Cec : public ::testing::Test {
protected:
    // The zeroed 64-byte result buffer is thrown away, so only the returned error code reaches the
    // tests.
    Qx3ErrorCode call(const char* method, const char* argument)
    {
        char result[64] = {};
        return node.callMethod(method, argument, result, sizeof result);
    }
    // A new receiver per message is enough because all state lands in the node. The assertion
    // fails the test if the receiver declines the Cec type or yields no object to parse into.
    void receive(const CecMessage& message)
    {
        PbCecReceiver receiver(&node);
        ASSERT_TRUE(deliver(receiver, QxPbMessageType::Cec, message));
    }

    // Declared before node, so it is built first and destroyed last; node holds its address.
    CapturingOutput output;
    CecNode node{&output};
};

// Every pair is compared once (j starts at i+1), so 80 rows mean 3160 name comparisons.
TEST_F(Cec, TheTableHasItsEightyRowsWithUniqueNames)
{
    uint32_t count = 0;
    const CecNode::Command* rows = CecNode::commands(count);
    ASSERT_EQ(count, 80u);
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t j = i + 1; j < count; ++j) {
            EXPECT_STRNE(rows[i].name, rows[j].name);
        }
    }
}

TEST_F(Cec, SendAndSendHexBuildTheirMessages)
{
    // These feed the set_osd and active_source rows. "Hello" follows the 0x40 byte, and address
    // 0x1000 goes out high byte first as 0x10 0x00.
    char osd[] = "Hello";
    ASSERT_EQ(node.setProperty("OsdString", osd, 5, 0), 0u);
    node.setPhysicalAddress(0x1000);
    struct Case {
        const char* method;
        const char* argument;
        Qx3ErrorCode code;
        uint8_t opcode;
        std::string parameters;
        bool hasParameters;
    };
    // Rows with code 4 must send nothing, and command names match case-sensitively, so Volume_Up
    // fails. For sendHex the first byte is the opcode and the rest are parameters. Digit pairs may
    // be spaced or packed, and a lone trailing digit is read as one byte ("44 4" gives 0x04). A
    // lone first digit, a trailing space or a non-hex digit is refused. The last row's 15
    // parameters are cut to 14, so 0x0F is not sent. send leaves parameters unset for standby,
    // while sendHex sets them even when empty.
    const std::vector<Case> cases = {
        {"send", "volume_up", 0, 0x44, "\x41", true},
        {"send", "play_forward", 0, 0x44, "\x60\x24", true},
        {"send", "set_osd", 0, 0x64, "\x40Hello", true},
        {"send", "active_source", 0, 0x82, std::string("\x10\x00", 2), true},
        {"send", "standby", 0, 0x36, "", false},
        {"send", "Volume_Up", 4, 0, "", false},
        {"send", "", 4, 0, "", false},
        {"sendHex", "36", 0, 0x36, "", true},
        {"sendHex", "44 41", 0, 0x44, "\x41", true},
        {"sendHex", "4441", 0, 0x44, "\x41", true},
        {"sendHex", "44 4", 0, 0x44, "\x04", true},
        {"sendHex", "4", 4, 0, "", false},
        {"sendHex", "44 ", 4, 0, "", false},
        {"sendHex", "4G", 4, 0, "", false},
        {"sendHex", "44 zz", 4, 0, "", false},
        {"sendHex", "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F", 0, 0x00,
         std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E", 14), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.argument);
        output.clear();
        EXPECT_EQ(call(c.method, c.argument), c.code);
        if (c.code != 0) {
            EXPECT_TRUE(output.sent().empty());
            continue;
        }
        ASSERT_EQ(output.sent().size(), 1u);
        EXPECT_EQ(output.sent()[0].type, QxPbMessageType::Cec);
        const CecMessage sent = output.at<CecMessage>(0);
        EXPECT_EQ(sent.opcode(), c.opcode);
        EXPECT_EQ(sent.has_parameters(), c.hasParameters);
        EXPECT_EQ(sent.parameters(), c.parameters);
        // With Broadcast off, no address goes out, and each successful send sets the result text
        // to IN PROGRESS.
        EXPECT_FALSE(sent.has_address());
        EXPECT_EQ(text(node, "LastSentCommandResult"), "IN PROGRESS");
    }
}

TEST_F(Cec, BroadcastAddsAddress15AndFactoryDefaultsClearIt)
{
    char on[] = "true";
    ASSERT_EQ(node.setProperty("Broadcast", on, 4, 0), 0u);
    ASSERT_EQ(call("send", "volume_up"), 0u);
    // Once Broadcast is on, each sent message carries address 15; factoryDefaults turns the
    // property back to false.
    EXPECT_EQ(output.at<CecMessage>(0).address(), 15u);
    ASSERT_EQ(call("factoryDefaults", ""), 0u);
    EXPECT_EQ(text(node, "Broadcast"), "false");
}

TEST_F(Cec, RequestsAreAnsweredAndShown)
{
    node.setPhysicalAddress(0x1000);
    // Only the first 14 characters of this name go back in the 0x47 answer.
    node.setOsdName("A very long port name indeed");
    struct Case {
        uint8_t opcode;
        std::string parameters;
        int answerOpcode; // -1: no answer
        std::string answerParameters;
        int address; // -1: absent
        const char* shown;
    };
    // answerOpcode -1 means nothing may be sent. 0x83, 0x85 and a 0x86 naming the node's own
    // address 0x1000 are answered with address 15, while 0x86 for 0x2000 gets no reply. An
    // unhandled 0xA0 is answered with opcode 0x00 carrying 0xA0 and a zero byte.
    // LastReceivedMessage shows a table name when opcode and parameters match a row; otherwise it
    // shows the opcode and parameters in hex. A 0x00 message whose second byte is missing or not 4
    // shows feature_abort_unable_to_determine.
    const std::vector<Case> cases = {
        {0x9F, "", 0x9E, "\x06", -1, "get_cec_version"},
        {0x8F, "", 0x90, std::string("\x00", 1), -1, "give_power_status"},
        {0x46, "", 0x47, "A very long po", -1, "46"},
        {0x83, "", 0x84, std::string("\x10\x00\x04", 3), 15, "83"},
        {0x85, "", 0x82, std::string("\x10\x00", 2), 15, "85"},
        {0x86, std::string("\x10\x00", 2), 0x82, std::string("\x10\x00", 2), 15, "861000"},
        {0x86, std::string("\x20\x00", 2), -1, "", -1, "862000"},
        {0xA0, "\x01\x02", 0x00, std::string("\xA0\x00", 2), -1, "A00102"},
        {0x44, "\x41", -1, "", -1, "volume_up"},
        {0x44, "\x99", -1, "", -1, "4499"},
        {0x44, "", -1, "", -1, "44"},
        {0x44, "\x60", -1, "", -1, "4460"},
        {0x00, "\x36\x04", -1, "", -1, "feature_abort_refused"},
        {0x00, "\x36\x09", -1, "", -1, "feature_abort_unable_to_determine"},
        {0x00, "\x36", -1, "", -1, "feature_abort_unable_to_determine"},
        {0x00, "", -1, "", -1, "feature_abort_unable_to_determine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.opcode));
        output.clear();
        receive(incoming(c.opcode, c.parameters));
        EXPECT_EQ(text(node, "LastReceivedMessage"), c.shown);
        if (c.answerOpcode < 0) {
            EXPECT_TRUE(output.sent().empty());
            continue;
        }
        ASSERT_EQ(output.sent().size(), 1u);
        const CecMessage answer = output.at<CecMessage>(0);
        EXPECT_EQ(answer.opcode(), static_cast<uint32_t>(c.answerOpcode));
        EXPECT_EQ(answer.parameters(), c.answerParameters);
        // Rows with address -1 require the address field to be absent, not zero.
        EXPECT_EQ(answer.has_address(), c.address >= 0);
        if (c.address >= 0) {
            EXPECT_EQ(answer.address(), static_cast<uint32_t>(c.address));
        }
    }
}

TEST_F(Cec, StatusReportsSetTheResultOnlyAndEveryReceiptNotifies)
{
    // Status 1 and 2 turn LastSentCommandResult into NACK and FAILED, while LastReceivedMessage
    // still reads volume_up.
    receive(incoming(0x44, "\x41"));
    receive(incoming(0x44, "\x41", 1));
    EXPECT_EQ(text(node, "LastSentCommandResult"), "NACK");
    EXPECT_EQ(text(node, "LastReceivedMessage"), "volume_up");
    receive(incoming(0x44, "\x41", 2));
    EXPECT_EQ(text(node, "LastSentCommandResult"), "FAILED");

    // A listener that only counts notify calls; its conversions do nothing.
    struct Counter : Property {
        Counter() : Property("counter") {}
        Qx3ErrorCode setFromString(const char*, uint32_t) override { return 0; }
        Qx3ErrorCode toString(char*, uint32_t) override { return 0; }
        void notify() override { ++count; }
        int count = 0;
    } counter;
    Property* shown = node.findProperty("LastReceivedMessage");
    shown->addListener(&counter);
    // Two identical receipts still notify twice, so notification does not depend on the text
    // changing. The listener is removed before counter leaves scope.
    receive(incoming(0x44, "\x41"));
    receive(incoming(0x44, "\x41"));
    shown->removeListener(&counter);
    EXPECT_EQ(counter.count, 2);
}

} // namespace

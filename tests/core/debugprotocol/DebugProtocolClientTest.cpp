/*
 * Feeds debug-protocol text to clients in pieces, as a transport's reads would, and checks the
 * answer each framed command gets. CapturingClient runs every command its buffer hands over
 * through a DebugProtocolMessage and keeps the response text in sent. The fixture installs the
 * debug protocol support and a fake board before each test and removes both afterwards, in reverse
 * order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeDebugBoard.hpp"
#include "TempRoot.hpp"
#include "protocols/debug/DebugProtocolMessage.hpp"
#include "protocols/debug/DebugProtocolSupport.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/qx2/Qx2CommandBuffer.hpp"

namespace {

// A client whose framed commands are run as the debug worker runs them, keeping the answers.
class CapturingClient : public ProtocolClient {
public:
    CapturingClient() : ProtocolClient(ProtocolType::Debug, "debug-test") {}
    // Sends nothing; the tests read the answers from sent instead.
    void sendResponse() override {}
    void handleCommand(const String& command) override
    {
        DebugProtocolMessage message(command.c_str(), this);
        // The answer text is read only after execute has filled the message.
        message.execute();
        sent.emplace_back(static_cast<Response&>(message).getText());
    }
    // One read, as a transport hands it over.
    void feed(const char* text) { getCommandBuffer()->append(text); }

    std::vector<std::string> sent;
};

class DebugProtocolClientTest : public testing::Test {
protected:
    void SetUp() override
    {
        ProtocolSupportInterface::install(ProtocolType::Debug, &support_);
        DebugProtocolBoard::setBoard(&board_);
    }
    void TearDown() override
    {
        DebugProtocolBoard::setBoard(nullptr);
        ProtocolSupportInterface::install(ProtocolType::Debug, nullptr);
    }

    TempRoot root_;
    DebugProtocolSupport support_;
    FakeDebugBoard board_;
};

TEST_F(DebugProtocolClientTest, AnswersEachFramedCommandWithoutLineEnd)
{
    CapturingClient client;
    ASSERT_NE(client.getCommandBuffer(), nullptr);
    // The second frame is split across two reads. The stray "junk}" between frames gets no answer,
    // and no answer carries a line end.
    client.feed("{PING}{I");
    client.feed("}junk}{!RD(0,0,0,1,2)}");
    EXPECT_EQ(client.sent, (std::vector<std::string>{"(PONG!)", "(I:ZR2)", "(RD=0102)"}));
}

TEST_F(DebugProtocolClientTest, EveryClientHasItsOwnServer)
{
    CapturingClient first;
    CapturingClient second;
    // The first client's half command waits in its own buffer while the second client is answered.
    first.feed("{!IC(");
    second.feed("{PING}");
    first.feed("0)}");
    EXPECT_EQ(first.sent, (std::vector<std::string>{"(!IC#0=XP0)(!IC#1=XP1)"}));
    EXPECT_EQ(second.sent, (std::vector<std::string>{"(PONG!)"}));
}

TEST_F(DebugProtocolClientTest, OverlongCommandIsAnsweredAsMalformed)
{
    CapturingClient client;
    // Longer than the buffer's pending limit: the command is answered as malformed, nothing is
    // written to the board, and the following PING is still answered.
    std::string huge = "{!WR(0,0,0,0)=" + std::string(Qx2CommandBuffer::maxPendingLength + 100, 'A');
    client.feed(huge.c_str());
    client.feed("}{PING}");
    EXPECT_EQ(client.sent, (std::vector<std::string>{"(ERR00)", "(PONG!)"}));
    EXPECT_TRUE(board_.writes.empty());
}

} // namespace

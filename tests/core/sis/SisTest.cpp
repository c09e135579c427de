/*
 * Tests the SIS-compatible path in two parts: ExtronCommandBuffer, which cuts incoming text into
 * commands, and the executor with its command processor, which answer requests for room MEDIA.
 * frame feeds reads into a fresh buffer with a collecting handler; ask runs one request through
 * the processor and returns the reply text. The executor and its log are registered process-wide
 * in SetUp and cleared in TearDown so no other test sees them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MediaRoomHarness.hpp"
#include "RecordingLog.hpp"
#include "SisAnswers.hpp"
#include "protocols/dispatch/ChangeEvent.hpp"
#include "protocols/dispatch/ProtocolNotification.hpp"
#include "protocols/sis/ExtronCommandBuffer.hpp"
#include "protocols/sis/ExtronCommandExecutorInterface.hpp"
#include "protocols/sis/ExtronCommandProcessor.hpp"
#include "rooms/CrosspointManagementInterface.hpp"
#include "rooms/RoomNameNode.hpp"

namespace {

class Collector : public CommandHandlerInterface {
public:
    void handleCommand(const String& command) override { commands.emplace_back(command.c_str()); }
    std::vector<std::string> commands;
};

using Commands = std::vector<std::string>;

Commands frame(const std::vector<const char*>& reads, std::string* pending = nullptr)
{
    // A fresh buffer per call, so no text pending from an earlier call joins these reads.
    Collector collector;
    ExtronCommandBuffer buffer(&collector);
    for (const char* text : reads) {
        buffer.append(text);
    }
    // pending receives whatever text no terminator has closed yet.
    if (pending != nullptr) {
        *pending = buffer.getPending().c_str();
    }
    return collector.commands;
}

TEST(ExtronCommandBufferTest, FramesAtTerminators)
{
    // A command split over two reads is framed only when "!" arrives.
    EXPECT_EQ(frame({"1*", "3!"}), (Commands{"1*3!"}));
    // The trailing CR LF is not kept in the command.
    EXPECT_EQ(frame({"1*3!\r\n"}), (Commands{"1*3!"}));
    EXPECT_EQ(frame({"i"}), (Commands{"i"}));
    EXPECT_EQ(frame({"vm"}), (Commands{"vm"}));
    EXPECT_EQ(frame({"1*1b"}), (Commands{"1*1b"}));
    // "B" closes the mute command, so "5!" frames as a second one.
    EXPECT_EQ(frame({"3*1B5!"}), (Commands{"3*1B", "5!"}));
    EXPECT_EQ(frame({"{P_?}"}), (Commands{"{P_?}"}));
    std::string pending;
    // "V3X" has no terminator: nothing is framed and it is held as pending.
    EXPECT_EQ(frame({"V3X"}, &pending), (Commands{}));
    EXPECT_EQ(pending, "V3X");
}

TEST(ExtronCommandBufferTest, PendingTextKeepsAtMost20Characters)
{
    std::string pending;
    // A 25-character run with no terminator frames nothing and leaves its first 15 characters
    // pending.
    EXPECT_EQ(frame({"0123456789012345678901234"}, &pending), (Commands{}));
    EXPECT_EQ(pending, "012345678901234");
    // Twenty-one characters over three reads followed by "!" frame the single command
    // "01234567890!".
    EXPECT_EQ(frame({"0123456789", "0123456789", "0", "!"}, &pending), (Commands{"01234567890!"}));
}

class SisExecutorTest : public MediaRoomHarness {
protected:
    void SetUp() override
    {
        MediaRoomHarness::SetUp();
        ExtronCommandExecutorInterface::setInstance(&executor_);
        ExtronCommandExecutorInterface::setLog(&sisLog_);
    }
    void TearDown() override
    {
        ExtronCommandExecutorInterface::setLog(nullptr);
        ExtronCommandExecutorInterface::setInstance(nullptr);
        MediaRoomHarness::TearDown();
    }

    std::string ask(const std::string& request)
    {
        ExtronProtocolMessage message(request.c_str(), nullptr);
        message.setRoomName(String("MEDIA"));
        // The processor writes its reply into the message, which is read back as the answer.
        processor_.handle(&message);
        return message.text().c_str();
    }

    ExtronCommandExecutorInterface executor_;
    ExtronCommandProcessor processor_;
    RecordingLog sisLog_;
};

TEST_F(SisExecutorTest, AnswersExactly)
{
    for (const SisExchange& e : kSisQueries) {
        EXPECT_EQ(ask(e.request), e.answer) << e.request;
    }
}

TEST_F(SisExecutorTest, TiesVideoAndForwardAudio)
{
    // A tie of input 1 to output 3 answers ALL; the video and audio queries for output 3 then both
    // show input 1.
    EXPECT_EQ(ask("x1*3!"), "OUT03 IN01 ALL\r\n");
    EXPECT_EQ(ask("V3%"), "OUT03 IN01 VID\r\n");
    EXPECT_EQ(ask("V3&"), "OUT03 IN01 ALL\r\n");
    String list;
    // The audio side holds the tie too: its connection list for output 3 is "O03 I01".
    audio_->getConnectionListText(3, list);
    EXPECT_STREQ(list.c_str(), "O03 I01");
    // A tie with no output number ties input 5 to every output and answers OUT MULTI; output 8
    // then shows input 5.
    EXPECT_EQ(ask("5!"), "OUT MULTI IN05 ALL\r\n");
    EXPECT_EQ(ask("V8!"), "OUT08 IN05 ALL\r\n");
}

TEST_F(SisExecutorTest, MutesVideoOutputAndAnswersTheOutputNumber)
{
    EXPECT_EQ(ask("3*1B"), "VMT3\r\n");
    EXPECT_TRUE(out(3)->isMuted(PortRole::Destination));
    // The mute shows as 1 in the third of eight places.
    EXPECT_EQ(ask("VM"), "0 0 1 0 0 0 0 0 MUT\r\n");
    EXPECT_EQ(ask("3*0B"), "VMT3\r\n");
    EXPECT_FALSE(out(3)->isMuted(PortRole::Destination));
}

TEST_F(SisExecutorTest, RefusedTieKeepsItsAnswerButIsLogged)
{
    // With O3 locked the tie is refused but answered as if made; the audio query shows input 0,
    // and the refusal is logged, first line from source Extron.
    ASSERT_EQ(0u, room->lockDestination(String("O3;"), true));
    EXPECT_EQ(ask("1*3!"), "OUT03 IN01 ALL\r\n");
    EXPECT_EQ(ask("V3&"), "OUT03 IN00 ALL\r\n");
    ASSERT_FALSE(sisLog_.lines().empty());
    EXPECT_EQ(sisLog_.lines()[0].source, "Extron");
}

TEST_F(SisExecutorTest, NotificationIsReconfig)
{
    ProtocolNotification notification("");
    // Change kind 1 is formatted as "RECONFIG" followed by CR LF.
    const ChangeEvent event(static_cast<ChangeKind>(1), roomNode_, nullptr);
    formatExtronNotification(event, notification);
    EXPECT_STREQ(notification.getText(), "RECONFIG\r\n");
}

} // namespace

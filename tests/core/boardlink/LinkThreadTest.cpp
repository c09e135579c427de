#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <vector>

#include "EzrPbCommon/StatusMessage.pb.h"
#include "EzrPbCommon/TestLoopMessage.pb.h"
#include "LinkFixtures.hpp"
#include "RecordingLog.hpp"
#include "ScriptedBoards.hpp"
#include "boardlink/CobsFrameEncoder.hpp"
#include "boardlink/QxPbMessageType.hpp"
#include "boardlink/QxPbSpiCommThread.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using Thread = QxPbSpiCommThread;

constexpr uint32_t channel = 28;

Bytes statusFrame(int32_t temperature)
{
    StatusMessage message;
    message.set_temperature(temperature);
    Bytes payload{52};
    const std::string body = message.SerializeAsString();
    payload.insert(payload.end(), body.begin(), body.end());
    return frameOf(payload);
}

class Wakeups : public QxPbCommEndpointCallback {
public:
    void onEndpointDataReceived(QxPbCommEndpoint*) override { ++count; }
    int count = 0;
};

// One port on the scripted boards, its link thread driven by hand (no timer service).
class LinkThread : public ::testing::Test {
protected:
    LinkThread()
    {
        link.init(&thread);
        thread.setEndpointCallback(&link, &wakeups);
        link.relay().addReceiver(QxPbMessageType::Status, &status);
    }
    ScriptedBoards::Board& board() { return boards.boards[channel]; }
    void tick() { thread.serve(Thread::pollBit); }

    RecordingLog log;
    ScriptedBoards boards;
    Thread thread{&boards, &boards, nullptr, &log};
    BoardPortLink link{channel, &log};
    Wakeups wakeups;
    RecordingReceiver<StatusMessage> status;
};

TEST_F(LinkThread, IdlePortCostsOneTwoBytePoll)
{
    tick();
    EXPECT_EQ(board().transfers, (std::vector<uint32_t>{2}));
    EXPECT_EQ(board().withData, (std::vector<bool>{false}));
    EXPECT_EQ(wakeups.count, 0);
}

TEST_F(LinkThread, SeventyBytesGoOutAs32And32And6WhileTheBoardAnswers)
{
    TestLoopMessage message;
    message.set_sequencenumber(1);
    message.set_haderroronreceive(false);
    message.set_data(std::string(59, 'x'));
    ASSERT_TRUE(link.output().send(QxPbMessageType::TestLoop, message));
    ASSERT_EQ(link.getOutputBuffer()->getUsedSpace(), 70u);
    const Bytes sent = [&] {
        Bytes bytes(70);
        link.getOutputBuffer()->peek(bytes.data(), 70);
        return bytes;
    }();
    boards.queue(channel, statusFrame(21));
    thread.serve(Thread::transmitBit);
    EXPECT_EQ(board().transfers, (std::vector<uint32_t>{32, 32, 6}));
    EXPECT_EQ(board().received, sent);
    link.processReceivedMessages();
    ASSERT_EQ(status.deliveries.size(), 1u) << "bytes clocked in while sending are kept";
    EXPECT_EQ(status.deliveries[0].message.temperature(), 21);
}

TEST_F(LinkThread, PollThatCatchesAFrameStartReadsOnToItsDelimiter)
{
    const Bytes frame = statusFrame(300);
    boards.queue(channel, frame);
    tick();
    // The poll took the first two bytes; the rest came in one 32-byte read.
    EXPECT_EQ(board().transfers, (std::vector<uint32_t>{2, 32}));
    EXPECT_EQ(wakeups.count, 1);
    link.processReceivedMessages();
    ASSERT_EQ(status.deliveries.size(), 1u);
    EXPECT_EQ(status.deliveries[0].message.temperature(), 300);
}

TEST_F(LinkThread, TwoFramesInOneFragmentWakeOnce)
{
    Bytes both = statusFrame(1);
    const Bytes second = statusFrame(2);
    both.insert(both.end(), second.begin(), second.end());
    boards.queue(channel, both);
    tick();
    EXPECT_EQ(wakeups.count, 1);
    link.processReceivedMessages();
    EXPECT_EQ(status.deliveries.size(), 2u);
}

TEST_F(LinkThread, EndlessFrameStopsAfter160Fragments)
{
    boards.queue(channel, Bytes(2 + 200 * 32, 0x55));
    tick();
    EXPECT_EQ(board().transfers.size(), 161u);
    EXPECT_EQ(log.lines().back(), (RecordingLog::Line{2, "IO", 160, "Maximum fragment count exceeded."}));
    EXPECT_TRUE(link.getInputBuffer()->isEmpty()) << "nothing committed without a delimiter";
}

TEST_F(LinkThread, FrameLargerThanTheInputRingIsRolledBackAndTheNextArrives)
{
    Bytes bytes(4200, 0x66);
    bytes.push_back(0x00);
    const Bytes good = statusFrame(9);
    bytes.insert(bytes.end(), good.begin(), good.end());
    boards.queue(channel, bytes);
    tick();
    tick();
    link.processReceivedMessages();
    EXPECT_GE(link.relay().droppedFrames(), 1u) << "the oversized frame's tail";
    ASSERT_EQ(status.deliveries.size(), 1u) << "the frame behind it comes with the same dispatch";
    EXPECT_EQ(status.deliveries[0].message.temperature(), 9);
    EXPECT_EQ(log.countContaining("Board frame dropped: no room in the input ring"), 1)
        << "counted and logged";
}

// The board keeps what is not clocked in: while the I/O thread has not drained the input ring,
// an exchange reads only what the ring can take, and the next one goes on from there.
TEST_F(LinkThread, BacklogBeyondTheInputRingArrivesWholeWhileTheIoThreadLags)
{
    RecordingReceiver<TestLoopMessage> loops;
    link.relay().addReceiver(QxPbMessageType::TestLoop, &loops);
    // 68-byte frames: no read of 32 after the 2-byte poll ends on a delimiter, so a single
    // exchange would go on for its 160 fragments, 5 KiB.
    auto loopFrame = [](uint32_t sequence) {
        TestLoopMessage message;
        message.set_sequencenumber(sequence);
        message.set_haderroronreceive(true);
        message.set_data(std::string(57, 'u'));
        Bytes payload{QxPbMessageType::TestLoop};
        const std::string body = message.SerializeAsString();
        payload.insert(payload.end(), body.begin(), body.end());
        return frameOf(payload);
    };
    constexpr uint32_t count = 120; // twice the input ring
    for (uint32_t sequence = 1; sequence <= count; ++sequence) {
        const Bytes frame = loopFrame(sequence);
        ASSERT_EQ(frame.size(), 68u);
        boards.queue(channel, frame);
    }
    tick(); // the I/O thread has not run yet
    EXPECT_FALSE(board().toSend.empty()) << "the board kept what the ring could not take";
    // A send clocks in as much as it clocks out: it too waits for room.
    TestLoopMessage out;
    out.set_sequencenumber(7);
    out.set_haderroronreceive(false);
    out.set_data(std::string(59, 'x'));
    ASSERT_TRUE(link.output().send(QxPbMessageType::TestLoop, out));
    Bytes expected(link.getOutputBuffer()->getUsedSpace());
    link.getOutputBuffer()->peek(expected.data(), static_cast<uint32_t>(expected.size()));
    expected.erase(std::remove(expected.begin(), expected.end(), 0x00), expected.end());
    thread.serve(Thread::transmitBit);
    auto frameBytesSent = [&] {
        Bytes sent;
        std::copy_if(board().received.begin(), board().received.end(), std::back_inserter(sent),
                     [](uint8_t byte) { return byte != 0x00; });
        return sent;
    };
    EXPECT_TRUE(frameBytesSent().empty()) << "nothing clocked while the ring is full";
    for (int pass = 0; pass < 10 && loops.deliveries.size() < count; ++pass) {
        link.processReceivedMessages();
        thread.serve(Thread::transmitBit | Thread::pollBit);
    }
    link.processReceivedMessages();

    ASSERT_EQ(loops.deliveries.size(), count);
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_TRUE(loops.deliveries[i].parsedOk);
        EXPECT_EQ(loops.deliveries[i].message.sequencenumber(), i + 1);
    }
    EXPECT_EQ(link.relay().droppedFrames(), 0u);
    EXPECT_EQ(log.countContaining("dropped"), 0);
    EXPECT_EQ(frameBytesSent(), expected) << "the send waited for room, then went out whole";
}

TEST_F(LinkThread, OneByteSendClocksOneMore)
{
    const uint8_t byte = 0x42;
    link.getOutputBuffer()->writeAndCommit(&byte, 1, true);
    tick();
    EXPECT_EQ(board().transfers, (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(board().withData, (std::vector<bool>{true, false}));
}

TEST_F(LinkThread, FailedSendKeepsTheBytesForTheNextExchangeAndLogsOnce)
{
    StatusMessage message;
    message.set_temperature(5);
    ASSERT_TRUE(link.output().send(QxPbMessageType::Status, message));
    const uint32_t length = link.getOutputBuffer()->getUsedSpace();
    board().failing = 2;
    tick();
    tick();
    EXPECT_EQ(link.getOutputBuffer()->getUsedSpace(), length) << "nothing consumed";
    EXPECT_EQ(log.countContaining("Spi transmit data unsuccessful"), 1) << "first of the streak only";
    tick();
    EXPECT_TRUE(link.getOutputBuffer()->isEmpty());
    EXPECT_EQ(board().received, statusFrame(5));
}

TEST_F(LinkThread, TransmitRequestsAreServedInOrderAndUnknownEndpointsIgnored)
{
    BoardPortLink other(29, &log);
    BoardPortLink stranger(30, &log);
    other.init(&thread);
    other.init(&thread); // a second add changes nothing
    thread.setEndpointCallback(&stranger, &wakeups);
    thread.requestTransmit(&stranger);
    thread.requestTransmit(&other);
    thread.serve(Thread::transmitBit);
    EXPECT_TRUE(boards.boards.count(30) == 0) << "never added, never served";
    EXPECT_EQ(boards.boards[29].transfers.size(), 1u);
    tick();
    EXPECT_EQ(boards.boards[29].transfers.size(), 2u) << "polled once however often it was added";
    EXPECT_EQ(board().transfers.size(), 1u);
}

TEST_F(LinkThread, RunningThreadSendsAtOnceAndStopsWithoutATick)
{
    ASSERT_EQ(thread.start(), 0);
    StatusMessage message;
    message.set_temperature(77);
    ASSERT_TRUE(link.output().send(QxPbMessageType::Status, message));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!link.getOutputBuffer()->isEmpty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(link.getOutputBuffer()->isEmpty());
    // No timer ticks here: only the stop's own wake-up can end the wait.
    EXPECT_EQ(thread.stop(), 0);
}

} // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <thread>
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

// Whether a port's status message went into its output ring.
bool sendStatus(BoardPortLink& link, int32_t temperature)
{
    StatusMessage message;
    message.set_temperature(temperature);
    return link.output().send(QxPbMessageType::Status, message);
}

// The bytes a board was sent, without what it was clocked for polls and reads.
Bytes sentData(const ScriptedBoards::Board& board)
{
    Bytes data;
    size_t at = 0;
    for (size_t i = 0; i < board.transfers.size(); ++i) {
        if (board.withData[i]) {
            data.insert(data.end(), board.received.begin() + static_cast<std::ptrdiff_t>(at),
                        board.received.begin() + static_cast<std::ptrdiff_t>(at + board.transfers[i]));
        }
        at += board.transfers[i];
    }
    return data;
}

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

// The timer service's thread is held (here it never runs), as when the crosspoint's one-second
// save waits out a switch's delay: the running link still polls its ports, one period late at
// most. Before, no board was polled until the service ticked again.
TEST_F(LinkThread, AHeldTimerServiceLeavesNoPortUnpolledMendsBoardsUnheardDuringASwitchDelay)
{
    TimerService held;
    Thread ticked{&boards, &boards, &held, &log};
    BoardPortLink port{29, &log};
    port.init(&ticked);
    ASSERT_EQ(ticked.start(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(ticked.stop(), 0);
    // Every 200 ms: four or five polls.
    EXPECT_GE(boards.boards[29].transfers.size(), 3u);
}

// Senders that outrun the bus: frames committed while a port's exchange runs queue it again,
// once, and go out with that exchange or the next. Before, each frame queued its port anew.
TEST_F(LinkThread, FramesCommittedDuringAnExchangeQueueEachPortOnceAndAllGoOutMendsAnEndlessQueue)
{
    BoardPortLink other(29, &log);
    other.init(&thread);
    Bytes expected = statusFrame(-1);
    Bytes expectedOther;
    std::vector<size_t> queued; // the queue's length after each of the senders' frames
    boards.afterTransfer = [&](uint32_t sentTo) {
        if (sentTo != channel || !queued.empty()) {
            return;
        }
        for (int32_t i = 0; i < 40; ++i) {
            ASSERT_TRUE(sendStatus(link, i));
            queued.push_back(thread.queuedRequests());
            const Bytes frame = statusFrame(i);
            expected.insert(expected.end(), frame.begin(), frame.end());
            ASSERT_TRUE(sendStatus(other, 1000 + i));
            queued.push_back(thread.queuedRequests());
            const Bytes otherFrame = statusFrame(1000 + i);
            expectedOther.insert(expectedOther.end(), otherFrame.begin(), otherFrame.end());
        }
    };
    ASSERT_TRUE(sendStatus(link, -1));
    ASSERT_EQ(thread.queuedRequests(), 1u);
    thread.serve(Thread::transmitBit);

    ASSERT_EQ(queued.size(), 80u);
    EXPECT_EQ(queued.front(), 1u) << "a port in its exchange is queued again at once";
    EXPECT_EQ(*std::max_element(queued.begin(), queued.end()), 2u) << "once per port";
    EXPECT_EQ(thread.queuedRequests(), 0u);
    EXPECT_EQ(sentData(board()), expected) << "its exchange sent all its ring held";
    EXPECT_EQ(sentData(boards.boards[29]), expectedOther);
    const auto polls = [](const ScriptedBoards::Board& board) {
        return std::count(board.withData.begin(), board.withData.end(), false);
    };
    EXPECT_LE(polls(board()), 1) << "no exchange per frame";
    EXPECT_EQ(polls(boards.boards[29]), 0);
}

// A stop while senders keep the queue busy ends the loop between two exchanges; what is left
// waits in the rings and goes out once the thread runs again. Before, the loop looked at its
// running flag only with the queue empty, and an exchange went on for as long as a sender kept
// its ring filled: the stop waited as long as the senders went on.
TEST_F(LinkThread, StopWhileSendersOutrunTheBusEndsBetweenExchangesMendsAHangingStop)
{
    BoardPortLink other(29, &log);
    other.init(&thread);
    boards.busTime = std::chrono::microseconds(100);
    ASSERT_EQ(thread.start(), 0);
    constexpr int32_t cap = 20000;
    std::atomic<bool> stopped{false};
    std::atomic<int32_t> frames{0};
    Bytes expected;
    Bytes expectedOther;
    std::thread sender([&] {
        while (!stopped && frames < cap) {
            const int32_t n = frames;
            if (sendStatus(link, n)) {
                const Bytes frame = statusFrame(n);
                expected.insert(expected.end(), frame.begin(), frame.end());
                ++frames;
            }
            if (sendStatus(other, n)) {
                const Bytes frame = statusFrame(n);
                expectedOther.insert(expectedOther.end(), frame.begin(), frame.end());
            }
            std::this_thread::yield();
        }
    });
    const auto started = std::chrono::steady_clock::now();
    while (frames < 200 && std::chrono::steady_clock::now() < started + std::chrono::seconds(10)) {
        std::this_thread::yield();
    }
    EXPECT_GE(frames, 200) << "more than a ring's worth went out before the stop";
    EXPECT_EQ(thread.stop(), 0);
    stopped = true;
    sender.join();
    EXPECT_LT(frames, cap) << "the stop did not wait for the senders to end";
    EXPECT_LE(thread.queuedRequests(), 2u);

    ASSERT_EQ(thread.start(), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((!link.getOutputBuffer()->isEmpty() || !other.getOutputBuffer()->isEmpty()) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(thread.stop(), 0);
    EXPECT_EQ(sentData(board()), expected) << "every committed frame went out";
    EXPECT_EQ(sentData(boards.boards[29]), expectedOther);
}

} // namespace

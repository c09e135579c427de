// A debug client's read of a port card's registers waits some 0.1 s for the board's answer. While
// a batch of such reads runs, the daemon still takes, reads and answers its other clients, and a
// stop does not wait for the reads left, nor for a silent board's answer to the read in flight.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "ClientTraffic.hpp"
#include "Loopback.hpp"
#include "Sanitizers.hpp"
#include "SimControlClient.hpp"
#include "SimDaemon.hpp"
#include "WireBytes.hpp"

namespace {

constexpr int kReads = 100;
// One read, a board's answer long, is all another client may wait for; ThreadSanitizer slows
// every step several times over.
#ifdef ZR2S_TSAN
constexpr long long kAnsweredWithinMs = 3000;
constexpr long long kStoppedWithinMs = 15000;
constexpr long long kStoppedBesideASilentBoardWithinMs = 5000;
#else
constexpr long long kAnsweredWithinMs = 1000;
constexpr long long kStoppedWithinMs = 5000;
constexpr long long kStoppedBesideASilentBoardWithinMs = 1000;
#endif
// Bounds past which the test gives up rather than hang (before, the batch's answers took 10 s
// and the stop over three minutes).
constexpr int kBatchBoundMs = 60000;
constexpr int kStopBoundMs = 30000;

// The i-th read of a batch: one register of the first input port card. On the simulated board
// each register holds its own number, so every answer tells which read it is.
std::string portCardRead(int i)
{
    return "{!RD(2,0,0," + std::to_string(i) + ",1)}";
}

std::string portCardReads()
{
    std::string reads;
    for (int i = 0; i < kReads; ++i) {
        reads += portCardRead(i);
    }
    return reads;
}

std::string portCardAnswers()
{
    std::string answers;
    char answer[16];
    for (int i = 0; i < kReads; ++i) {
        std::snprintf(answer, sizeof answer, "(RD=%02X)", i);
        answers += answer;
    }
    return answers;
}

class PortCardReadsSystemTest : public DaemonClientsTest {};

// A debug client sends 100 port-card reads in one write. A QX3 client already connected and one
// that connects meanwhile each get their answer within a second, and the debug client gets all
// 100 answers in order. The daemon, told to stop during a second batch, ends within 5 s. Before,
// the reads were all answered in one pass of the thread that reads every client: the other
// clients waited 10 s for it, and the stop waited out a board's time-out for each read left.
TEST_F(PortCardReadsSystemTest,
       ABatchOfPortCardReadsHoldsNoOtherClientNorTheStopMendsClientsFrozenByDebugReads)
{
    ASSERT_NO_FATAL_FAILURE(startDaemon());
    const int debug = connectLoopback(kDebugPort);
    ASSERT_GE(debug, 0);
    ASSERT_EQ(askOver(debug, "{PING}", "(PONG!)"), "(PONG!)");
    const int connected = connectLoopback(kQx3Port);
    ASSERT_GE(connected, 0);
    ASSERT_EQ(askOver(connected, kPortQuery, "\r\n"), kPortAnswer);

    const std::string expected = portCardAnswers();
    const Clock::time_point batchSent = Clock::now();
    ASSERT_TRUE(writeBytes(debug, portCardReads()));
    std::string answers;
    long long firstAnswerMs = -1;
    long long allAnswersMs = -1;
    std::thread debugReader([&] {
        readUntil(debug, answers, ")", kBatchBoundMs);
        firstAnswerMs = millisecondsSince(batchSent);
        readUntil(debug, answers, expected.substr(expected.size() - 8), kBatchBoundMs);
        allAnswersMs = millisecondsSince(batchSent);
    });

    // Well inside the batch, which takes some 10 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int newcomer = connectLoopback(kQx3Port);
    const Clock::time_point asked = Clock::now();
    const bool sent = writeBytes(connected, kPortQuery) && newcomer >= 0 && writeBytes(newcomer, kPortQuery);
    const std::string connectedAnswer = readUntil(connected, "\r\n", kBatchBoundMs);
    const long long connectedMs = millisecondsSince(asked);
    const std::string newcomerAnswer = newcomer >= 0 ? readUntil(newcomer, "\r\n", kBatchBoundMs) : "";
    const long long newcomerMs = millisecondsSince(asked);
    debugReader.join();
    std::printf("%d port-card reads in one write: the first answer after %lld ms, all %d after %lld ms; a "
                "QX3 GET sent 300 ms in answered after %lld ms, a new QX3 client's after %lld ms\n",
                kReads, firstAnswerMs, occurrences(answers, "(RD="), allAnswersMs, connectedMs, newcomerMs);
    ASSERT_TRUE(sent);
    EXPECT_EQ(connectedAnswer, kPortAnswer);
    EXPECT_EQ(newcomerAnswer, kPortAnswer);
    EXPECT_LT(connectedMs, kAnsweredWithinMs) << "the connected client waited for the debug reads";
    EXPECT_LT(newcomerMs, kAnsweredWithinMs) << "the new client waited for the debug reads";
    EXPECT_EQ(answers, expected);

    // A second batch, and the stop while it runs.
    ASSERT_TRUE(writeBytes(debug, portCardReads()));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(daemon_.press('q'));
    const Clock::time_point pressed = Clock::now();
    const int status = daemon_.waitExit(kStopBoundMs);
    const long long stoppedMs = millisecondsSince(pressed);
    std::printf("q during a second batch: the daemon %s after %lld ms\n", status < 0 ? "still ran" : "ended",
                stoppedMs);
    EXPECT_EQ(status, 0) << "the stop waited for the debug reads";
    EXPECT_LT(stoppedMs, kStoppedWithinMs);
    if (newcomer >= 0) {
        close(newcomer);
    }
    close(connected);
    close(debug);
}

// On row 17 the first input port's board stays silent, so each read of its card waits for the
// board's time-out, 2 s. The daemon, told to stop 0.3 s into a batch of such reads, ends within a
// second. Before, the read in flight held the stop for the rest of its time-out: 1.1-2.1 s.
TEST_F(PortCardReadsSystemTest, AStopDuringAReadOfASilentBoardEndsWithinASecondMendsStopWaitingOutABoard)
{
    // The run loop reads the keys: the thread table it prints marks the end of the start.
    ASSERT_TRUE(daemon_.start({{"ZR2S_SIM_FRAME", "17"}}) &&
                daemon_.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!") &&
                daemon_.press('t') && daemon_.waitFor("ClientHandler"))
        << daemon_.output;
    ASSERT_EQ(simControl(root_.path(), "board in 0 0 debug silent"), "OK");
    const int debug = connectLoopback(kDebugPort);
    ASSERT_GE(debug, 0);
    ASSERT_EQ(askOver(debug, "{PING}", "(PONG!)"), "(PONG!)");

    ASSERT_TRUE(writeBytes(debug, repeated("{!RD(2,0,0,100,1)}", 20)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(daemon_.press('q'));
    const Clock::time_point pressed = Clock::now();
    const int status = daemon_.waitExit(kStopBoundMs);
    const long long stoppedMs = millisecondsSince(pressed);
    std::printf("q 0.3 s into reads of a silent board: the daemon %s after %lld ms\n",
                status < 0 ? "still ran" : "ended", stoppedMs);
    EXPECT_EQ(status, 0);
    EXPECT_LT(stoppedMs, kStoppedBesideASilentBoardWithinMs) << "the stop waited for the silent board";
    close(debug);
}

} // namespace

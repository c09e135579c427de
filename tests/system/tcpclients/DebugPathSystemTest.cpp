// The debug port is the engineer's way into a device whose control path is stuck: its commands
// are answered whatever QX3, QX2 and the SIS-compatible protocol are doing (a key generation, a
// switch delay, a queue of requests waiting for their worker), and a debug client that has gone
// frees the port's one place within one board time-out, however it closed.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ClientTraffic.hpp"
#include "Loopback.hpp"
#include "Sanitizers.hpp"
#include "SimControlClient.hpp"
#include "SimDaemon.hpp"
#include "WireBytes.hpp"

namespace {

constexpr uint16_t kQx2Port = 10001;
// What the debug client asks and must get, exactly and in this order.
constexpr char kDebugRequests[] = "{PING}{!FW}{PING}";
constexpr char kDebugAnswers[] = "(PONG!)(!DBG_1.0)(PONG!)";
// A debug command touches nothing the others hold: the time of a round trip on a busy machine.
// Before, it waited for the other protocols' requests ahead of it: 0.6-4 s.
// A read of a silent or late board ends within its time-out (2 s), whatever came before it, and
// answers NACK; the one in flight when the client closes ends at most 2 s after the close, and
// nothing more runs for the gone client. Before, 2.4-3.9 s.
#ifdef ZR2S_TSAN
constexpr long long kDebugAnsweredWithinMs = 1000;
#else
constexpr long long kDebugAnsweredWithinMs = 100;
#endif
// The board's time-out drives this wait, not the build: ThreadSanitizer's is as quick to free
// the port.
constexpr long long kPortFreeAfterCloseWithinMs = 2200;
constexpr int kAnswerBoundMs = 30000;

class DebugPathSystemTest : public DaemonClientsTest {
protected:
    // Sends the debug requests at once and reads their answers: the time to all of them, or -1.
    long long debugRoundTrip(int debug, std::string& answers)
    {
        answers.clear();
        const Clock::time_point sent = Clock::now();
        if (!writeBytes(debug, kDebugRequests) || !readUntil(debug, answers, kDebugAnswers, kAnswerBoundMs)) {
            return -1;
        }
        return millisecondsSince(sent);
    }
};

// One QX3 client generates a 4096-bit device key, a second QX3 client's GET waits behind it for
// the QX3 worker, and a debug client asks meanwhile; then two QX2 clients switch, one switch each
// 20 ms, each switch waiting out the switch delay on the QX2 worker, and the debug client asks
// 1 s in. Each time the debug answers come within 0.1 s, exact and in order. Before, the debug
// commands stood in the coordinator's one queue behind the waiting GET and the switches: 0.6-4 s
// behind the key generation, 3 s behind the switches.
TEST_F(DebugPathSystemTest, ADebugClientIsAnsweredBesideBusyProtocolsMendsDebugBehindOtherProtocols)
{
    ASSERT_NO_FATAL_FAILURE(startDaemon());
    const int debug = connectLoopback(kDebugPort);
    ASSERT_GE(debug, 0);
    std::string answers;
    ASSERT_GE(debugRoundTrip(debug, answers), 0) << answers;

    // A key generation on the QX3 worker, and a request waiting behind it at the queue's head.
    const int generating = connectLoopback(kQx3Port);
    const int waiting = connectLoopback(kQx3Port);
    ASSERT_GE(generating, 0);
    ASSERT_GE(waiting, 0);
    ASSERT_TRUE(writeBytes(generating, "CALL /MANAGEMENT/NETWORK/SECURITY:regeneratePrivateKey(4096)\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const Clock::time_point getSent = Clock::now();
    ASSERT_TRUE(writeBytes(waiting, kPortQuery));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const long long besideKeyMs = debugRoundTrip(debug, answers);
    EXPECT_EQ(answers, kDebugAnswers);
    const std::string generated = readUntil(generating, "\r\n", 60000);
    const std::string got = readUntil(waiting, "\r\n", 60000);
    const long long getMs = millisecondsSince(getSent);
    EXPECT_EQ(generated, "mO /MANAGEMENT/NETWORK/SECURITY:regeneratePrivateKey=\r\n");
    EXPECT_EQ(got, kPortAnswer);

    // Two QX2 clients switching, their switches interleaved.
    const int first = connectLoopback(kQx2Port);
    const int second = connectLoopback(kQx2Port);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    constexpr int kSwitches = 10;
    std::atomic<int> switchesAnswered{0};
    // A switch answers "(O01 I03)"; the crosspoint's notifications, "(ALL ...)", come between.
    auto reader = [&switchesAnswered](int fd) {
        setReceiveTimeout(fd, 1);
        std::string received;
        int counted = 0;
        const Clock::time_point start = Clock::now();
        while (counted < kSwitches && millisecondsSince(start) < kAnswerBoundMs) {
            char chunk[512];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n == 0) {
                break;
            }
            if (n > 0) {
                received.append(chunk, static_cast<size_t>(n));
                const int now = occurrences(received, "(O0");
                switchesAnswered += now - counted;
                counted = now;
            }
        }
    };
    std::thread firstReader(reader, first);
    std::thread secondReader(reader, second);
    const Clock::time_point switching = Clock::now();
    std::thread switcher([&] {
        for (int i = 0; i < kSwitches; ++i) {
            const std::string source = std::to_string(1 + i % 8);
            (void)writeBytes(first, "{" + source + "@1}");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            (void)writeBytes(second, "{" + source + "@2}");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(1) - (Clock::now() - switching));
    const int answeredBefore = switchesAnswered.load();
    const long long besideSwitchesMs = debugRoundTrip(debug, answers);
    EXPECT_EQ(answers, kDebugAnswers);
    switcher.join();
    firstReader.join();
    secondReader.join();
    const long long switchesMs = millisecondsSince(switching);

    std::printf("debug requests beside a key generation with a GET waiting: %lld ms (the GET %lld ms); "
                "beside two QX2 clients switching (%d of %d answered then, all after %lld ms): %lld ms\n",
                besideKeyMs, getMs, answeredBefore, 2 * kSwitches, switchesMs, besideSwitchesMs);
    EXPECT_EQ(switchesAnswered.load(), 2 * kSwitches);
    EXPECT_LT(answeredBefore, 2 * kSwitches) << "the switches were over before the debug client asked";
    ASSERT_GE(besideKeyMs, 0);
    ASSERT_GE(besideSwitchesMs, 0);
    EXPECT_LT(besideKeyMs, kDebugAnsweredWithinMs) << "the debug client waited for the key generation";
    EXPECT_LT(besideSwitchesMs, kDebugAnsweredWithinMs) << "the debug client waited for the switches";
    ::close(first);
    ::close(second);
    ::close(generating);
    ::close(waiting);
    ::close(debug);
}

// Connects debug clients one after another until one is answered: the time that took, or -1.
long long untilTheDebugPortServes(Clock::time_point since, int boundMs)
{
    const int fd = connectAnswered(kDebugPort, "{PING}", "(PONG!)", boundMs, 300);
    if (fd < 0) {
        return -1;
    }
    const long long ms = millisecondsSince(since);
    ::close(fd);
    return ms;
}

// Closes a debug client, by reset or with a FIN, and times until the next one is served (-1: not
// within 15 s).
long long closeAndTimeTheNextClient(int debug, bool reset)
{
    if (reset) {
        const linger abort{1, 0};
        if (setsockopt(debug, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort)) != 0) {
            ::close(debug);
            return -1;
        }
    }
    if (::close(debug) != 0) {
        return -1;
    }
    return untilTheDebugPortServes(Clock::now(), 15000);
}

// On row 17 the first input port's board is silent. A debug client sends 100 reads of its card
// and closes its connection whole (FIN, nothing unread) 0.5 s in, so the first answer written to
// it brings back a reset. The next client is served within 2.2 s of the close: the read in flight
// ends 1.5 s after it, and nothing more runs for the gone peer. Before, the FIN read as a
// half-close, the next read went out with the first answer, and the port stayed taken for a
// second board time-out: 3.5 s. A client that resets instead, on the same card, is let go as
// soon, though its first read now waits for the answer to the gone client's timed-out one
// (before, 3.4 s).
TEST_F(
    DebugPathSystemTest,
    ADebugClientClosedWithFinFreesThePortWithinOneBoardTimeOutMendsReadsRunForAGonePeerAndReadPastOneTimeOut)
{
    ASSERT_NO_FATAL_FAILURE(startDaemon(nullptr, {{"ZR2S_SIM_FRAME", "17"}}));
    ASSERT_EQ(simControl(root_.path(), "board in 0 0 debug silent"), "OK");
    long long afterFinMs = -1;
    long long afterResetMs = -1;
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "FIN");
        // The client that found the port free may still hold its place a moment.
        const int debug = connectAnswered(kDebugPort, "{PING}", "(PONG!)", 15000);
        ASSERT_GE(debug, 0);
        ASSERT_TRUE(writeBytes(debug, repeated("{!RD(2,0,0,100,1)}", 100)));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        (reset ? afterResetMs : afterFinMs) = closeAndTimeTheNextClient(debug, reset);
    }
    std::printf("a debug client with 100 reads of a silent board in flight closed: the next client "
                "served %lld ms after its FIN, %lld ms after its reset\n",
                afterFinMs, afterResetMs);
    ASSERT_GE(afterFinMs, 0) << "the port was not free 15 s after the FIN";
    ASSERT_GE(afterResetMs, 0) << "the port was not free 15 s after the reset";
    EXPECT_LT(afterFinMs, kPortFreeAfterCloseWithinMs) << "a read ran for the gone peer";
    EXPECT_LT(afterResetMs, kPortFreeAfterCloseWithinMs);
}

// On row 17, the first input port's board is silent and the second one's answers each request
// 2.5 s late, past the card's time-out (2 s). On each card in turn, a debug client sends 100 reads
// and closes, by FIN and then by reset, 0.1 s after its first read has failed: its second read then
// waits for the answer to the first. The next client is served within 2.2 s of the close, each
// time. Before, the waiting read took up to two time-outs for the earlier answer and then its own
// time-out: served 3.9 s after the close on the silent board, 2.5 s on the late one. Then the late
// board answers in time again: its reads are exact from the second on, and none gives another
// register's value.
TEST_F(
    DebugPathSystemTest,
    AClientLeavingWhileItsReadWaitsBehindATimedOutOneFreesThePortWithinOneBoardTimeOutMendsReadPastOneTimeOut)
{
    ASSERT_NO_FATAL_FAILURE(startDaemon(nullptr, {{"ZR2S_SIM_FRAME", "17"}}));
    ASSERT_EQ(simControl(root_.path(), "board in 0 0 debug silent"), "OK");
    ASSERT_EQ(simControl(root_.path(), "board in 0 1 debug late"), "OK");
    struct Board {
        const char* name;
        const char* card;
    };
    std::string served;
    for (const Board& board : {Board{"silent", "2"}, Board{"late", "3"}}) {
        for (const bool reset : {false, true}) {
            const std::string what = std::string(board.name) + (reset ? ", reset" : ", FIN");
            SCOPED_TRACE(what);
            const int debug = connectAnswered(kDebugPort, "{PING}", "(PONG!)", 15000);
            ASSERT_GE(debug, 0);
            ASSERT_TRUE(writeBytes(debug, repeated(std::string("{!RD(") + board.card + ",0,0,100,1)}", 100)));
            std::string answer;
            ASSERT_TRUE(readUntil(debug, answer, "(RD=NACK)", kAnswerBoundMs)) << answer;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const long long ms = closeAndTimeTheNextClient(debug, reset);
            served += (served.empty() ? "" : ", ") + what + " " + std::to_string(ms) + " ms";
            ASSERT_GE(ms, 0) << "the port was not free 15 s after the close";
            EXPECT_LT(ms, kPortFreeAfterCloseWithinMs) << "the waiting read ran past one time-out";
        }
    }

    ASSERT_EQ(simControl(root_.path(), "board in 0 1 debug normal"), "OK");
    const int debug = connectAnswered(kDebugPort, "{PING}", "(PONG!)", 15000);
    ASSERT_GE(debug, 0);
    std::string reads;
    for (int reg = 0x51; reg <= 0x53; ++reg) {
        std::string answer;
        ASSERT_TRUE(writeBytes(debug, "{!RD(3,0,0," + std::to_string(reg) + ",1)}") &&
                    readUntil(debug, answer, ")", kAnswerBoundMs))
            << answer;
        char exact[16];
        std::snprintf(exact, sizeof exact, "(RD=%02X)", reg);
        if (reg != 0x51 || answer != "(RD=NACK)") {
            EXPECT_EQ(answer, exact) << "back in time";
        }
        reads += answer;
    }
    ::close(debug);
    std::printf(
        "the next client served after a close 0.1 s into a read that waits behind a timed-out one: %s; "
        "the late board back in time read %s\n",
        served.c_str(), reads.c_str());
}

} // namespace

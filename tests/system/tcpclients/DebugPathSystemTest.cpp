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
// A silent board's read waits its time-out (2 s) and answers NACK; the first one, in flight when
// the client closes 0.5 s in, ends 1.5 s after the close; before, 3.5 s.
#ifdef ZR2S_TSAN
constexpr long long kDebugAnsweredWithinMs = 1000;
constexpr long long kPortFreeAfterCloseWithinMs = 3000;
#else
constexpr long long kDebugAnsweredWithinMs = 100;
constexpr long long kPortFreeAfterCloseWithinMs = 2200;
#endif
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
    while (millisecondsSince(since) < boundMs) {
        const int fd = connectLoopback(kDebugPort);
        if (fd >= 0) {
            std::string answer;
            const bool served = writeBytes(fd, "{PING}") && readUntil(fd, answer, "(PONG!)", 300);
            ::close(fd);
            if (served) {
                return millisecondsSince(since);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

// On row 17 the first input ports' boards are silent. A debug client sends 100 reads of a card
// and closes its connection whole (FIN, nothing unread) 0.5 s in, so the first answer written to
// it brings back a reset. The next client is served within 2.2 s of the close: the read in flight
// ends 1.5 s after it, and nothing more runs for the gone peer. Before, the FIN read as a
// half-close, the next read went out with the first answer, and the port stayed taken for a
// second board time-out: 3.5 s. A client that resets instead is let go as soon.
TEST_F(DebugPathSystemTest,
       ADebugClientClosedWithFinFreesThePortWithinOneBoardTimeOutMendsReadsRunForAGonePeer)
{
    ASSERT_NO_FATAL_FAILURE(startDaemon(nullptr, {{"ZR2S_SIM_FRAME", "17"}}));
    // A port of its own each: a card waits out the horizon of a read that timed out before it
    // asks its board again.
    ASSERT_EQ(simControl(root_.path(), "board in 0 0 debug silent"), "OK");
    ASSERT_EQ(simControl(root_.path(), "board in 0 1 debug silent"), "OK");
    long long afterFinMs = -1;
    long long afterResetMs = -1;
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "FIN");
        const int debug = connectLoopback(kDebugPort);
        ASSERT_GE(debug, 0);
        std::string answer;
        ASSERT_TRUE(writeBytes(debug, "{PING}") && readUntil(debug, answer, "(PONG!)", kAnswerBoundMs));
        const std::string card = reset ? "3" : "2";
        ASSERT_TRUE(writeBytes(debug, repeated("{!RD(" + card + ",0,0,100,1)}", 100)));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (reset) {
            const linger abort{1, 0};
            ASSERT_EQ(setsockopt(debug, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort)), 0);
        }
        ASSERT_EQ(::close(debug), 0);
        const Clock::time_point closed = Clock::now();
        (reset ? afterResetMs : afterFinMs) = untilTheDebugPortServes(closed, 15000);
    }
    std::printf("a debug client with 100 reads of a silent board in flight closed: the next client "
                "served %lld ms after its FIN, %lld ms after its reset\n",
                afterFinMs, afterResetMs);
    ASSERT_GE(afterFinMs, 0) << "the port was not free 15 s after the FIN";
    ASSERT_GE(afterResetMs, 0) << "the port was not free 15 s after the reset";
    EXPECT_LT(afterFinMs, kPortFreeAfterCloseWithinMs) << "a read ran for the gone peer";
    EXPECT_LT(afterResetMs, kPortFreeAfterCloseWithinMs);
}

} // namespace

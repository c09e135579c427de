// Every answer a QX3 client asked for reaches it: a script that sends its requests and shuts
// its sending side, a WebSocket client that closes, a control system that reads over a slow
// link. Only output a client did not ask for, piling up unread, still ends a connection.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "Eventually.hpp"
#include "Loopback.hpp"
#include "SimDaemon.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"
#include "WireBytes.hpp"

namespace {

// The daemon's fixed ports and the send buffers set below concern no other program.
[[maybe_unused]] const bool ownNetwork = TestMain::useNetworkNamespace();

using Clock = std::chrono::steady_clock;

constexpr uint16_t kQx3Port = 6107;
// Some 3.7 KB of answer each, on every frame.
constexpr char kUidListing[] = "GETALL /MANAGEMENT/UID";
// Some 740 bytes of answer each on the default frame.
constexpr char kVideoStatus[] = "GET /MEDIA/XP/VIDEO.*";
// The send buffers of a unit with little memory: the kernel holds at most 64 KiB a connection.
constexpr char kSmallSendBuffers[] = "4096 16384 65536";

// count requests, each signed with its number, so that every answer is told apart.
std::string signedRequests(const char* request, int count)
{
    std::string lines;
    char signature[8];
    for (int i = 0; i < count; ++i) {
        std::snprintf(signature, sizeof signature, "%04x#", i % 0x10000);
        lines += signature;
        lines += request;
        lines += '\n';
    }
    return lines;
}

// Signed answers end with a line of their own.
int answersIn(const std::string& received)
{
    int answers = 0;
    for (size_t at = received.find("\n}\r\n"); at != std::string::npos;
         at = received.find("\n}\r\n", at + 1)) {
        ++answers;
    }
    return answers;
}

void setReceiveTimeout(int fd, int seconds)
{
    const timeval timeout{seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

// Reads until the end of the stream, at most chunk bytes every pause: what arrived, and
// whether the stream ended cleanly (not by a reset or a time-out).
struct Received {
    std::string bytes;
    bool cleanEnd = false;
};
Received readToTheEnd(int fd, size_t chunk, std::chrono::microseconds pause)
{
    Received received;
    std::string buffer(chunk, '\0');
    for (;;) {
        const ssize_t n = recv(fd, buffer.data(), chunk, 0);
        if (n <= 0) {
            received.cleanEnd = n == 0;
            return received;
        }
        received.bytes.append(buffer.data(), static_cast<size_t>(n));
        if (pause.count() > 0) {
            std::this_thread::sleep_for(pause);
        }
    }
}

// Reads count answers at about bytesPerSecond; what arrived.
std::string readAnswersPaced(int fd, int count, size_t bytesPerSecond)
{
    constexpr size_t kChunk = 4096;
    const auto pause = std::chrono::microseconds(1000000 * kChunk / bytesPerSecond);
    std::string received;
    std::string buffer(kChunk, '\0');
    Clock::time_point next = Clock::now();
    while (answersIn(received) < count) {
        const ssize_t n = recv(fd, buffer.data(), kChunk, 0);
        if (n <= 0) {
            break;
        }
        received.append(buffer.data(), static_cast<size_t>(n));
        next += pause;
        std::this_thread::sleep_until(next);
    }
    return received;
}

bool setSendBuffers(const char* sizes)
{
    std::ofstream sysctl("/proc/sys/net/ipv4/tcp_wmem");
    sysctl << sizes << '\n';
    sysctl.close();
    return !sysctl.fail();
}

class OwedAnswersSystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
    }

    // Starts the daemon on the default frame; its connections get these send buffers.
    void startDaemon(const char* sendBuffers = nullptr)
    {
        if (sendBuffers != nullptr && !setSendBuffers(sendBuffers)) {
            GTEST_SKIP() << "the namespace's send buffers cannot be set";
        }
        ASSERT_TRUE(daemon_.start());
        ASSERT_TRUE(daemon_.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!"))
            << daemon_.output;
    }

    int linesLogged(const std::string& part)
    {
        const std::string log = readWholeFile(root_.hostPath("/var/log/messages"));
        int lines = 0;
        for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) {
            ++lines;
        }
        return lines;
    }

    TempRoot root_;
    SimDaemon daemon_{ZR2S_CORE_SIM};
};

// A script sends its requests, shuts its sending side and reads from 2 s later: every answer
// comes, then a clean end. Before, the answers still waiting in the daemon when the last one
// was handed over went with the connection (some 150 of 1,300 lost, silently).
TEST_F(OwedAnswersSystemTest, AHalfClosingScriptGetsEveryAnswerMendsLostAnswers)
{
    startDaemon();
    const int fd = connectLoopback(kQx3Port);
    ASSERT_GE(fd, 0);
    setReceiveTimeout(fd, 30);
    ASSERT_TRUE(writeBytes(fd, signedRequests(kUidListing, 1300)));
    ASSERT_EQ(shutdown(fd, SHUT_WR), 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const Received received = readToTheEnd(fd, 65536, std::chrono::microseconds(0));
    close(fd);
    EXPECT_EQ(answersIn(received.bytes), 1300);
    EXPECT_TRUE(received.cleanEnd);
}

// The same over WebSocket, ended with a close frame: every answer, then the close reply.
TEST_F(OwedAnswersSystemTest, AClosingWebSocketClientGetsEveryAnswerAndTheCloseReplyLastMendsLostAnswers)
{
    startDaemon();
    const int fd = connectLoopback(kQx3Port);
    ASSERT_GE(fd, 0);
    setReceiveTimeout(fd, 30);
    const std::string upgrade =
        "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    ASSERT_TRUE(writeBytes(fd, upgrade));
    ASSERT_NE(readUntil(fd, "\r\n\r\n", 5000).find("101 Switching Protocols"), std::string::npos);
    ASSERT_TRUE(writeBytes(fd, clientFrame(signedRequests(kUidListing, 1300)) + clientFrame("", 0x8)));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    int answers = 0;
    ServerFrame frame = readServerFrame(fd, 30000);
    for (; frame.opcode == 1; frame = readServerFrame(fd, 30000)) {
        answers += answersIn(frame.payload);
    }
    EXPECT_EQ(answers, 1300);
    EXPECT_EQ(frame.opcode, 0x8) << "the close reply comes after every answer";
    EXPECT_TRUE(closedByPeerWithoutData(fd));
    close(fd);
}

// With the kernel holding at most 64 KiB for the connection, a script that half-closes and
// reads at some 800 KB/s gets all its answers (before, 127-571 of 800).
TEST_F(OwedAnswersSystemTest, AHalfClosingScriptOnSmallSendBuffersGetsEveryAnswerMendsLostAnswers)
{
    startDaemon(kSmallSendBuffers);
    const int fd = connectLoopback(kQx3Port);
    ASSERT_GE(fd, 0);
    setReceiveTimeout(fd, 30);
    ASSERT_TRUE(writeBytes(fd, signedRequests(kVideoStatus, 800)));
    ASSERT_EQ(shutdown(fd, SHUT_WR), 0);
    const Received received = readToTheEnd(fd, 4096, std::chrono::microseconds(5000));
    close(fd);
    EXPECT_EQ(answersIn(received.bytes), 800);
    EXPECT_TRUE(received.cleanEnd);
}

// A control system reads the answers to 2,000 listings (7.4 MB) over a 1 MB/s link while the
// kernel holds at most 64 KiB: it is slowed down to its pace and gets every answer (before,
// it was cut off after 28 as one that does not read). A subscriber that never reads is still
// ended, and the reader is served on.
TEST_F(OwedAnswersSystemTest,
       ASlowReaderGetsEveryAnswerAndASilentSubscriberIsStillCutOffMendsCuttingOffAReader)
{
    startDaemon(kSmallSendBuffers);
    ASSERT_EQ(askQx3("SET /MEDIA/XP/DEBUGSETTINGS.XpSwitchDelayMs=0"),
              "pw /MEDIA/XP/DEBUGSETTINGS.XpSwitchDelayMs=0\r\n");

    // The subscriber opens the crosspoint and never reads; its window stays small.
    const int silent = connectLoopback(kQx3Port);
    ASSERT_GE(silent, 0);
    const int small = 4096;
    setsockopt(silent, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_TRUE(writeBytes(silent, "OPEN /MEDIA/XP/VIDEO\n"));
    std::thread switcher([&] {
        const int fd = connectLoopback(kQx3Port);
        setReceiveTimeout(fd, 10);
        const auto giveUp = Clock::now() + std::chrono::seconds(60);
        for (int i = 0; Clock::now() < giveUp && linesLogged("does not read its answers") == 0; ++i) {
            const std::string call = "CALL /MEDIA/XP/VIDEO:switch(I" + std::to_string(i % 8 + 1) + ":O" +
                                     std::to_string(i / 8 % 8 + 1) + ")\n";
            if (askOver(fd, call, "switch=").empty()) {
                break;
            }
        }
        close(fd);
    });

    const int reader = connectLoopback(kQx3Port);
    ASSERT_GE(reader, 0);
    setReceiveTimeout(reader, 30);
    const Clock::time_point start = Clock::now();
    std::thread sender([&] { writeBytes(reader, signedRequests(kUidListing, 2000)); });
    const std::string received = readAnswersPaced(reader, 2000, 1000000);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count() / 1000.0;
    sender.join();
    std::printf("2000 listings, %zu bytes read in %.1f s\n", received.size(), seconds);
    EXPECT_EQ(answersIn(received), 2000);
    EXPECT_EQ(answersIn(askOver(reader, "ffff#GETALL /MANAGEMENT/UID\n", "\n}\r\n")), 1)
        << "the reader is served on";

    switcher.join();
    EXPECT_TRUE(eventually([&] { return linesLogged("does not read its answers") == 1; }, 60000))
        << "the silent subscriber is ended";
    EXPECT_TRUE(closedByPeer(silent, 10000));
    close(silent);
    close(reader);
}

} // namespace

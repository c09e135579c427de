// Every answer a QX3 client asked for reaches it: a script that sends its requests and shuts
// its sending side, a WebSocket client that closes, a control system that reads over a slow
// link. Only output a client did not ask for, piling up unread, still ends a connection.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "ClientTraffic.hpp"
#include "Eventually.hpp"
#include "Loopback.hpp"
#include "SimDaemon.hpp"
#include "SystemTestText.hpp"
#include "WireBytes.hpp"

namespace {

// Some 740 bytes of answer each on the default frame.
constexpr char kVideoStatus[] = "GET /MEDIA/XP/VIDEO.*";
// Every factory EDID with its properties: some 75 kB of answer each.
constexpr char kFactoryEdids[] = "GET /EDID/F/*.*";

class OwedAnswersSystemTest : public DaemonClientsTest {};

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
    EXPECT_TRUE(eventuallyLogged([&] { return linesLogged("does not read its answers") == 1; }))
        << "the silent subscriber is ended";
    EXPECT_TRUE(closedByPeer(silent, 10000));
    close(silent);
    close(reader);
}

// A subscriber asks for 100 listings of every factory EDID (7.5 MB) and reads them at 1 MB/s
// while another client changes the node it opened every 100 ms: it gets every answer, and the
// notifications between them. Before, the first notification to find more than 1 MiB of its
// answers unsent cut it off as one that does not read.
TEST_F(OwedAnswersSystemTest, ASubscriberReadingLargeAnswersIsNotCutOffMendsCuttingOffAReadingSubscriber)
{
    startDaemon();
    const int reader = connectLoopback(kQx3Port);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(askOver(reader, "OPEN /MANAGEMENT/UID\n", "\r\n"), "o- /MANAGEMENT/UID\r\n");

    std::atomic<bool> done{false};
    std::thread labeller([&] {
        const int fd = connectLoopback(kQx3Port);
        for (int i = 0; fd >= 0 && !done.load(); ++i) {
            askOver(fd, "SET /MANAGEMENT/UID.DeviceLabel=Label" + std::to_string(i % 2) + "\n", "\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        close(fd);
    });
    // The first change is seen before the listings are asked for.
    const std::string first = readUntil(reader, "\r\n", 10000);
    const Clock::time_point start = Clock::now();
    std::string received;
    if (writeBytes(reader, signedRequests(kFactoryEdids, 100))) {
        received = readAnswersPaced(reader, 100, 1000000);
    }
    const auto seconds = static_cast<double>(millisecondsSince(start)) / 1000;
    done = true;
    labeller.join();
    std::printf("100 EDID listings, %zu bytes read in %.1f s, %d notifications among them\n", received.size(),
                seconds, occurrences(received, "CHG /MANAGEMENT/UID.DeviceLabel="));
    EXPECT_EQ(first.rfind("CHG /MANAGEMENT/UID.DeviceLabel=", 0), 0u) << first;
    EXPECT_EQ(answersIn(received), 100);
    EXPECT_GT(occurrences(received, "CHG /MANAGEMENT/UID.DeviceLabel="), 0)
        << "the changes came between the answers";
    EXPECT_EQ(linesLogged("does not read its answers"), 0);
    EXPECT_EQ(answersIn(askOver(reader, "ffff#GET /EDID/F/F1.Validity\n", kSignedAnswerEnd)), 1)
        << "the reader is served on";
    close(reader);
}

} // namespace

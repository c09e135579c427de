// The QX3 port keeps one place for the front panel, which connects over the loopback, beyond
// the places of clients from the network. A client that has gone while what it asked for still
// runs keeps a place of the network's until that is done, never the loopback's: a peer that
// connects and resets in a loop gets no more than the port's places.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ClientTraffic.hpp"
#include "Loopback.hpp"
#include "Sanitizers.hpp"
#include "SimDaemon.hpp"
#include "WireBytes.hpp"

namespace {

// A peer from the network: an address of the namespace's loopback outside 127.0.0.0/8.
constexpr char kRemote[] = "10.61.7.2";
constexpr int kRemotePlaces = 16;
// Every factory EDID with its properties: some 75 kB of answer each.
constexpr char kEdidListing[] = "GET /EDID/F/*.*";
// How long the peer connects and resets, and each connection's life.
constexpr long long kChurnMs = 9000;
constexpr auto kConnectionLife = std::chrono::milliseconds(10);
constexpr auto kConnectionRound = std::chrono::microseconds(10500);
// What the churn may cost the daemon: the port's places filled with gone clients and what they
// asked for (some 35 descriptors and 10 to 20 MB). ThreadSanitizer's shadow memory makes more
// of it.
constexpr int kChurnDescriptors = 150;
#ifdef ZR2S_TSAN
constexpr long kChurnKiB = 48 * 1024;
#else
constexpr long kChurnKiB = 24 * 1024;
#endif
// A loopback client waits at most behind what the gone clients asked for: up to 16 times 64
// listings, each some 12 times dearer under ThreadSanitizer (9.9 s on an idle machine).
#ifdef ZR2S_TSAN
constexpr int kLoopbackAnswerWithinMs = 60000;
#else
constexpr int kLoopbackAnswerWithinMs = 15000;
#endif

// A blocking socket from address to the daemon's port on the same address, its handshake done
// within timeoutMs, or -1: a port whose queue is full answers no handshake, and a blocking
// connect would try again for minutes.
int connectWithin(const char* address, uint16_t port, int timeoutMs)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    bool made = inet_pton(AF_INET, address, &peer.sin_addr) == 1 &&
                bind(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
    peer.sin_port = htons(port);
    if (made && connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        pollfd done{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        made = errno == EINPROGRESS && poll(&done, 1, timeoutMs) == 1 &&
               getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    if (!made || fcntl(fd, F_SETFL, 0) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void resetConnection(int fd)
{
    const linger abort{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(fd);
}

// How long a newcomer on the loopback waits for the answer to a GET, trying again while the
// port turns it away or ends its connection (counted in turnedAway); -1 when none came within
// kLoopbackAnswerWithinMs.
long long loopbackAnswerMs(int& turnedAway)
{
    const Clock::time_point start = Clock::now();
    for (long long left = kLoopbackAnswerWithinMs; left > 0;
         left = kLoopbackAnswerWithinMs - millisecondsSince(start)) {
        const int fd = connectWithin("127.0.0.1", kQx3Port, static_cast<int>(left));
        if (fd >= 0) {
            const bool sent = writeBytes(fd, kPortQuery);
            const long long answerLeft = std::max(1LL, kLoopbackAnswerWithinMs - millisecondsSince(start));
            const std::string answer = sent ? readUntil(fd, "\r\n", static_cast<int>(answerLeft)) : "";
            close(fd);
            if (answer == kPortAnswer) {
                return millisecondsSince(start);
            }
        }
        ++turnedAway;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

class LoopbackPlaceSystemTest : public DaemonClientsTest {
protected:
    void TearDown() override
    {
        for (const int fd : clients_) {
            close(fd);
        }
    }

    // A client kept until the end of the test; -1 when the connection failed.
    int keep(int fd)
    {
        if (fd >= 0) {
            clients_.push_back(fd);
        }
        return fd;
    }

    // Whether the server thread has, since the call, served the QX3 port: it serves its ports in
    // turn, the debug port last, so once a debug client's second ping is answered after the
    // first, a connection made before the call has been taken or turned away.
    bool serverCaughtUp()
    {
        if (debug_ < 0) {
            debug_ = keep(connectLoopback(kDebugPort));
        }
        return debug_ >= 0 && askOver(debug_, "{PING}", "(PONG!)") == "(PONG!)" &&
               askOver(debug_, "{PING}", "(PONG!)") == "(PONG!)";
    }

    // Whether the server ended the connection (it turned the client away).
    static bool ended(int fd)
    {
        pollfd ready{fd, POLLIN, 0};
        char byte = 0;
        return poll(&ready, 1, 100) > 0 && recv(fd, &byte, 1, MSG_PEEK) <= 0;
    }

    // A client from address that the server takes, trying again while it turns the client away
    // (it has yet to see that a client went); -1 when none is taken within 10 s.
    int takenFrom(const char* address)
    {
        for (const Clock::time_point start = Clock::now(); millisecondsSince(start) < 10000;) {
            const int fd = connectFromAlias(address, kQx3Port);
            if (fd >= 0 && serverCaughtUp() && !ended(fd)) {
                return keep(fd);
            }
            if (fd >= 0) {
                close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

    std::vector<int> clients_;
    int debug_ = -1;
};

// Fifteen clients from the network stay idle; the sixteenth sends switches, each held 3 s, and
// resets its connection while two run. Until they are done, it keeps its place: new clients from
// the network are turned away, while one from the loopback still gets in and is answered. Once
// they are done, a new client from the network takes the place (the one from the loopback has
// left). Before, the client that had gone
// still filled the port's list, so the newcomer from the network took the loopback's place and
// the front panel was turned away while the switches ran; then, for a while, a gone client
// counted against no place at all, so a peer could leave any number of them behind.
TEST_F(LoopbackPlaceSystemTest,
       AGoneClientWithSwitchesInFlightLeavesTheLoopbackPlaceMendsLoopbackPlaceTakenByARemoteClient)
{
    if (const std::string why = addLoopbackAlias(kRemote); !why.empty()) {
        GTEST_SKIP() << "cannot give the loopback an address outside 127.0.0.0/8: " << why;
    }
    ASSERT_NO_FATAL_FAILURE(startDaemon());
    ASSERT_EQ(askQx3("SET /MEDIA/XP/DEBUGSETTINGS.XpSwitchDelayMs=3000"),
              "pw /MEDIA/XP/DEBUGSETTINGS.XpSwitchDelayMs=3000\r\n");
    for (int i = 0; i < kRemotePlaces - 1; ++i) {
        const int fd = keep(connectFromAlias(kRemote, kQx3Port));
        ASSERT_GE(fd, 0) << i;
        ASSERT_EQ(askOver(fd, kPortQuery, "\r\n"), kPortAnswer) << i;
    }

    const int gone = connectFromAlias(kRemote, kQx3Port);
    ASSERT_GE(gone, 0);
    ASSERT_TRUE(writeBytes(gone, "CALL /MEDIA/XP/VIDEO:switch(I2:O1)\nCALL /MEDIA/XP/VIDEO:switch(I3:O1)\n"));
    ASSERT_TRUE(serverCaughtUp()) << "the switches are read";
    const linger abort{1, 0};
    setsockopt(gone, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(gone);
    const Clock::time_point reset = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // The switches run for some 6 s: from half a second to two seconds after the reset, every
    // newcomer from the network is turned away.
    int takenWhileSwitching = 0;
    for (int i = 0; i < 4; ++i) {
        const int fd = connectFromAlias(kRemote, kQx3Port);
        ASSERT_GE(fd, 0) << i;
        takenWhileSwitching += serverCaughtUp() && !ended(fd) ? 1 : 0;
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    const long long turnedAwayUntil = millisecondsSince(reset);

    const int local = connectLoopback(kQx3Port);
    ASSERT_GE(local, 0);
    ASSERT_TRUE(serverCaughtUp());
    const bool localEnded = ended(local);
    const bool localAsked = writeBytes(local, kPortQuery);
    const std::string localAnswer = localAsked ? readUntil(local, "\r\n", 30000) : "";
    const long long localAnswered = millisecondsSince(reset);
    // It leaves: a client from the loopback counts among the clients the network's places are
    // measured against.
    close(local);

    const int remote = takenFrom(kRemote);
    const long long remoteTaken = millisecondsSince(reset);
    const std::string remoteAnswer = remote >= 0 ? askOver(remote, kPortQuery, "\r\n") : "";
    std::printf(
        "after the reset: %d of 4 newcomers from the network taken until %lld ms; the loopback newcomer "
        "answered by %lld ms; a newcomer from the network %s by %lld ms\n",
        takenWhileSwitching, turnedAwayUntil, localAnswered, remote >= 0 ? "taken" : "not taken",
        remoteTaken);
    EXPECT_EQ(takenWhileSwitching, 0) << "a client from the network took the place of one whose switches ran";
    EXPECT_FALSE(localEnded) << "the loopback newcomer was turned away";
    EXPECT_EQ(localAnswer, kPortAnswer) << "the loopback newcomer was not answered";
    EXPECT_GE(remote, 0) << "the gone client's place stayed taken after its switches";
    EXPECT_EQ(remoteAnswer, kPortAnswer);
}

// One peer from the network connects, sends 64 listings of every factory EDID and resets its
// connection 10 ms later, 95 times a second for 9 s. The daemon's descriptors and memory stay
// near where they were, and a newcomer on the loopback is answered within 15 s (a minute under
// ThreadSanitizer) while the peer churns and after. Before, each gone client kept its
// descriptors until its listings were done and none counted against the places, so within 9 s
// the daemon held every descriptor it may open and some 100 MB more, and turned every newcomer
// away, the loopback's included.
TEST_F(LoopbackPlaceSystemTest,
       APeerThatConnectsAndResetsInALoopGetsNoMoreThanThePlacesMendsGoneClientsWithoutABound)
{
    if (const std::string why = addLoopbackAlias(kRemote); !why.empty()) {
        GTEST_SKIP() << "cannot give the loopback an address outside 127.0.0.0/8: " << why;
    }
    ASSERT_NO_FATAL_FAILURE(startDaemon());
    ASSERT_EQ(exchangeOnce(kQx3Port, kPortQuery, "\r\n"), kPortAnswer);
    const pid_t pid = daemon_.pid();
    // The baseline is the daemon's once it has made the listings for one client: their first
    // use fills caches that stay.
    const int warmUp = connectLoopback(kQx3Port);
    ASSERT_GE(warmUp, 0);
    ASSERT_TRUE(writeBytes(warmUp, signedRequests(kEdidListing, 64)));
    ASSERT_EQ(answersIn(readAnswersPaced(warmUp, 64, 1000000000)), 64);
    close(warmUp);
    const int descriptorsBefore = descriptorsOf(pid);
    const long residentBefore = residentKiBOf(pid);
    ASSERT_GT(descriptorsBefore, 0);
    ASSERT_GT(residentBefore, 0);

    std::atomic<bool> churning{true};
    std::atomic<int> connections{0};
    std::thread peer([&] {
        const std::string listings = repeated(std::string(kEdidListing) + "\n", 64);
        for (const Clock::time_point start = Clock::now(); millisecondsSince(start) < kChurnMs;) {
            const Clock::time_point round = Clock::now();
            if (const int fd = connectWithin(kRemote, kQx3Port, 100); fd >= 0) {
                ++connections;
                // A connection the port turned away may take none of it.
                writeText(fd, listings);
                std::this_thread::sleep_for(kConnectionLife);
                resetConnection(fd);
            }
            std::this_thread::sleep_until(round + kConnectionRound);
        }
        churning = false;
    });
    std::atomic<bool> watching{true};
    int descriptorsPeak = descriptorsBefore;
    long residentPeak = residentBefore;
    std::thread watcher([&] {
        while (watching) {
            descriptorsPeak = std::max(descriptorsPeak, descriptorsOf(pid));
            residentPeak = std::max(residentPeak, residentKiBOf(pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    std::vector<long long> during;
    int turnedAway = 0;
    while (churning) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        during.push_back(loopbackAnswerMs(turnedAway));
    }
    peer.join();
    const long long after = loopbackAnswerMs(turnedAway);
    watching = false;
    watcher.join();
    std::string duringText;
    for (const long long ms : during) {
        duringText += " " + std::to_string(ms);
    }
    std::printf("%d connections from the network in %lld ms: descriptors %d before, at most %d; RSS %ld KiB "
                "before, at most %ld KiB; loopback GETs answered after (ms, -1 none in time)%s during "
                "the churn, %lld after it; %d loopback connections turned away or unanswered\n",
                connections.load(), kChurnMs, descriptorsBefore, descriptorsPeak, residentBefore,
                residentPeak, duringText.c_str(), after, turnedAway);
    EXPECT_LT(descriptorsPeak - descriptorsBefore, kChurnDescriptors);
    EXPECT_LT(residentPeak - residentBefore, kChurnKiB);
    EXPECT_FALSE(during.empty());
    for (const long long ms : during) {
        EXPECT_GE(ms, 0) << "a loopback newcomer got no answer in time while the peer churned";
    }
    EXPECT_GE(after, 0) << "a loopback newcomer got no answer in time after the churn";
}

} // namespace

// The QX3 port keeps one place for the front panel, which connects over the loopback, beyond
// the places of clients from the network; a client that has gone, while what it asked for
// still runs, takes neither.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ClientTraffic.hpp"
#include "Loopback.hpp"
#include "SimDaemon.hpp"
#include "WireBytes.hpp"

namespace {

// A peer from the network: an address of the namespace's loopback outside 127.0.0.0/8.
constexpr char kRemote[] = "10.61.7.2";
constexpr int kRemotePlaces = 16;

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
// resets its connection while two run. Half a second later a new client from the network takes
// its place, and one from the loopback still gets in: both are answered once the switches are
// done. Before, the client that had gone still filled the port's list, so the newcomer from the
// network took the loopback's place and the front panel was turned away while the switches ran.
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

    const int remote = takenFrom(kRemote);
    ASSERT_GE(remote, 0) << "the gone client's place stayed taken";
    const int local = keep(connectLoopback(kQx3Port));
    ASSERT_GE(local, 0);
    const long long localConnected = millisecondsSince(reset);
    const int seventeenth = keep(connectFromAlias(kRemote, kQx3Port));
    ASSERT_GE(seventeenth, 0);
    EXPECT_TRUE(closedByPeer(seventeenth)) << "a client from the network took the loopback's place";

    ASSERT_TRUE(writeBytes(remote, kPortQuery));
    ASSERT_TRUE(writeBytes(local, kPortQuery));
    const std::string remoteAnswer = readUntil(remote, "\r\n", 30000);
    const std::string localAnswer = readUntil(local, "\r\n", 30000);
    std::printf(
        "the newcomers connected %lld ms after the reset; read by %lld ms: %zu and %zu bytes of answer\n",
        localConnected, millisecondsSince(reset), remoteAnswer.size(), localAnswer.size());
    EXPECT_EQ(remoteAnswer, kPortAnswer);
    EXPECT_EQ(localAnswer, kPortAnswer) << "the loopback newcomer was turned away";
}

} // namespace

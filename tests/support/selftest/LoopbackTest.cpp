/*
 * Exercises the Loopback helpers. A LoopbackServer and a client connection meet with close-on-exec
 * descriptors on every end. Waits return what they have when their time-out passes. The two close
 * checks tell a peer's shutdown apart from data it sent.
 */
#include "Loopback.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

// A connected pair: the test's client and the server's accepted end.
struct Pair {
    // Members initialise in declaration order. The server exists before the client connects, and
    // acceptOne runs after the connect.
    LoopbackServer server;
    int client = connectLoopback(server.port);
    int accepted = server.acceptOne();
    ~Pair()
    {
        for (int fd : {client, accepted}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
};

TEST(Loopback, AServerAndAClientMeetWithCloseOnExecDescriptors)
{
    Pair pair;
    ASSERT_NE(pair.server.port, 0);
    ASSERT_GE(pair.client, 0);
    ASSERT_GE(pair.accepted, 0);
    EXPECT_EQ(boundPort(pair.accepted), pair.server.port);
    EXPECT_TRUE(isCloseOnExec(pair.server.fd));
    EXPECT_TRUE(isCloseOnExec(pair.client));
    EXPECT_TRUE(isCloseOnExec(pair.accepted));
    ASSERT_TRUE(writeText(pair.client, "ping"));
    EXPECT_EQ(readFor(pair.accepted, 4), "ping");
    EXPECT_EQ(socketOption(pair.accepted, SOL_SOCKET, SO_TYPE), SOCK_STREAM);
    // socketOption reports -1000 when the query fails, as it does on descriptor -1.
    EXPECT_EQ(socketOption(-1, SOL_SOCKET, SO_TYPE), -1000);
}

TEST(Loopback, WaitsGiveUpAfterTheirTimeOut)
{
    LoopbackServer server;
    // Nobody connects, so acceptOne gives up with -1 after its 50 ms.
    EXPECT_EQ(server.acceptOne(50), -1) << "nobody connects";

    Pair pair;
    ASSERT_TRUE(writeText(pair.client, "abc"));
    // readFor asks for 10 bytes but returns the 3 that came once 100 ms pass.
    EXPECT_EQ(readFor(pair.accepted, 10, 100), "abc") << "what arrived before the time-out";
}

// How the peer behaves, and what each close check makes of it.
struct PeerCase {
    const char* label;
    const char* sendFirst; // null: nothing
    bool closes;
    bool closed;            // closedByPeer
    bool closedWithoutData; // closedByPeerWithoutData
};

class ClosedByPeer : public testing::TestWithParam<PeerCase> {};

TEST_P(ClosedByPeer, TellsAnEndFromData)
{
    const PeerCase& c = GetParam();
    Pair pair;
    ASSERT_GE(pair.accepted, 0);
    if (c.sendFirst != nullptr) {
        ASSERT_TRUE(writeText(pair.accepted, c.sendFirst));
    }
    if (c.closes) {
        // shutdown rather than close, so the descriptor stays Pair's to close.
        shutdown(pair.accepted, SHUT_RDWR);
    }
    // Both checks look at the one connection through two descriptors, and the dup shares the
    // socket's receive queue.
    const int copy = dup(pair.client);
    ASSERT_GE(copy, 0);
    EXPECT_EQ(closedByPeerWithoutData(pair.client, 200), c.closedWithoutData);
    EXPECT_EQ(closedByPeer(copy, 200), c.closed);
    close(copy);
}

// SendsThenCloses shows the difference between the checks: closedByPeer sees the end behind the
// data, while closedByPeerWithoutData does not.
INSTANTIATE_TEST_SUITE_P(Loopback, ClosedByPeer,
                         testing::Values(PeerCase{"ClosesAtOnce", nullptr, true, true, true},
                                         PeerCase{"SendsThenCloses", "data", true, true, false},
                                         PeerCase{"OnlySends", "data", false, false, false},
                                         PeerCase{"StaysQuiet", nullptr, false, false, false}),
                         [](const testing::TestParamInfo<PeerCase>& testInfo) {
                             return testInfo.param.label;
                         });

} // namespace

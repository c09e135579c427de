/*
 * Tests TcpTunnel with no thread of its own. The fixture makes a ProbeTunnel that listens on a
 * free loopback port and forwards to a LoopbackServer. servePass plays one pass of the tunnel
 * loop: fill a fresh DescriptorSet, select, then serve. A pass accepts a client and connects out;
 * later passes carry bytes, handle half-closes and end pairs. ProbeTunnel counts the onConnected
 * and onDisconnected hooks, can decline new pairs, and records whether both streams were still
 * open when the disconnect hook ran.
 */
#include "TcpTunnel/TcpTunnel.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "TempRoot.hpp"
#include "TunnelTestSupport.hpp"

namespace {

// Counts the hooks; answers onConnected as told.
class ProbeTunnel : public TcpTunnel {
public:
    explicit ProbeTunnel(const IpV4SocketAddress& remote) : TcpTunnel(remote, nullptr, nullptr) {}
    bool onConnected() override
    {
        ++connected;
        // keep = false makes the tunnel drop a new pair right after connecting it.
        return keep;
    }
    void onDisconnected(Pair& pair) override
    {
        ++disconnected;
        // Records whether both streams were open at the moment the hook ran, which the closing
        // tests check.
        pairsOpenAtHook = pair.accepted->isOpen() && pair.outgoing->isOpen();
    }

    bool keep = true;
    std::atomic<int> connected{0};
    std::atomic<int> disconnected{0};
    std::atomic<bool> pairsOpenAtHook{false};
};

// One connection through the tunnel: the test's client and the remote's accepted end.
struct Link {
    int client = -1;
    int remote = -1;
};

// The tunnel driven by hand, one select and serve per pass, against a remote on loopback.
class TcpTunnelTest : public testing::Test {
protected:
    void SetUp() override
    {
        signal(SIGPIPE, SIG_IGN); // as the daemon does
        ASSERT_NE(remote_.port, 0);
        makeTunnel(addressOf(remote_));
    }
    void TearDown() override
    {
        // The tunnel is destroyed before the test's descriptors are closed, so its own ends go
        // first.
        tunnel_.reset();
        for (int fd : fds_) {
            close(fd);
        }
    }

    void makeTunnel(const IpV4SocketAddress& remote)
    {
        tunnel_ = std::make_unique<ProbeTunnel>(remote);
        // The port is 0 when no listen succeeded, hence the assert below.
        port_ = withFreePort([this](uint16_t port) { return tunnel_->listen(port); });
        ASSERT_NE(port_, 0);
    }

    // One pass of the tunnel thread's loop; false when nothing became ready.
    bool servePass(uint32_t timeoutMs = 1000)
    {
        DescriptorSet set(timeoutMs);
        tunnel_->addDescriptors(set);
        // A time-out (0) or a failed select (-1) ends the pass without calling serve.
        if (set.select() < 1) {
            return false;
        }
        tunnel_->serve(set);
        return true;
    }

    int track(int fd)
    {
        fds_.push_back(fd);
        return fd;
    }

    Link connectThrough()
    {
        Link link;
        link.client = track(connectLoopback(port_));
        EXPECT_GE(link.client, 0);
        // A single pass accepts the client and opens the outgoing connection, so the remote can
        // then accept it.
        EXPECT_TRUE(servePass());
        link.remote = track(remote_.acceptOne());
        EXPECT_GE(link.remote, 0);
        return link;
    }

    TempRoot root_;
    LoopbackServer remote_;
    std::unique_ptr<ProbeTunnel> tunnel_;
    uint16_t port_ = 0;
    std::vector<int> fds_;
};

TEST_F(TcpTunnelTest, CarriesBytesBothWaysAtMost1024APass)
{
    const Link link = connectThrough();
    EXPECT_EQ(tunnel_->connected, 1);

    // 3000 bytes take three passes of at most 1024 each (1024 + 1024 + 952): one inside
    // eventually, then two more.
    const std::string request = pattern(3000);
    ASSERT_TRUE(writeText(link.client, request));
    // Passes repeat until the first forwarded chunk reaches the remote. The pass that accepted the
    // client may not yet have read anything.
    ASSERT_TRUE(eventually([&] { return servePass(100) && waiting(link.remote) > 0; }));
    EXPECT_EQ(waiting(link.remote), 1024);
    servePass();
    servePass();
    EXPECT_EQ(readFor(link.remote, request.size()), request);

    // 1500 bytes take two passes back the other way: 1024 and then 476.
    const std::string answer = pattern(1500);
    ASSERT_TRUE(writeText(link.remote, answer));
    ASSERT_TRUE(eventually([&] { return servePass(100) && waiting(link.client) > 0; }));
    EXPECT_EQ(waiting(link.client), 1024);
    servePass();
    EXPECT_EQ(readFor(link.client, answer.size()), answer);
}

struct Closing {
    const char* name;
    bool clientCloses; // else the remote side closes
};
void PrintTo(const Closing& closing, std::ostream* out)
{
    *out << closing.name;
}

class TcpTunnelClosing : public TcpTunnelTest, public testing::WithParamInterface<Closing> {};

TEST_P(TcpTunnelClosing, ASideThatClosesEndsThePairAfterItsLastBytes)
{
    const Link link = connectThrough();
    const int closer = GetParam().clientCloses ? link.client : link.remote;
    const int other = GetParam().clientCloses ? link.remote : link.client;

    ASSERT_TRUE(writeText(closer, "last words"));
    ASSERT_EQ(shutdown(closer, SHUT_WR), 0); // the close arrives together with the bytes

    ASSERT_TRUE(eventually([&] {
        // The pass result is ignored; passes repeat until the disconnect hook has run.
        servePass(100);
        return tunnel_->disconnected > 0;
    }));
    EXPECT_EQ(readFor(other, 10), "last words") << "sent before the close, so still delivered";
    // Ending the pair closes the connection on the side that did not close.
    EXPECT_TRUE(closedByPeer(other)) << "the other connection is closed too";
    EXPECT_EQ(tunnel_->disconnected, 1);
    EXPECT_TRUE(tunnel_->pairsOpenAtHook) << "the hook runs before the streams close";
}

INSTANTIATE_TEST_SUITE_P(Sides, TcpTunnelClosing,
                         testing::Values(Closing{"Client", true}, Closing{"Remote", false}),
                         [](const testing::TestParamInfo<Closing>& testInfo) { return testInfo.param.name; });

TEST_F(TcpTunnelTest, AClientIsClosedAtOnceWhenTheRemoteRefuses)
{
    // This replaces the tunnel from SetUp with one whose remote refuses connections.
    makeTunnel(refusingAddress());
    const int client = track(connectLoopback(port_));
    ASSERT_GE(client, 0);
    ASSERT_TRUE(servePass());
    EXPECT_TRUE(closedByPeer(client, 1000));
    EXPECT_EQ(tunnel_->connected, 0) << "asked only once a connection is made";
}

TEST_F(TcpTunnelTest, AHookThatDeclinesDropsBothConnections)
{
    tunnel_->keep = false;
    const int client = track(connectLoopback(port_));
    ASSERT_TRUE(servePass());
    const int remote = track(remote_.acceptOne());
    ASSERT_GE(remote, 0);
    EXPECT_EQ(tunnel_->connected, 1);
    EXPECT_TRUE(closedByPeer(client, 1000));
    EXPECT_TRUE(closedByPeer(remote, 1000));
    // The pair was declined in onConnected, so no pair ever existed to report as disconnected.
    EXPECT_EQ(tunnel_->disconnected, 0) << "never a pair";
}

struct Ending {
    const char* name;
    bool destroy; // else close()
    int hooks;    // onDisconnected calls
};
void PrintTo(const Ending& ending, std::ostream* out)
{
    *out << ending.name;
}

class TcpTunnelEnding : public TcpTunnelTest, public testing::WithParamInterface<Ending> {};

TEST_P(TcpTunnelEnding, EndingTheTunnelClosesEveryPairAndTheListener)
{
    const Link first = connectThrough();
    const Link second = connectThrough();
    // The raw pointer is read only in the close branch. After reset the object is gone, so the
    // Destroy case's hook count is never checked.
    ProbeTunnel* tunnel = tunnel_.get();
    int hooks = -1;
    if (GetParam().destroy) {
        tunnel_.reset();
    } else {
        tunnel->close();
        // close on two open pairs runs the disconnect hook once for each.
        hooks = tunnel->disconnected;
    }
    for (const Link& link : {first, second}) {
        EXPECT_TRUE(closedByPeer(link.client, 1000));
        EXPECT_TRUE(closedByPeer(link.remote, 1000));
    }
    // Connecting now fails, which shows the tunnel's listener was closed along with the pairs.
    EXPECT_EQ(connectLoopback(port_), -1) << "nothing listens any more";
    if (!GetParam().destroy) {
        EXPECT_EQ(hooks, GetParam().hooks);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, TcpTunnelEnding,
                         testing::Values(Ending{"Close", false, 2}, Ending{"Destroy", true, 0}),
                         [](const testing::TestParamInfo<Ending>& testInfo) { return testInfo.param.name; });

TEST_F(TcpTunnelTest, ListeningOnAPortInUseFails)
{
    ProbeTunnel second(addressOf(remote_));
    // The fixture's tunnel already holds port_, so a second listen on it fails.
    EXPECT_EQ(second.listen(port_), -1);
}

// Runs serve in a thread; when it has not returned within two seconds, unblock makes it
// return and the result is false.
bool servesPromptly(const std::function<void()>& serve, const std::function<void()>& unblock)
{
    std::atomic<bool> done{false};
    // done is atomic because the test thread polls it while the worker sets it.
    std::thread server([&] {
        serve();
        done = true;
    });
    const bool prompt = eventually([&] { return done.load(); }, 2000);
    if (!prompt) {
        // unblock gives a blocked serve what it waits for. The join below then returns, instead of
        // hanging the test.
        unblock();
    }
    server.join();
    return prompt;
}

TEST_F(TcpTunnelTest, AReadinessLeftOverFromAnEarlierPassNeverBlocks)
{
    // What a pass finds when descriptors of its set were closed and their numbers reused
    // during the wait: ready marks with nothing behind them.
    const int client = track(connectLoopback(port_));
    // This set is reused after its pass. Its listener mark stays set though the connection behind
    // it has already been accepted.
    DescriptorSet accepting(1000);
    tunnel_->addDescriptors(accepting);
    ASSERT_GE(accepting.select(), 1);
    tunnel_->serve(accepting);
    const int remote = track(remote_.acceptOne());
    ASSERT_GE(remote, 0);
    // The second serve with the stale set finds the listener marked but no pending connection. If
    // it blocks, a new connection ends the wait.
    EXPECT_TRUE(servesPromptly([&] { tunnel_->serve(accepting); }, [&] { track(connectLoopback(port_)); }))
        << "accept waited for a connection";

    ASSERT_TRUE(writeText(client, "x"));
    DescriptorSet reading(1000);
    tunnel_->addDescriptors(reading);
    ASSERT_GE(reading.select(), 1);
    tunnel_->serve(reading);
    EXPECT_EQ(readFor(remote, 1), "x");
    // In the same way, the client's stream is marked readable with nothing queued; a stray "y"
    // unblocks a read that waits.
    EXPECT_TRUE(servesPromptly([&] { tunnel_->serve(reading); }, [&] { writeText(client, "y"); }))
        << "read waited for bytes";
    // An empty readiness must not count as the peer closing, so the pair stays open.
    EXPECT_EQ(tunnel_->disconnected, 0) << "an idle readiness does not end the pair";
}

} // namespace

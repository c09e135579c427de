/*
 * Runs a TestServer thread with an echo acceptor on an ephemeral loopback port. From the test
 * thread it checks accepting and the client limit, polling, removal of closed or finished clients,
 * listeners added and removed while running, stopping, and recovery from a failed select. It
 * mostly waits on probe fields with eventually. The order is: SetUp opens the listener,
 * startServer registers it and starts the thread, and TearDown stops and destroys the server
 * before closing client descriptors. Gate, wired in through the acceptor's onPoll, lets one test
 * freeze a pass between its reads and its removals.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ServerTestSupport.hpp"
#include "TempRoot.hpp"

namespace {

// A select time-out that no test sits out: only readiness or a wake ends the wait.
constexpr uint32_t kLongWaitMs = 60000;

// A server thread with one echo listener on an ephemeral port, stopped and destroyed at the end.
class ServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        signal(SIGPIPE, SIG_IGN); // as the daemon does
        port_ = listenOnFreePort(acceptor_);
        ASSERT_NE(port_, 0);
    }
    void TearDown() override
    {
        // server_ is null when startServer never ran or when a test has already destroyed the
        // server.
        if (server_) {
            server_->stop();
            server_.reset();
        }
        for (int fd : fds_) {
            close(fd);
        }
    }

    void startServer(uint32_t timeoutMs, uint32_t maxClients)
    {
        server_ = std::make_unique<TestServer>(timeoutMs);
        // maxClients caps how many handlers this listener may have at once.
        ASSERT_EQ(server_->addListener(&acceptor_, maxClients), 0);
        ASSERT_EQ(server_->start(), 0);
    }

    // A client of port, accepted and served (its probe exists).
    int connectServed(EchoAcceptor& acceptor, uint16_t port)
    {
        // The count is taken before connecting, so the wait below is for this client's handler and
        // no earlier one.
        const size_t before = acceptor.accepted();
        const int fd = connectLoopback(port);
        EXPECT_GE(fd, 0);
        fds_.push_back(fd);
        EXPECT_TRUE(eventually([&] { return acceptor.accepted() > before; }));
        return fd;
    }
    int connectServed() { return connectServed(acceptor_, port_); }

    TempRoot root_;
    Gate gate_; // outlives the server, whose handlers may call it
    EchoAcceptor acceptor_;
    uint16_t port_ = 0;
    // Declared after acceptor_ and gate_, so it is destroyed before both of the objects its
    // handlers point to.
    std::unique_ptr<TestServer> server_;
    std::vector<int> fds_;
};

class ServerLimit : public ServerTest, public testing::WithParamInterface<uint32_t> {};

TEST_P(ServerLimit, ServesUpToTheLimitAndTurnsTheNextClientAway)
{
    const uint32_t limit = GetParam();
    startServer(50, limit);
    std::vector<int> clients;
    for (uint32_t i = 0; i < limit; ++i) {
        clients.push_back(connectServed());
        EXPECT_TRUE(echoes(clients.back(), "hello " + std::to_string(i)));
    }

    // The kernel completes the extra connection, because the listen queue accepts it even when the
    // server has no room.
    const int extra = connectLoopback(port_);
    ASSERT_GE(extra, 0) << "the kernel completes the connection";
    fds_.push_back(extra);
    // Past the limit the server accepts and closes the connection at once, so the peer reads an
    // end of stream with no bytes.
    EXPECT_TRUE(closedByPeerWithoutData(extra)) << "accepted and closed at once";
    EXPECT_EQ(acceptor_.accepted(), limit) << "no handler is made for it";

    for (uint32_t i = 0; i < limit; ++i) {
        EXPECT_TRUE(echoes(clients[i], "still here " + std::to_string(i)));
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, ServerLimit, testing::Values(1u, 16u));

TEST_F(ServerTest, AFreedPlaceTakesTheNextClient)
{
    startServer(50, 1);
    const int first = connectServed();
    shutdown(first, SHUT_RDWR);
    // probe(0) is not null here, because connectServed already waited for the first handler.
    ASSERT_TRUE(eventually([&] { return acceptor_.probe(0)->deleted.load(); }));
    const int second = connectServed();
    EXPECT_TRUE(echoes(second, "mine now"));
}

TEST_F(ServerTest, APlaceWhoseClientFinishedUnseenTakesTheNextClientMendsRefusalWithAFreePlace)
{
    // Long enough that only the newcomer can wake the loop.
    startServer(kLongWaitMs, 1);
    const int first = connectServed();
    std::shared_ptr<HandlerProbe> probe = acceptor_.probe(0);
    // Waits for a poll so the pass that accepted the first client is over before finished is set.
    ASSERT_TRUE(eventually([&] { return probe->polls >= 1; })) << "the accepting pass is over";

    // With a 60 s time-out and nothing on the first socket, only the second connection can start
    // the next pass.
    probe->finished = true;
    const int second = connectServed();
    // This is checked as soon as the newcomer's handler exists. With a limit of 1, the finished
    // handler must already have been deleted in that same pass, before accepting, or the newcomer
    // would be turned away.
    EXPECT_TRUE(probe->deleted.load());
    EXPECT_TRUE(echoes(second, "mine now"));
    EXPECT_TRUE(closedByPeerWithoutData(first));
}

TEST_F(ServerTest, AcceptedConnectionsAreNotInheritedByStartedPrograms)
{
    startServer(50, 16);
    connectServed();
    // closeOnExec is sampled in the EchoHandler constructor from the accepted descriptor.
    EXPECT_TRUE(acceptor_.probe(0)->closeOnExec);
}

TEST_F(ServerTest, APeerThatClosesIsRemovedInThePassItWakes)
{
    // Long enough that only the close can have woken the loop.
    startServer(10000, 16);
    const int fd = connectServed();
    std::shared_ptr<HandlerProbe> probe = acceptor_.probe(0);
    ASSERT_TRUE(eventually([&] { return probe->polls >= 1; })) << "the accepting pass polls it";
    // A poll happens on every pass, so this count marks the pass before the close.
    const int pollsBefore = probe->polls;

    shutdown(fd, SHUT_RDWR);

    ASSERT_TRUE(eventually([&] { return probe->deleted.load(); }, 3000));
    EXPECT_EQ(probe->reads, 0) << "not asked to read the empty stream";
    // A close that lands while the accepting pass is still under way is seen by that pass's own
    // check: one poll fewer, never one more.
    EXPECT_GE(probe->pollsWhenDeleted, pollsBefore);
    EXPECT_LE(probe->pollsWhenDeleted, pollsBefore + 1) << "removed in the very pass the close woke";
}

TEST_F(ServerTest, BytesSentWithTheCloseAreHandedOverFirst)
{
    startServer(10000, 16);
    const int fd = connectServed();
    std::shared_ptr<HandlerProbe> probe = acceptor_.probe(0);
    ASSERT_EQ(write(fd, "goodbye", 7), 7);
    // A half-close sends the FIN right after the bytes, so data and close can arrive in a single
    // pass.
    shutdown(fd, SHUT_WR);

    ASSERT_TRUE(eventually([&] { return probe->deleted.load(); }, 3000));
    EXPECT_EQ(probe->text(), "goodbye");
}

TEST_F(ServerTest, BytesArrivingWithTheCloseDuringAPassAreNotLost)
{
    // The client's last bytes and its close land after the pass's reads but before its
    // removals: its own poll holds the pass meanwhile.
    acceptor_.onPoll = [this] { gate_.pass(); };
    startServer(10000, 16);
    const int fd = connectServed();
    std::shared_ptr<HandlerProbe> probe = acceptor_.probe(0);
    // The first poll must be seen before arming, so the parked poll belongs to the pass that
    // "wake" starts.
    ASSERT_TRUE(eventually([&] { return probe->polls >= 1; }));

    gate_.arm();
    ASSERT_EQ(write(fd, "wake", 4), 4); // starts a pass that reads, then stops in the poll
    ASSERT_TRUE(gate_.waitHeld());
    EXPECT_EQ(probe->text(), "wake");
    ASSERT_EQ(write(fd, "late", 4), 4);
    shutdown(fd, SHUT_WR);
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the FIN lands
    gate_.release();

    ASSERT_TRUE(eventually([&] { return probe->deleted.load(); }, 3000));
    // "late" arrived after the held pass's reads, so it can only have been handed over by the
    // removal step before deletion.
    EXPECT_EQ(probe->text(), "wakelate");
}

TEST_F(ServerTest, AListenerAddedWhileRunningIsServed)
{
    startServer(kLongWaitMs, 16);
    EchoAcceptor later;
    const uint16_t laterPort = listenOnFreePort(later);
    ASSERT_NE(laterPort, 0);

    // The -2 shows whether the lambda ran; addListener itself returns 0 or -1.
    int added = -2;
    ASSERT_TRUE(endsPromptly([&] { added = server_->addListener(&later, 16); }))
        << "ends the wait under way instead of sitting it out";
    ASSERT_EQ(added, 0);

    const int fd = connectServed(later, laterPort);
    EXPECT_TRUE(echoes(fd, "new port"));
    // later is local and goes away at the end of the test body, before TearDown stops the server,
    // so it is removed from the server first.
    server_->removeListener(&later);
}

TEST_F(ServerTest, RemovingAListenerDropsItsClientsAndLeavesTheAcceptorListening)
{
    EchoAcceptor other;
    const uint16_t otherPort = listenOnFreePort(other);
    ASSERT_NE(otherPort, 0);
    startServer(50, 16);
    ASSERT_EQ(server_->addListener(&other, 16), 0);
    const int stays = connectServed();
    const int dropped1 = connectServed(other, otherPort);
    const int dropped2 = connectServed(other, otherPort);

    // other is local as well; removing it drops both of its clients while the client on the
    // fixture's port stays.
    EXPECT_EQ(server_->removeListener(&other), 0);

    EXPECT_TRUE(other.probe(0)->deleted);
    EXPECT_TRUE(other.probe(1)->deleted);
    EXPECT_TRUE(closedByPeerWithoutData(dropped1));
    EXPECT_TRUE(closedByPeerWithoutData(dropped2));
    // Removing the listener leaves the acceptor open; closing it stays its owner's job.
    EXPECT_TRUE(other.isOpen());
    const int waiting = connectLoopback(otherPort);
    EXPECT_GE(waiting, 0) << "the acceptor still listens";
    fds_.push_back(waiting);
    EXPECT_TRUE(echoes(stays, "unaffected"));
    // Gives a server that still watched the port time to accept waiting; the count must stay at 2.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(other.accepted(), 2u) << "nobody serves the removed port any more";
}

TEST_F(ServerTest, AnAcceptorThatDoesNotListenStaysRegisteredButIsNeverReady)
{
    EchoAcceptor closed;
    startServer(50, 16);
    // An acceptor that is not listening gives -1 from both addListener and removeListener, and
    // neither call disturbs the other clients.
    EXPECT_EQ(server_->addListener(&closed, 16), -1);
    const int fd = connectServed();
    EXPECT_TRUE(echoes(fd, "others are served"));
    EXPECT_EQ(server_->removeListener(&closed), -1);
    EXPECT_TRUE(echoes(fd, "after removal too"));
}

TEST_F(ServerTest, PollsEveryClientOnEveryPassWithoutTraffic)
{
    // With a 20 ms time-out, four further polls of each idle client take only a few idle passes.
    startServer(20, 16);
    connectServed();
    connectServed();
    std::shared_ptr<HandlerProbe> first = acceptor_.probe(0);
    std::shared_ptr<HandlerProbe> second = acceptor_.probe(1);
    // Waiting for the second client's first poll makes sure both handlers exist before the
    // baselines are read.
    ASSERT_TRUE(eventually([&] { return second->polls >= 1; }));
    const int firstBefore = first->polls;
    const int secondBefore = second->polls;
    // Only time-outs end these passes; both clients are polled in each of them.
    EXPECT_TRUE(
        eventually([&] { return first->polls - firstBefore >= 4 && second->polls - secondBefore >= 4; }));
    EXPECT_EQ(first->reads, 0);
    EXPECT_EQ(second->reads, 0);
}

TEST_F(ServerTest, StopEndsTheWaitAtOnce)
{
    startServer(kLongWaitMs, 16);
    const int fd = connectServed();
    // The -2 shows whether stop ran inside endsPromptly; 0 is the expected result.
    int stopped = -2;
    ASSERT_TRUE(endsPromptly([&] { stopped = server_->stop(); })) << "a stop must not sit out the select";
    EXPECT_EQ(stopped, 0);
    EXPECT_FALSE(acceptor_.probe(0)->deleted) << "stopping keeps the clients";

    server_.reset();
    EXPECT_TRUE(acceptor_.probe(0)->deleted) << "destroying the server deletes them";
    EXPECT_TRUE(closedByPeerWithoutData(fd));
    EXPECT_TRUE(acceptor_.isOpen()) << "the acceptor belongs to its owner";
}

// SIGUSR1's default action ends the process. With this empty handler installed, the signal only
// interrupts select.
void ignoreSignal(int)
{
}

TEST_F(ServerTest, AFailedSelectIsReportedAndServingGoesOn)
{
    struct sigaction action {};
    action.sa_handler = &ignoreSignal;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, nullptr), 0);
    startServer(1000, 16);
    const int fd = connectServed();
    std::shared_ptr<HandlerProbe> probe = acceptor_.probe(0);

    // handle is written at the start of run, so a non-zero value means the server thread is
    // running.
    ASSERT_TRUE(eventually([&] { return server_->handle.load() != pthread_t{}; }));
    // A signal ends the wait with EINTR; sent until one lands inside select.
    ASSERT_TRUE(eventually([&] {
        pthread_kill(server_->handle.load(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return server_->selectErrors > 0;
    }));
    // handleSelectError records the errno of the failed select, which must be EINTR from the
    // signal.
    EXPECT_EQ(server_->lastErrno, EINTR);
    EXPECT_TRUE(echoes(fd, "carry on"));
    EXPECT_FALSE(probe->deleted);
}

} // namespace

/*
 * Drives a TcpClientList by hand, with no server thread. The fixture connects loopback clients to
 * its own listener, wraps each accepted stream in an EchoHandler with a probe, and hands it to the
 * list. The fixture's DescriptorSet is where the list registers client descriptors. Each test
 * calls one list step (add, serviceReadable, pollAll, removeDisconnected or destruction) and then
 * checks the probes. It also calls select on that set: 0 shows that no descriptor left in it is
 * ready.
 */
#include "TcpServer/TcpClientList.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "ServerTestSupport.hpp"
#include "TempRoot.hpp"

namespace {

// The TCP state of a socket, or -1.
int tcpState(int fd)
{
    tcp_info info{};
    socklen_t length = sizeof(info);
    // Reads the Linux TCP_INFO state, for example TCP_CLOSE_WAIT once the peer's FIN has arrived;
    // -1 if getsockopt fails.
    return getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 ? info.tcpi_state : -1;
}

struct Client {
    int fd = -1;
    std::shared_ptr<HandlerProbe> probe;
};

class TcpClientListTest : public testing::Test {
protected:
    void SetUp() override
    {
        // With SIGPIPE ignored, an echo written to a vanished peer returns an error instead of
        // ending the test process.
        signal(SIGPIPE, SIG_IGN); // as the daemon does: a write to a gone peer fails instead
        port_ = listenOnFreePort(listener_);
        ASSERT_NE(port_, 0);
    }
    void TearDown() override
    {
        // Only the client ends are closed here; the accepted ends belong to the handlers, which
        // the list deletes.
        for (int fd : fds_) {
            close(fd);
        }
    }

    // A connected client handed to the list.
    Client addClient(TcpClientList& list)
    {
        Client client;
        LoopbackPair pair = connectPair(listener_, port_);
        EXPECT_NE(pair.stream, nullptr);
        client.fd = pair.client;
        fds_.push_back(pair.client);
        client.probe = std::make_shared<HandlerProbe>();
        // add returns 0 when the list takes the handler.
        EXPECT_EQ(list.add(new EchoHandler(pair.stream, client.probe)), 0);
        return client;
    }

    // Closes the client end and waits until the server side has seen the FIN.
    void closeClient(const Client& client)
    {
        ASSERT_EQ(shutdown(client.fd, SHUT_RDWR), 0);
        // Waiting for CLOSE_WAIT on the server end makes sure the FIN has arrived before the
        // list's next step.
        ASSERT_TRUE(eventually([&] { return tcpState(client.probe->fd) == TCP_CLOSE_WAIT; }));
    }

    TempRoot root_;
    TcpListener listener_;
    uint16_t port_ = 0;
    // The 50 is the select time-out in milliseconds, the same way servePass in the tunnel tests
    // builds DescriptorSet(timeoutMs).
    DescriptorSet set_{50};
    std::vector<int> fds_;
};

class TcpClientListRoom : public TcpClientListTest, public testing::WithParamInterface<uint32_t> {};

TEST_P(TcpClientListRoom, HasRoomUntilTheLimitIsReached)
{
    // With limit 0 the loop never runs, and hasRoom must be false from the start.
    const uint32_t limit = GetParam();
    TcpClientList list(&set_, limit);
    for (uint32_t i = 0; i < limit; ++i) {
        EXPECT_TRUE(list.hasRoom()) << "with " << i << " of " << limit;
        addClient(list);
    }
    EXPECT_FALSE(list.hasRoom());
    EXPECT_EQ(list.size(), limit);
}

INSTANTIATE_TEST_SUITE_P(Limits, TcpClientListRoom, testing::Values(0u, 1u, 3u));

TEST_F(TcpClientListTest, OnlyClientsWithBytesWaitingAreAskedToRead)
{
    TcpClientList list(&set_, 16);
    const Client talking = addClient(list);
    const Client closing = addClient(list);
    const Client idle = addClient(list);
    ASSERT_EQ(write(talking.fd, "ping", 4), 4);
    closeClient(closing);

    // Both the talking and the closed client are readable, but the idle one is not.
    ASSERT_GE(set_.select(), 1) << "a client's bytes wake the set";
    list.serviceReadable();

    EXPECT_EQ(talking.probe->reads, 1);
    EXPECT_EQ(talking.probe->text(), "ping");
    EXPECT_EQ(readFor(talking.fd, 4), "ping");
    // The closed peer is readable for select too, yet serviceReadable must not hand its end of
    // stream to the handler.
    EXPECT_EQ(closing.probe->reads, 0) << "a closed peer has nothing to read";
    EXPECT_EQ(idle.probe->reads, 0);
}

TEST_F(TcpClientListTest, PollAllReachesEveryClient)
{
    TcpClientList list(&set_, 16);
    const Client first = addClient(list);
    const Client second = addClient(list);
    list.pollAll();
    list.pollAll();
    // Two pollAll calls must give exactly two polls to each client, with no skips and no extra
    // calls.
    EXPECT_EQ(first.probe->polls, 2);
    EXPECT_EQ(second.probe->polls, 2);
}

TEST_F(TcpClientListTest, ClosedPeersAreDeletedAndLeaveTheSet)
{
    TcpClientList list(&set_, 16);
    const Client closing = addClient(list);
    const Client idle = addClient(list);
    closeClient(closing);

    list.removeDisconnected();

    EXPECT_TRUE(closing.probe->deleted);
    EXPECT_EQ(closing.probe->reads, 0);
    EXPECT_FALSE(idle.probe->deleted);
    EXPECT_EQ(list.size(), 1u);
    // A closed peer stays readable for ever: were it still in the set, select would not wait.
    EXPECT_EQ(set_.select(), 0);
}

TEST_F(TcpClientListTest, BytesSentBeforeTheCloseAreHandedOverBeforeDeletion)
{
    TcpClientList list(&set_, 16);
    const Client client = addClient(list);
    ASSERT_EQ(write(client.fd, "last words", 10), 10);
    closeClient(client);

    // No serviceReadable in this pass: the bytes came after the pass's reads.
    list.removeDisconnected();

    // removeDisconnected hands over the bytes still queued before it deletes the handler.
    EXPECT_EQ(client.probe->text(), "last words");
    EXPECT_TRUE(client.probe->deleted);
    EXPECT_EQ(list.size(), 0u);
}

struct RefusedStream {
    const char* name;
    bool closed; // a closed stream; else no stream at all
};
void PrintTo(const RefusedStream& stream, std::ostream* out)
{
    *out << stream.name;
}

class TcpClientListRefusal : public TcpClientListTest, public testing::WithParamInterface<RefusedStream> {};

TEST_P(TcpClientListRefusal, AHandlerThatCouldNeverWakeTheLoopIsDeleted)
{
    TcpClientList list(&set_, 16);
    auto probe = std::make_shared<HandlerProbe>();
    // The "Closed" case builds a stream on descriptor -1; the "Missing" case passes no stream at
    // all.
    TcpStream* stream = GetParam().closed ? new TcpStream(-1, IpV4SocketAddress(IpV4Address(), 0)) : nullptr;
    // A refused add returns -1 and deletes the handler itself, so the caller must not touch it
    // afterwards.
    EXPECT_EQ(list.add(new EchoHandler(stream, probe)), -1);
    EXPECT_TRUE(probe->deleted);
    EXPECT_EQ(list.size(), 0u);
    // A refused handler takes no place in the list.
    EXPECT_TRUE(list.hasRoom());
}

INSTANTIATE_TEST_SUITE_P(Streams, TcpClientListRefusal,
                         testing::Values(RefusedStream{"Closed", true}, RefusedStream{"Missing", false}),
                         [](const testing::TestParamInfo<RefusedStream>& testInfo) {
                             return testInfo.param.name;
                         });

TEST_F(TcpClientListTest, DestroyingTheListClosesEveryClientAndEmptiesTheSet)
{
    Client first;
    Client second;
    {
        TcpClientList list(&set_, 16);
        first = addClient(list);
        second = addClient(list);
        // The byte sent just before destruction is never echoed, because no serviceReadable runs.
        // The client must then see a close with no data.
        ASSERT_EQ(write(first.fd, "x", 1), 1);
    }
    EXPECT_TRUE(first.probe->deleted);
    EXPECT_TRUE(second.probe->deleted);
    EXPECT_TRUE(closedByPeerWithoutData(first.fd));
    EXPECT_TRUE(closedByPeerWithoutData(second.fd));
    // Numbers left in the set would now be closed descriptors, and select would fail.
    EXPECT_EQ(set_.select(), 0);
}

} // namespace

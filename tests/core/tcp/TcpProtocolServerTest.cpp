#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Loopback.hpp"
#include "ServerFixture.hpp"
#include "TestMain.hpp"
#include "protocols/tcp/IpFilterInterface.hpp"

namespace {

// Remote peers come from an address of the loopback outside 127.0.0.0/8, in a namespace of our own.
[[maybe_unused]] const bool isolated = TestMain::useNetworkNamespace();

bool echoes(int fd, const std::string& line)
{
    const std::string expected = "echo:" + line + "\r\n";
    return writeBytes(fd, line + "\n") && readFor(fd, expected.size()) == expected;
}

class RefusingFilter : public IpFilterInterface {
public:
    bool isAllowed(const IpV4Address&, ProtocolType) override { return false; }
};

} // namespace

TEST_F(TcpProtocolServerTest, AnswersPlainLinesInOrder)
{
    const int fd = connect();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(writeBytes(fd, "GET /A\nGET /B\n"));
    EXPECT_EQ(readFor(fd, 26), "echo:GET /A\r\necho:GET /B\r\n");
}

TEST_F(TcpProtocolServerTest, SpeaksWebSocketWhenAskedTo)
{
    const int fd = connect();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(writeBytes(fd, upgradeRequest()));
    ASSERT_EQ(readFor(fd, acceptAnswer().size()), acceptAnswer());
    ASSERT_TRUE(writeBytes(fd, clientFrame("GET /A\n") + clientFrame("SIZE 70000\n")));
    EXPECT_EQ(readServerFrame(fd).payload, "echo:GET /A\r\n");
    const ServerFrame large = readServerFrame(fd);
    EXPECT_EQ(large.headerLength, 10u);
    EXPECT_EQ(large.payload, std::string(70000, 'x'));

    // A close frame is answered with one, and the connection ends.
    ASSERT_TRUE(writeBytes(fd, clientFrame("", 0x8)));
    EXPECT_EQ(readServerFrame(fd).opcode, 0x8);
    EXPECT_TRUE(closedByPeer(fd));
}

TEST_F(TcpProtocolServerTest, DropsAFailedHandshake)
{
    const int fd = connect();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(writeBytes(fd, "GET / HTTP/1.1\r\nSec-WebSocket-Version: 13\r\n\r\n"));
    EXPECT_EQ(readFor(fd, 12), "HTTP/1.1 400");
    EXPECT_TRUE(closedByPeer(fd));
}

TEST_F(TcpProtocolServerTest, LogsEachConnectionAndItsEnd)
{
    const int fd = connectLoopback(port_);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(echoes(fd, "hello"));
    const std::string peer = "127.0.0.1:" + std::to_string(boundPort(fd));
    close(fd);
    EXPECT_TRUE(eventually([&] { return logged({1, "TCP", 3, "Connection close " + peer}); }));
    EXPECT_TRUE(logged({1, "TCP", 3, "Incoming connection from " + peer}));
}

// Sixteen clients are served; the seventeenth is turned away at once, and a place that comes
// free is taken again.
TEST_F(TcpProtocolServerTest, ServesSixteenClientsPerPort)
{
    std::vector<int> served;
    for (int i = 0; i < 16; ++i) {
        const int fd = connect();
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(echoes(fd, "client " + std::to_string(i))) << i;
        served.push_back(fd);
    }
    const int seventeenth = connect();
    ASSERT_GE(seventeenth, 0);
    EXPECT_TRUE(closedByPeer(seventeenth));
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(echoes(served[i], "again " + std::to_string(i))) << i;
    }

    close(served[0]);
    clients_.erase(clients_.begin());
    EXPECT_TRUE(eventually([&] {
        const int fd = connectLoopback(port_);
        const bool ok = fd >= 0 && echoes(fd, "newcomer");
        if (fd >= 0) {
            close(fd);
        }
        return ok;
    }));
}

// The port table names each port's protocol: the debug port takes one client, answered at once.
TEST_F(TcpProtocolServerTest, GivesEachPortItsProtocol)
{
    table_.debugPort = addListener(1);
    ASSERT_NE(table_.debugPort, 0);
    table_.qx2Port = addListener(16);
    ASSERT_NE(table_.qx2Port, 0);
    mapPorts();

    const int first = connect(table_.debugPort);
    ASSERT_TRUE(writeBytes(first, "PING\n"));
    EXPECT_EQ(readFor(first, 6), "(PING)");
    const int second = connect(table_.debugPort);
    EXPECT_TRUE(closedByPeer(second));
    ASSERT_TRUE(writeBytes(first, "AGAIN\n"));
    EXPECT_EQ(readFor(first, 7), "(AGAIN)");

    const int qx2Client = connect(table_.qx2Port);
    const std::string peer = "127.0.0.1:" + std::to_string(boundPort(qx2Client));
    EXPECT_TRUE(eventually([&] { return logged({1, "TCP", 2, "Incoming connection from " + peer}); }));
}

TEST_F(TcpProtocolServerTest, TurnsAwayAPortWithoutProtocol)
{
    const uint16_t port = addListener(16);
    ASSERT_NE(port, 0);
    const int fd = connect(port);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(closedByPeer(fd));
    EXPECT_TRUE(logged({2, "CPU", port, "Port not supported!"}));
}

TEST_F(TcpProtocolServerTest, TurnsAwayAPeerTheFilterRefuses)
{
    RefusingFilter filter;
    IpFilterInterface::setInstance(&filter);
    const int fd = connect();
    const bool closed = fd >= 0 && closedByPeer(fd);
    IpFilterInterface::setInstance(nullptr);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(logged(
        {2, "CPU", 0, "Connection not allowed on port " + std::to_string(port_) + " from 127.0.0.1!"}));

    const int admitted = connect();
    EXPECT_TRUE(echoes(admitted, "admitted"));
}

namespace {

constexpr char kRemote[] = "10.61.9.1";

// A client from the remote address whose one request is held at the gate resets its
// connection: the request runs on for a peer that has gone.
void goneWhileItsRequestRuns(uint16_t port)
{
    EchoGate::close();
    const int first = connectFromAlias(kRemote, port);
    ASSERT_GE(first, 0);
    const bool held = writeBytes(first, "HOLD\n") && eventually([] { return EchoGate::held() == 1; });
    const linger abort{1, 0};
    setsockopt(first, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(first);
    ASSERT_TRUE(held);
}

} // namespace

// A port with one remote place and the loopback's, as the QX3 port has them.
class TcpProtocolServerOneRemotePlace : public TcpProtocolServerTest {
protected:
    void SetUp() override
    {
        TcpProtocolServerTest::SetUp();
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
        if (const std::string why = addLoopbackAlias(kRemote); !why.empty()) {
            GTEST_SKIP() << "no remote address on the loopback: " << why;
        }
        listeners_.push_back(std::make_unique<TcpProtocolClientAcceptor>(&log_));
        remoteAcceptor_ = listeners_.back().get();
        remotePort_ = listenOnFreePort(*remoteAcceptor_);
        ASSERT_NE(remotePort_, 0);
        ASSERT_EQ(server_.addListener(remoteAcceptor_, remoteAcceptor_->limitRemoteClients(1)), 0);
        table_.qx3Port = remotePort_;
        mapPorts();
    }

    TcpProtocolClientAcceptor* remoteAcceptor_ = nullptr;
    uint16_t remotePort_ = 0;
};

// Its remote client resets while its request runs; the answer is then written on the
// coordinator's thread, which wakes nothing. The next remote newcomer takes the place at once:
// the gone client is no longer counted, and its last answer wakes the server, which lets it
// go, instead of both waiting for the server's next time-out.
TEST_F(TcpProtocolServerOneRemotePlace,
       ARemotePlaceWhoseClientHasGoneTakesTheNextNewcomerMendsRefusalWithAFreePlace)
{
    goneWhileItsRequestRuns(remotePort_);
    EchoGate::open();
    ASSERT_TRUE(eventually([&] {
        return linesContaining("Sending response failed") == 1 && coordinator_->pendingResponseCount() == 0;
    })) << "the answer was written, into the reset connection";

    const int newcomer = connectFromAlias(kRemote, remotePort_);
    ASSERT_GE(newcomer, 0);
    clients_.push_back(newcomer);
    EXPECT_TRUE(echoes(newcomer, "newcomer")) << "turned away while the place was free";
}

// While the request of a remote client that has gone still runs, that client takes neither
// place: a remote newcomer takes the remote one and a loopback newcomer (the front panel) the
// loopback's. Before, the acceptor no longer counted the gone client but the port's list did,
// so the remote newcomer took the loopback's place and the front panel was turned away.
TEST_F(TcpProtocolServerOneRemotePlace,
       AGoneClientsRequestInFlightTakesNoPlaceMendsLoopbackPlaceTakenByARemoteClient)
{
    goneWhileItsRequestRuns(remotePort_);
    // The server learns of the reset in the pass it wakes.
    ASSERT_TRUE(eventually([&] { return remoteAcceptor_->liveCount() == 0; }));

    const int remote = connectFromAlias(kRemote, remotePort_);
    const int loopback = connectLoopback(remotePort_);
    ASSERT_GE(remote, 0);
    ASSERT_GE(loopback, 0);
    clients_.push_back(remote);
    clients_.push_back(loopback);
    // Both are served before the gone client's request ends.
    EXPECT_TRUE(eventually([&] { return linesContaining("Incoming connection from 127.0.0.1") == 1; }))
        << "the loopback's place went to a remote client";
    // Their requests wait behind the held one, on the port's one processor.
    const bool remoteAsked = writeBytes(remote, "remote\n");
    const bool loopbackAsked = writeBytes(loopback, "loopback\n");
    EchoGate::open();
    EXPECT_TRUE(remoteAsked && readFor(remote, 13) == "echo:remote\r\n");
    EXPECT_TRUE(loopbackAsked && readFor(loopback, 15) == "echo:loopback\r\n")
        << "the loopback's place went to a remote client";
}

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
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

// The port table names each port's protocol: the debug port takes one client, answered by the
// debug protocol's own worker.
TEST_F(TcpProtocolServerTest, GivesEachPortItsProtocol)
{
    table_.debugPort = addListener(1);
    ASSERT_NE(table_.debugPort, 0);
    table_.qx2Port = addListener(16);
    ASSERT_NE(table_.qx2Port, 0);
    mapPorts();

    const int first = connect(table_.debugPort);
    EXPECT_TRUE(echoes(first, "PING"));
    const int second = connect(table_.debugPort);
    EXPECT_TRUE(closedByPeer(second));
    EXPECT_TRUE(echoes(first, "AGAIN"));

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

// A debug command waits for its board, here at the gate, as one on a board that has stopped
// answering waits out its time-out. Meanwhile the server reads the other clients, accepts new
// ones and serves them. Before, the command was answered on the server's thread, which served
// no one else until it was done.
TEST_F(TcpProtocolServerTest, ADebugCommandWaitingOnABoardHoldsNoReadNorAcceptMendsOneClientHoldingEveryOther)
{
    listeners_.push_back(std::make_unique<TcpProtocolClientAcceptor>(&log_));
    const uint16_t debugPort = listenOnFreePort(*listeners_.back());
    ASSERT_NE(debugPort, 0);
    ASSERT_EQ(server_.addListener(listeners_.back().get(), 1), 0);
    table_.debugPort = debugPort;
    mapPorts();
    const int qx3 = connect();
    ASSERT_TRUE(echoes(qx3, "first"));
    const int debug = connect(debugPort);
    ASSERT_GE(debug, 0);

    EchoGate::close();
    ASSERT_TRUE(writeBytes(debug, "HOLD\nafter\n"));
    ASSERT_TRUE(eventually([] { return EchoGate::held() == 1; }));
    EXPECT_TRUE(echoes(qx3, "between")) << "a connected client's request, read and answered";
    const int newcomer = connect();
    EXPECT_TRUE(echoes(newcomer, "newcomer")) << "a new connection, accepted and answered";
    EXPECT_EQ(EchoGate::held(), 1) << "all while the debug command still waits";

    EchoGate::open();
    const std::string expected = "echo:HOLD\r\necho:after\r\n";
    EXPECT_EQ(readFor(debug, expected.size()), expected) << "the debug client's answers, in order";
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
// the last answer wakes the server, which lets the gone client go, and the server lets go what
// has ended before it accepts, instead of both waiting for the server's next time-out.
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

// A client whose peer has gone keeps its remote place while its requests run: they still run
// and its descriptors are still open. The place kept for the loopback stays free for the front
// panel. Before, a gone client took no place at all, so a peer that connected, asked and reset
// in a loop piled up gone clients without bound, and with them descriptors and memory.
TEST_F(TcpProtocolServerOneRemotePlace,
       AGoneClientKeepsItsRemotePlaceWhileItsRequestRunsMendsGoneClientsWithoutBound)
{
    goneWhileItsRequestRuns(remotePort_);
    const int refused = connectFromAlias(kRemote, remotePort_);
    ASSERT_GE(refused, 0);
    clients_.push_back(refused);
    EXPECT_TRUE(closedByPeer(refused)) << "a remote newcomer took a place a gone client still holds";
    EXPECT_EQ(remoteAcceptor_->liveCount(), 1u);

    const int loopback = connectLoopback(remotePort_);
    ASSERT_GE(loopback, 0);
    EXPECT_TRUE(eventually([&] { return linesContaining("Incoming connection from 127.0.0.1") == 1; }))
        << "the loopback's place went to a gone client";
    // Its request waits behind the held one, on the port's one processor.
    const bool loopbackAsked = writeBytes(loopback, "loopback\n");
    EchoGate::open();
    EXPECT_TRUE(loopbackAsked && readFor(loopback, 15) == "echo:loopback\r\n");
    close(loopback);

    // Once the gone client's request has run, its place is free again.
    EXPECT_TRUE(eventually([&] { return remoteAcceptor_->liveCount() == 0; }));
    const int remote = connectFromAlias(kRemote, remotePort_);
    ASSERT_GE(remote, 0);
    clients_.push_back(remote);
    EXPECT_TRUE(echoes(remote, "remote")) << "turned away while the place was free";
}

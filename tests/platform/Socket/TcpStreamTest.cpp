#include "Socket/TcpStream.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <thread>

#include "Eventually.hpp"
#include "Loopback.hpp"
#include "NetworkNamespace.hpp"
#include "Socket/TcpConnectorStream.hpp"

namespace {

struct ExpectedOption {
    int level;
    int name;
    int value;
    const char* label;
};

// Keepalive idle and interval are in seconds and TCP_USER_TIMEOUT in milliseconds: 5 probes 1 s
// apart after 5 idle seconds, and a 3 s limit on unacknowledged data.
const ExpectedOption kExpectedOptions[] = {
    {SOL_SOCKET, SO_REUSEADDR, 1, "SO_REUSEADDR"},
    {SOL_SOCKET, SO_KEEPALIVE, 1, "SO_KEEPALIVE"},
    {IPPROTO_TCP, TCP_KEEPCNT, 5, "TCP_KEEPCNT"},
    {IPPROTO_TCP, TCP_KEEPIDLE, 5, "TCP_KEEPIDLE"},
    {IPPROTO_TCP, TCP_KEEPINTVL, 1, "TCP_KEEPINTVL"},
    {IPPROTO_TCP, TCP_NODELAY, 1, "TCP_NODELAY"},
    {IPPROTO_TCP, TCP_USER_TIMEOUT, 3000, "TCP_USER_TIMEOUT"},
};

void expectAllOptions(int fd)
{
    for (const ExpectedOption& option : kExpectedOptions) {
        EXPECT_EQ(socketOption(fd, option.level, option.name), option.value) << option.label;
    }
}

// A served connection: our stream on the accepted side, a plain libc client on the other.
struct Connection {
    LoopbackServer server;
    int client = -1;
    std::unique_ptr<TcpStream> stream;

    Connection()
    {
        // The connect completes through the listen backlog before acceptOne runs, so one thread
        // can do both.
        client = connectLoopback(server.port);
        const int accepted = server.acceptOne();
        EXPECT_GE(client, 0);
        EXPECT_GE(accepted, 0);
        stream = std::make_unique<TcpStream>(accepted, IpV4SocketAddress("127.0.0.1", 1));
    }
    ~Connection()
    {
        if (client >= 0) {
            close(client);
        }
    }
    void closeClient()
    {
        // Reset to -1 so the destructor doesn't close the descriptor a second time.
        close(client);
        client = -1;
    }
};

TEST(TcpStream, ConfigureAppliesTheWholeOptionTable)
{
    Connection c;
    EXPECT_EQ(c.stream->configure(), 0);
    expectAllOptions(c.stream->getFd());
}

TEST(TcpStream, TheFirstFailingOptionStopsTheTable)
{
    // A Unix stream takes the socket-level rows and refuses the first TCP row.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    TcpStream stream(pair[0], IpV4SocketAddress("127.0.0.1", 1));
    // The two socket-level options are set before the first TCP option fails, so they remain in
    // effect.
    EXPECT_EQ(stream.configure(), -1);
    EXPECT_EQ(socketOption(pair[0], SOL_SOCKET, SO_REUSEADDR), 1);
    EXPECT_EQ(socketOption(pair[0], SOL_SOCKET, SO_KEEPALIVE), 1);
    close(pair[1]);
}

TEST(TcpStream, BytesAvailableCountsUnreadBytesAndReportsZeroOnFailure)
{
    Connection c;
    EXPECT_EQ(c.stream->bytesAvailable(), 0);
    ASSERT_EQ(write(c.client, "hello", 5), 5);
    // The bytes may arrive after write returns, so the count is polled.
    EXPECT_TRUE(eventually([&] { return c.stream->bytesAvailable() == 5; }));
    char buffer[8];
    EXPECT_EQ(c.stream->read(buffer, 2), 2);
    EXPECT_EQ(c.stream->bytesAvailable(), 3);

    c.stream->close();
    // Once closed, the stream reports 0 rather than an error.
    EXPECT_EQ(c.stream->bytesAvailable(), 0);
}

TEST(TcpStream, IsDisconnectedOncePeerClosedEvenWithUnreadBytes)
{
    Connection c;
    EXPECT_FALSE(c.stream->isDisconnected());
    ASSERT_EQ(write(c.client, "last words", 10), 10);
    c.closeClient();
    EXPECT_TRUE(eventually([&] { return c.stream->isDisconnected(); })) << "CLOSE_WAIT is disconnected";
    EXPECT_EQ(c.stream->bytesAvailable(), 10) << "the unread bytes are still there";

    c.stream->close();
    EXPECT_TRUE(c.stream->isDisconnected()) << "a state that cannot be read counts as disconnected";
}

// A peer that only shut its sending side can still take what is sent; one that reset the
// connection cannot, even while its last bytes wait unread.
TEST(TcpStream, HasEndedAfterAResetButNotAfterAHalfClose)
{
    Connection halfClosed;
    EXPECT_FALSE(halfClosed.stream->hasEnded());
    // SHUT_WR sends only a FIN; the client can still receive.
    ASSERT_EQ(shutdown(halfClosed.client, SHUT_WR), 0);
    EXPECT_TRUE(eventually([&] { return halfClosed.stream->isDisconnected(); }));
    EXPECT_FALSE(halfClosed.stream->hasEnded());

    Connection reset;
    ASSERT_EQ(write(reset.client, "last words", 10), 10);
    EXPECT_TRUE(eventually([&] { return reset.stream->bytesAvailable() == 10; }));
    // l_onoff 1 with l_linger 0 makes close send a reset instead of a FIN.
    const linger abort{1, 0};
    ASSERT_EQ(setsockopt(reset.client, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort)), 0);
    reset.closeClient();
    EXPECT_TRUE(eventually([&] { return reset.stream->hasEnded(); }));
    // Bytes already in the receive queue are expected to stay countable after the reset.
    EXPECT_EQ(reset.stream->bytesAvailable(), 10);

    reset.stream->close();
    EXPECT_TRUE(reset.stream->hasEnded()) << "a state that cannot be read counts as ended";
}

TEST(TcpStream, HasErrorAfterAResetAndWhenClosed)
{
    Connection c;
    EXPECT_FALSE(c.stream->hasError());
    const linger abort{1, 0}; // close with RST
    ASSERT_EQ(setsockopt(c.client, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort)), 0);
    c.closeClient();
    EXPECT_TRUE(eventually([&] { return c.stream->isDisconnected(); }));
    EXPECT_TRUE(c.stream->hasError());

    c.stream->close();
    EXPECT_TRUE(c.stream->hasError());
}

TEST(TcpConnectorStream, StartsClosedThenConfiguresAndConnects)
{
    LoopbackServer server;
    TcpConnectorStream stream(IpV4SocketAddress("127.0.0.1", server.port), nullptr);
    EXPECT_FALSE(stream.isOpen());
    // connect fails until configure has made the socket.
    EXPECT_EQ(stream.connect(), -1);

    ASSERT_EQ(stream.configure(), 0);
    expectAllOptions(stream.getFd());
    EXPECT_TRUE(isCloseOnExec(stream.getFd()));
    ASSERT_EQ(stream.connect(), 0);

    const int accepted = server.acceptOne();
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(stream.writeAll("ping", 4), 4);
    char buffer[4];
    EXPECT_EQ(read(accepted, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    close(accepted);

    char text[32];
    ASSERT_GT(stream.getPeerAddress().toString(text, sizeof(text)), 0);
    // The peer address is the one the connector was built with.
    EXPECT_EQ(std::string(text), "127.0.0.1:" + std::to_string(server.port));
}

TEST(TcpConnectorStream, ConnectToAClosedPortFails)
{
    uint16_t port = 0;
    {
        // The server is destroyed at once, so nothing listens on its port and the connect is
        // refused.
        LoopbackServer gone;
        port = gone.port;
    }
    TcpConnectorStream stream(IpV4SocketAddress("127.0.0.1", port), nullptr);
    ASSERT_EQ(stream.configure(), 0);
    EXPECT_EQ(stream.connect(), -1);
    EXPECT_EQ(errno, ECONNREFUSED);
}

// Each case runs configure on its own thread, since entering a namespace moves the thread.
int configureOnOwnThread(TcpConnectorStream& stream, std::string* namespaceAfter = nullptr)
{
    // -2 would mean the thread never ran, and -3 marks a configure that succeeded followed by a
    // failed connect.
    int result = -2;
    std::thread([&] {
        result = stream.configure();
        if (result == 0 && stream.connect() != 0) {
            result = -3;
        }
        if (namespaceAfter != nullptr) {
            *namespaceAfter = currentNetworkNamespace();
        }
    }).join();
    return result;
}

TEST(TcpConnectorStream, NamespacePathThatCannotBeOpenedIsPassedOver)
{
    LoopbackServer server;
    TcpConnectorStream stream(IpV4SocketAddress("127.0.0.1", server.port), "/nonexistent/netns/x");
    // A path that can't be opened is skipped, and the socket is made in the current namespace.
    EXPECT_EQ(configureOnOwnThread(stream), 0);
}

TEST(TcpConnectorStream, NamespacePathThatIsNoNamespaceFailsTheConfigure)
{
    // A regular temporary file opens but is no namespace, so entering it fails and the stream must
    // stay closed.
    char path[] = "/tmp/zr2s-not-a-namespace-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    LoopbackServer server;
    TcpConnectorStream stream(IpV4SocketAddress("127.0.0.1", server.port), path);
    EXPECT_EQ(configureOnOwnThread(stream), -1);
    EXPECT_FALSE(stream.isOpen());
    unlink(path);
}

TEST(TcpConnectorStream, ConnectsFromInsideTheGivenNamespace)
{
    NamespaceThread other;
    if (!other.available()) {
        GTEST_SKIP() << "cannot create a network namespace here: " << other.error();
    }
    // The two namespaces must differ, or reaching the server would prove nothing.
    ASSERT_NE(other.name(), currentNetworkNamespace());
    // The server listens on the other namespace's loopback: only a socket made there reaches it.
    TcpConnectorStream stream(IpV4SocketAddress("127.0.0.1", other.server().port), other.path().c_str());
    std::string namespaceAfter;
    EXPECT_EQ(configureOnOwnThread(stream, &namespaceAfter), 0);
    EXPECT_EQ(namespaceAfter, other.name()) << "the thread stays in the namespace";
    const int accepted = other.server().acceptOne();
    EXPECT_GE(accepted, 0);
    if (accepted >= 0) {
        close(accepted);
    }
}

} // namespace

/*
 * Tests TcpListener against libc peers: where it binds, the options and close-on-exec state of
 * accepted streams, rejecting, a port already in use, calls made before listening, and listening
 * inside another network namespace. ListeningFixture listens on port 0 and reads the real port
 * with boundPort, since getPort is expected to keep the requested 0. childInherits spawns a shell
 * that checks /proc/self/fd, which shows whether a descriptor survives exec.
 */
#include "Socket/TcpListener.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "Loopback.hpp"
#include "NetworkNamespace.hpp"

extern char** environ;

namespace {

// Whether a freshly started program finds descriptor fd open.
bool childInherits(int fd)
{
    const std::string script = "[ -e /proc/self/fd/" + std::to_string(fd) + " ]";
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        ADD_FAILURE() << "cannot start /bin/sh";
        // Returning true when the shell can't start makes the not-inherited expectation fail along
        // with the recorded failure.
        return true;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The shell exits 0 only if the descriptor exists in the new program; any abnormal exit counts
    // as not inherited.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Listens on an ephemeral port (0): the stored port is the one asked for, the real one comes
// from the socket.
struct ListeningFixture : testing::Test {
    TcpListener listener;
    uint16_t port = 0;
    void SetUp() override
    {
        ASSERT_EQ(listener.listen(0, nullptr), 0);
        port = boundPort(listener.getFd());
        ASSERT_NE(port, 0);
    }
};

using TcpListenerServing = ListeningFixture;

TEST_F(TcpListenerServing, ListensOnEveryAddressWithReuse)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    ASSERT_EQ(getsockname(listener.getFd(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    EXPECT_EQ(address.sin_addr.s_addr, htonl(INADDR_ANY));
    EXPECT_EQ(socketOption(listener.getFd(), SOL_SOCKET, SO_REUSEADDR), 1);
    EXPECT_EQ(socketOption(listener.getFd(), SOL_SOCKET, SO_ACCEPTCONN), 1);
    EXPECT_TRUE(isCloseOnExec(listener.getFd()));
    EXPECT_EQ(listener.getPort(), 0);
}

TEST_F(TcpListenerServing, AcceptGivesAConfiguredStreamWithThePeerAddress)
{
    const int client = connectLoopback(port);
    ASSERT_GE(client, 0);
    std::unique_ptr<TcpStream> stream(listener.accept());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(socketOption(stream->getFd(), SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(socketOption(stream->getFd(), IPPROTO_TCP, TCP_NODELAY), 1);
    // TCP_USER_TIMEOUT is in milliseconds, so 3000 is three seconds.
    EXPECT_EQ(socketOption(stream->getFd(), IPPROTO_TCP, TCP_USER_TIMEOUT), 3000);

    char text[32];
    ASSERT_GT(stream->getPeerAddress().toString(text, sizeof(text)), 0);
    // The peer address must be the client's own local address, port included.
    EXPECT_EQ(std::string(text), "127.0.0.1:" + std::to_string(boundPort(client)));

    ASSERT_EQ(write(client, "x", 1), 1);
    char byte = 0;
    EXPECT_EQ(stream->read(&byte, 1), 1);
    close(client);
}

TEST_F(TcpListenerServing, AcceptedStreamsAreNotInheritedByStartedPrograms)
{
    const int client = connectLoopback(port);
    ASSERT_GE(client, 0);
    std::unique_ptr<TcpStream> stream(listener.accept());
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(isCloseOnExec(stream->getFd()));
    EXPECT_FALSE(childInherits(stream->getFd()));
    // stderr is normally inherited, so this proves the probe can see inherited descriptors and the
    // false result above is meaningful.
    EXPECT_TRUE(childInherits(STDERR_FILENO)) << "the probe itself must see inherited descriptors";
    close(client);
}

TEST_F(TcpListenerServing, RejectClosesThePendingConnection)
{
    const int client = connectLoopback(port);
    ASSERT_GE(client, 0);
    listener.reject();
    char byte = 0;
    // Both 0, an orderly close, and -1, a reset, count as the connection ending.
    EXPECT_LE(read(client, &byte, 1), 0) << "the client sees its connection end";
    close(client);
}

TEST_F(TcpListenerServing, ASecondListenerOnTheSamePortFailsAndKeepsNothingOpen)
{
    TcpListener second;
    // The fixture's listener still holds port, so this listen fails, and the failed listener must
    // keep nothing open and getPort at 0.
    EXPECT_EQ(second.listen(port, nullptr), -1);
    EXPECT_FALSE(second.isOpen());
    EXPECT_EQ(second.getPort(), 0);
}

TEST(TcpListener, AcceptAndRejectWithoutListeningDoNothing)
{
    TcpListener listener;
    EXPECT_EQ(listener.accept(), nullptr);
    listener.reject();
    EXPECT_FALSE(listener.isOpen());
}

TEST(TcpListener, ANamespacePathThatCannotBeOpenedFails)
{
    TcpListener listener;
    int result = 0;
    // Run on a separate thread, since a namespace listen may move the calling thread into another
    // namespace.
    std::thread([&] { result = listener.listen(0, "/nonexistent/netns/x"); }).join();
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(listener.isOpen());
}

TEST(TcpListener, ListensInsideTheGivenNamespace)
{
    NamespaceThread other;
    if (!other.available()) {
        GTEST_SKIP() << "cannot create a network namespace here: " << other.error();
    }
    TcpListener listener;
    int result = -1;
    int reached = -1;
    std::string namespaceAfter;
    // The listen, the namespace check and the client connect all run on the thread that entered
    // the namespace, since only a socket made there reaches the listener's loopback.
    std::thread([&] {
        result = listener.listen(0, other.path().c_str());
        namespaceAfter = currentNetworkNamespace();
        reached = connectLoopback(boundPort(listener.getFd()));
    }).join();
    ASSERT_EQ(result, 0);
    EXPECT_EQ(namespaceAfter, other.name());
    ASSERT_GE(reached, 0) << "a client inside the namespace reaches the listener";
    std::unique_ptr<TcpStream> stream(listener.accept());
    EXPECT_NE(stream, nullptr);
    close(reached);
}

} // namespace

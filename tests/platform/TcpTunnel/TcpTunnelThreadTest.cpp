/*
 * Tests the thread that serves TCP tunnels by registering tunnels on loopback ports, starting the
 * thread, connecting client sockets and checking what reaches a LoopbackServer acting as the
 * remote. The fixture owns one TcpTunnelThread and records each tunnel port and socket a test
 * opens. TearDown stops the thread first, then removes the recorded tunnels and closes the
 * sockets. A tunnel is either built by the thread from a remote address or owned by the caller and
 * passed by pointer. WatchedTunnel counts its closes and flags its deletion, so tests can see what
 * the thread did to a caller's tunnel.
 */
#include "TcpTunnel/TcpTunnelThread.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "TempRoot.hpp"
#include "TunnelTestSupport.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// A caller-owned tunnel that tells when it is closed and deleted.
class WatchedTunnel : public TcpTunnel {
public:
    // Passes null for the base's two further arguments; deleted_ refers to the test's flag, so
    // that flag must outlive the tunnel.
    WatchedTunnel(const IpV4SocketAddress& remote, std::atomic<bool>& deleted)
        : TcpTunnel(remote, nullptr, nullptr), deleted_(deleted)
    {
    }
    // Raising the flag on destruction lets a test tell whether the thread deleted a tunnel it did
    // not create.
    ~WatchedTunnel() override { deleted_ = true; }
    // Counts each call before running the base close; tests expect 0 when the listen failed and 1
    // when the thread released a tunnel.
    void close() override
    {
        ++closes;
        TcpTunnel::close();
    }
    std::atomic<int> closes{0};

private:
    std::atomic<bool>& deleted_;
};

class TcpTunnelThreadTest : public testing::Test {
protected:
    void SetUp() override
    {
        // With SIGPIPE ignored, writing to a socket whose peer has closed returns an error instead
        // of killing the test process.
        signal(SIGPIPE, SIG_IGN); // as the daemon does
        // Every test connects through this server, so a zero port means there is nothing to test
        // against.
        ASSERT_NE(remote_.port, 0);
    }
    void TearDown() override
    {
        thread_.stop();
        for (uint16_t port : ports_) {
            thread_.removeTunnel(port);
        }
        for (int fd : fds_) {
            close(fd);
        }
    }

    // A tunnel created by the thread, to the remote, on a port of our range.
    uint16_t addTunnel(const IpV4SocketAddress& remote, const char* outgoingNamespace = nullptr)
    {
        // withFreePort offers this process's candidate ports until addTunnel returns 0; a result
        // of 0 means every candidate failed.
        const uint16_t port = withFreePort([&](uint16_t candidate) {
            return thread_.addTunnel(candidate, remote, nullptr, outgoingNamespace);
        });
        EXPECT_NE(port, 0);
        ports_.push_back(port);
        return port;
    }

    // Returns fd unchanged, so a call can be wrapped around a connect or accept and the socket is
    // closed in TearDown whatever the test's outcome.
    int track(int fd)
    {
        fds_.push_back(fd);
        return fd;
    }

    TempRoot root_;
    LoopbackServer remote_;
    TcpTunnelThread thread_;
    std::vector<uint16_t> ports_;
    std::vector<int> fds_;
};

TEST_F(TcpTunnelThreadTest, CarriesAConversationAndEndsWithIt)
{
    const uint16_t port = addTunnel(addressOf(remote_));
    ASSERT_EQ(thread_.start(), 0);
    char name[Thread::kNameSize] = {};
    thread_.getName(name, sizeof name);
    EXPECT_STREQ(name, "TcpTunnel");

    const int client = track(connectLoopback(port));
    ASSERT_GE(client, 0);
    const int remote = track(remote_.acceptOne());
    ASSERT_GE(remote, 0) << "the tunnel connects on the client's behalf";

    // The payloads are thousands of bytes of cycling letters, so a lost, repeated or reordered
    // chunk makes the comparison fail.
    const std::string request = pattern(5000);
    ASSERT_TRUE(writeText(client, request));
    EXPECT_EQ(readFor(remote, request.size()), request);
    const std::string answer = pattern(7000);
    ASSERT_TRUE(writeText(remote, answer));
    EXPECT_EQ(readFor(client, answer.size()), answer);

    close(client);
    // Closing the client must reach the connection the tunnel opened to the remote.
    EXPECT_TRUE(closedByPeer(remote));

    // The 3000 ms bound leaves margin over the one-second pass the message names.
    const auto start = Clock::now();
    EXPECT_EQ(thread_.stop(), 0);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 3000)
        << "a pass waits at most a second";
}

TEST_F(TcpTunnelThreadTest, ServesEveryTunnelIndependently)
{
    // A second server, so each tunnel's bytes can be checked at its own remote.
    LoopbackServer otherRemote;
    const uint16_t first = addTunnel(addressOf(remote_));
    const uint16_t second = addTunnel(addressOf(otherRemote));
    ASSERT_EQ(thread_.start(), 0);

    const int toFirst = track(connectLoopback(first));
    const int toSecond = track(connectLoopback(second));
    // Both clients connect before either remote accepts; each remote must then receive only its
    // own tunnel's text.
    const int atFirst = track(remote_.acceptOne());
    const int atSecond = track(otherRemote.acceptOne());
    ASSERT_GE(atFirst, 0);
    ASSERT_GE(atSecond, 0);
    ASSERT_TRUE(writeText(toFirst, "one"));
    ASSERT_TRUE(writeText(toSecond, "two"));
    EXPECT_EQ(readFor(atFirst, 3), "one");
    EXPECT_EQ(readFor(atSecond, 3), "two");
}

TEST_F(TcpTunnelThreadTest, APortInUseIsRefusedAndLeavesNoTunnel)
{
    // The remote's own port is taken by its listener.
    EXPECT_EQ(thread_.addTunnel(remote_.port, addressOf(remote_), nullptr, nullptr), -1);
    std::atomic<bool> deleted{false};
    WatchedTunnel given(addressOf(remote_), deleted);
    EXPECT_EQ(thread_.addTunnel(remote_.port, &given), -1);

    ASSERT_EQ(thread_.start(), 0);
    // Connecting to the refused port after start reaches the remote's own listener directly,
    // showing the refusals left nothing bound there.
    const int client = track(connectLoopback(remote_.port));
    ASSERT_GE(client, 0);
    const int accepted = track(remote_.acceptOne());
    EXPECT_GE(accepted, 0) << "the port's owner still gets its clients";
    thread_.removeTunnel(remote_.port); // nothing there: no effect
    // The failed listen is not followed by a close, unlike the duplicate-port case in the next
    // test.
    EXPECT_EQ(given.closes, 0);
}

TEST_F(TcpTunnelThreadTest, ASecondTunnelUnderAPortAlreadyServedIsRefused)
{
    // Port 0 listens wherever the system chooses, so both listens succeed; a second entry
    // under the same number would orphan the first.
    ASSERT_EQ(thread_.addTunnel(0, addressOf(remote_), nullptr, nullptr), 0);
    // Recorded so TearDown removes the single entry kept under 0.
    ports_.push_back(0);
    EXPECT_EQ(thread_.addTunnel(0, addressOf(remote_), nullptr, nullptr), -1);
    std::atomic<bool> deleted{false};
    WatchedTunnel given(addressOf(remote_), deleted);
    EXPECT_EQ(thread_.addTunnel(0, &given), -1);
    // This tunnel's listen succeeded before the duplicate was found, so the refusal closes it
    // exactly once.
    EXPECT_EQ(given.closes, 1) << "its listener is closed again";
}

TEST_F(TcpTunnelThreadTest, RemovingATunnelClosesItAndDeletesOnlyTheOneCreatedHere)
{
    std::atomic<bool> givenDeleted{false};
    // Held in a unique_ptr so the caller's tunnel lives until the end of the test, after the
    // thread has let go of it.
    auto given = std::make_unique<WatchedTunnel>(addressOf(remote_), givenDeleted);
    const uint16_t givenPort =
        withFreePort([&](uint16_t port) { return thread_.addTunnel(port, given.get()); });
    ASSERT_NE(givenPort, 0);
    const uint16_t createdPort = addTunnel(addressOf(remote_));
    ASSERT_EQ(thread_.start(), 0);

    const int viaGiven = track(connectLoopback(givenPort));
    const int remoteOfGiven = track(remote_.acceptOne());
    const int viaCreated = track(connectLoopback(createdPort));
    const int remoteOfCreated = track(remote_.acceptOne());
    ASSERT_GE(remoteOfGiven, 0);
    ASSERT_GE(remoteOfCreated, 0);

    // Removing each tunnel must close both its client and remote connections, checked below.
    thread_.removeTunnel(givenPort);
    thread_.removeTunnel(createdPort);

    EXPECT_EQ(given->closes, 1);
    // The created tunnel is deleted by the thread, while the caller's one is only closed.
    EXPECT_FALSE(givenDeleted) << "the caller's tunnel stays the caller's";
    for (int fd : {viaGiven, remoteOfGiven, viaCreated, remoteOfCreated}) {
        // Waits up to 2000 ms per socket for the peer's close to arrive.
        EXPECT_TRUE(closedByPeer(fd, 2000));
    }
    // Parallel tests may bind a freed port at once: what counts is that nothing reaches the
    // remote through the removed tunnels any more.
    for (const uint16_t port : {givenPort, createdPort}) {
        const int fd = connectLoopback(port);
        // A connect may succeed if another process took the port; the test fails only if the
        // remote accepts within 300 ms.
        if (fd >= 0) {
            track(fd);
            EXPECT_LT(remote_.acceptOne(300), 0) << "port " << port << " still forwards";
        }
    }
}

TEST_F(TcpTunnelThreadTest, ATunnelAddedWhileRunningIsServed)
{
    ASSERT_EQ(thread_.start(), 0);
    const uint16_t port = addTunnel(addressOf(remote_));
    const int client = track(connectLoopback(port));
    // The 3000 ms accept wait covers a pass already under way when the tunnel was added.
    const int remote = track(remote_.acceptOne(3000));
    ASSERT_GE(remote, 0) << "served from the pass after the one under way";
    ASSERT_TRUE(writeText(client, "late"));
    EXPECT_EQ(readFor(remote, 4), "late");
}

TEST_F(TcpTunnelThreadTest, ConnectsOutFromTheOutgoingNamespace)
{
    NamespaceThread inside;
    if (!inside.available()) {
        GTEST_SKIP() << "cannot create a network namespace here: " << inside.error();
    }
    // The daemon's paths are taken under its root: point this one at the real namespace.
    const std::string nsPath = "/run/netns/remote";
    root_.makeParent(nsPath);
    // The symlink under the temporary root makes the daemon's namespace path resolve to the
    // namespace created by inside.
    std::filesystem::create_symlink(inside.path(), root_.hostPath(nsPath));

    // Only the remote inside the namespace listens on this address.
    const uint16_t port = addTunnel(addressOf(inside.server()), nsPath.c_str());
    ASSERT_EQ(thread_.start(), 0);
    const int client = track(connectLoopback(port));
    const int remote = track(inside.server().acceptOne());
    ASSERT_GE(remote, 0);
    ASSERT_TRUE(writeText(client, "across"));
    EXPECT_EQ(readFor(remote, 6), "across");
    ASSERT_TRUE(writeText(remote, "back"));
    EXPECT_EQ(readFor(client, 4), "back");
}

TEST(TcpTunnelThreadInstance, IsOneObjectForTheProcess)
{
    EXPECT_EQ(TcpTunnelThread::getInstance(), TcpTunnelThread::getInstance());
    // The shared instance is not running until a user starts it.
    EXPECT_FALSE(TcpTunnelThread::getInstance()->isRunning()) << "started by its user";
}

} // namespace

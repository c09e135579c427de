/*
 * Tests UnixDomainSocket against a real datagram socket bound inside a TempRoot directory. The
 * Receiver helper binds at the path the socket under test connects to, then reads back whatever
 * arrived without blocking. Each test builds its own root and receivers, so no state is shared
 * between tests. The tests cover datagram boundaries, failure on a missing path, refusal of an
 * over-long path, and replacing the socket on reconnect.
 */
#include "Socket/UnixDomainSocket.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Loopback.hpp"
#include "TempRoot.hpp"

namespace {

// A bound datagram receiver at a host path.
struct Receiver {
    // Binds a close-on-exec datagram socket at path. The size check keeps the path and its
    // terminating NUL inside sun_path, which is why path.size() + 1 bytes are copied.
    explicit Receiver(const std::string& path)
    {
        fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        EXPECT_LT(path.size(), sizeof(address.sun_path));
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        // bound is true only when both socket() and bind() succeed; on failure the message reports
        // the path and errno.
        bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        EXPECT_TRUE(bound) << path << ": " << std::strerror(errno);
    }
    ~Receiver() { close(fd); }
    // The next datagram, or "<none>" when nothing waits.
    std::string next()
    {
        char buffer[512];
        const ssize_t n = recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        return n < 0 ? std::string("<none>") : std::string(buffer, static_cast<size_t>(n));
    }
    int fd = -1;
    bool bound = false;
};

TEST(UnixDomainSocket, EachWriteIsOneDatagram)
{
    TempRoot root;
    Receiver receiver(root.hostPath("/log"));
    UnixDomainSocket socket;
    EXPECT_FALSE(socket.isOpen());
    ASSERT_EQ(socket.connect(root.hostPath("/log").c_str()), 0);
    EXPECT_TRUE(isCloseOnExec(socket.getFd()));
    // Two writes of 3 and 4 bytes must come back as two separate datagrams, in order, and nothing
    // must follow them.
    EXPECT_EQ(socket.write("abc", 3), 3);
    EXPECT_EQ(socket.write("defg", 4), 4);
    EXPECT_EQ(receiver.next(), "abc");
    EXPECT_EQ(receiver.next(), "defg");
    EXPECT_EQ(receiver.next(), "<none>");
}

TEST(UnixDomainSocket, AMissingPathLeavesAnOpenUnconnectedSocket)
{
    TempRoot root;
    UnixDomainSocket socket;
    // connect fails with -1 because no socket is bound at this path. The descriptor still stays
    // open, and a later write returns -1 instead of sending.
    EXPECT_EQ(socket.connect(root.hostPath("/dev/log").c_str()), -1);
    EXPECT_TRUE(socket.isOpen());
    EXPECT_EQ(socket.write("lost", 4), -1);
}

TEST(UnixDomainSocket, APathTooLongIsRefusedRatherThanCut)
{
    TempRoot root;
    // A socket at exactly 107 characters works; one character more must not reach it.
    std::string path = root.hostPath("/");
    // Pads the path with 'p' up to 107 characters, one below the 108 bytes that sun_path holds on
    // Linux, so the path and its NUL fill it exactly.
    path.append(107 - path.size(), 'p');
    ASSERT_EQ(path.size(), 107u);
    Receiver receiver(path);
    UnixDomainSocket socket;
    ASSERT_EQ(socket.connect(path.c_str()), 0);
    EXPECT_EQ(socket.write("fits", 4), 4);
    EXPECT_EQ(receiver.next(), "fits");

    // At 108 characters the NUL no longer fits. connect must fail with ENAMETOOLONG, not truncate
    // the path into the receiver's 107-character name, and the empty receiver confirms that
    // nothing leaked through.
    const std::string longer = path + "q";
    UnixDomainSocket tooLong;
    EXPECT_EQ(tooLong.connect(longer.c_str()), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_EQ(tooLong.write("wrong", 5), -1);
    EXPECT_EQ(receiver.next(), "<none>");
}

TEST(UnixDomainSocket, ConnectAgainReplacesTheSocket)
{
    TempRoot root;
    Receiver first(root.hostPath("/a"));
    Receiver second(root.hostPath("/b"));
    UnixDomainSocket socket;
    ASSERT_EQ(socket.connect(root.hostPath("/a").c_str()), 0);
    // Connecting a second time moves the socket to /b; the write lands only at the second
    // receiver.
    ASSERT_EQ(socket.connect(root.hostPath("/b").c_str()), 0);
    EXPECT_EQ(socket.write("to b", 4), 4);
    EXPECT_EQ(first.next(), "<none>");
    EXPECT_EQ(second.next(), "to b");
}

} // namespace

/*
 * Helpers for the tunnel tests: loopback addresses for a LoopbackServer or for a port with no
 * listener, the count of bytes pending on a socket, recognizable payloads, and picking a listen
 * port by trying candidates from a per-process range.
 */
#include "TunnelTestSupport.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

IpV4SocketAddress addressOf(const LoopbackServer& remote)
{
    return IpV4SocketAddress(IpV4Address(127, 0, 0, 1), remote.port);
}

IpV4SocketAddress refusingAddress()
{
    // A port that was just bound and released: nothing listens there.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding to port 0 lets the kernel choose a free port; once the socket is closed nothing
    // listens there, though another process may bind it meanwhile.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    const uint16_t port = boundPort(fd);
    close(fd);
    return IpV4SocketAddress(IpV4Address(127, 0, 0, 1), port);
}

int waiting(int fd)
{
    int count = -1;
    // FIONREAD gives the bytes ready to read; -1 when the ioctl fails.
    return ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

std::string pattern(size_t length)
{
    std::string text(length, ' ');
    for (size_t i = 0; i < length; ++i) {
        // Letters repeat every 26 bytes: index 27 holds 'b'.
        text[i] = static_cast<char>('a' + i % 26);
    }
    return text;
}

uint16_t withFreePort(const std::function<int(uint16_t)>& attempt)
{
    // Below the kernel's ephemeral range, spread by process id so parallel tests rarely meet.
    const unsigned base = 12000u + static_cast<unsigned>(getpid()) % 1000u * 16u;
    for (unsigned i = 0; i < 64; ++i) {
        const uint16_t port = static_cast<uint16_t>(base + i);
        if (attempt(port) == 0) {
            return port;
        }
    }
    // All 64 candidates were refused.
    return 0;
}

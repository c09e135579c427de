#include "Loopback.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "Socket/TcpListener.hpp"

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in loopbackAddress(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Clamped at 0 so that poll returns at once after the deadline; a negative time-out would make
// poll wait forever.
int millisecondsUntil(Clock::time_point end)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until fd is readable (data, EOF or an error) or the deadline passes.
bool readableBy(int fd, Clock::time_point end)
{
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        const int ready = poll(&wait, 1, millisecondsUntil(end));
        // An interrupted poll is retried with the time still left, not the full time-out.
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        return ready == 1;
    }
}

Clock::time_point after(int timeoutMs)
{
    return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

} // namespace

LoopbackServer::LoopbackServer()
{
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopbackAddress(0);
    // Port 0 lets the kernel choose. On any failure the port stays 0, and an fd that is already
    // open is still closed by the destructor.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(fd, 16) != 0) {
        return;
    }
    port = boundPort(fd);
}

LoopbackServer::~LoopbackServer()
{
    if (fd >= 0) {
        close(fd);
    }
}

int LoopbackServer::acceptOne(int timeoutMs)
{
    // Polling first keeps accept from blocking past the time-out.
    if (fd < 0 || !readableBy(fd, after(timeoutMs))) {
        return -1;
    }
    return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
}

int connectLoopback(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const sockaddr_in address = loopbackAddress(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

uint16_t boundPort(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

uint16_t listenOnFreePort(TcpListener& listener)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        socklen_t length = sizeof(address);
        // A zeroed address means any interface and port 0, so getsockname yields a port the kernel
        // just picked. The probe is closed before the listener takes that port, and another
        // process may take it in between, hence up to 50 tries.
        const bool bound = probe >= 0 &&
                           bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                           getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        if (probe >= 0) {
            close(probe);
        }
        // A nonzero result from listen counts as the port being taken, and the loop tries again.
        if (bound && listener.listen(ntohs(address.sin_port), nullptr) == 0) {
            return listener.getPort();
        }
    }
    return 0;
}

std::string readFor(int fd, size_t length, int timeoutMs)
{
    std::string text;
    const Clock::time_point end = after(timeoutMs);
    while (text.size() < length && readableBy(fd, end)) {
        char buffer[4096];
        // Never asks for more than is still missing, so bytes past length stay in the socket for a
        // later read.
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, length - text.size()));
        // 0 is the peer's close and a negative result is an error; either one ends the loop with
        // what has arrived.
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

bool writeText(int fd, const std::string& text)
{
    // A short write counts as failure; nothing is retried.
    return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

bool closedByPeer(int fd, int timeoutMs)
{
    const Clock::time_point end = after(timeoutMs);
    while (readableBy(fd, end)) {
        char buffer[4096];
        // 0 is an orderly close, and a negative result such as a reset also counts as closed; any
        // data is dropped and the wait goes on.
        if (read(fd, buffer, sizeof buffer) <= 0) {
            return true;
        }
    }
    return false;
}

bool closedByPeerWithoutData(int fd, int timeoutMs)
{
    if (!readableBy(fd, after(timeoutMs))) {
        return false;
    }
    char byte = 0;
    // A byte that does arrive makes the result false.
    return read(fd, &byte, 1) <= 0;
}

bool isCloseOnExec(int fd)
{
    const int flags = fcntl(fd, F_GETFD);
    return flags >= 0 && (flags & FD_CLOEXEC) != 0;
}

int socketOption(int fd, int level, int name)
{
    int value = 0;
    socklen_t length = sizeof(value);
    if (getsockopt(fd, level, name, &value, &length) != 0) {
        return -1000;
    }
    return value;
}

std::string addLoopbackAlias(const char* dotted)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::string("socket: ") + std::strerror(errno);
    }
    ifreq request{};
    // The alias label lo:1 puts the address on the loopback device beside its own address.
    std::strncpy(request.ifr_name, "lo:1", IFNAMSIZ - 1);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (inet_pton(AF_INET, dotted, &address.sin_addr) != 1) {
        close(fd);
        return std::string("not an address: ") + dotted;
    }
    std::memcpy(&request.ifr_addr, &address, sizeof(address));
    const int result = ioctl(fd, SIOCSIFADDR, &request);
    // errno is kept before close, which may change it. EEXIST counts as success, so a second call
    // with the same address also returns empty.
    const int error = errno;
    close(fd);
    return result == 0 || error == EEXIST ? std::string()
                                          : std::string("SIOCSIFADDR: ") + std::strerror(error);
}

int connectFromAlias(const char* dotted, uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (inet_pton(AF_INET, dotted, &address.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    // The same address, now with the port set, becomes the destination: the socket connects from
    // the alias to itself.
    address.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

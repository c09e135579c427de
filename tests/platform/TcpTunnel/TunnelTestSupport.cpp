#include "TunnelTestSupport.hpp"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

uint16_t boundPort(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

bool waitReadable(int fd, int timeoutMs)
{
    pollfd wait{fd, POLLIN, 0};
    int ready = 0;
    do {
        ready = poll(&wait, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready == 1;
}

}  // namespace

RemoteServer::RemoteServer()
{
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 16) != 0) {
        return;
    }
    port = boundPort(fd);
}

RemoteServer::~RemoteServer()
{
    if (fd >= 0) {
        close(fd);
    }
}

IpV4SocketAddress RemoteServer::address() const
{
    return IpV4SocketAddress(IpV4Address(127, 0, 0, 1), port);
}

int RemoteServer::acceptOne(int timeoutMs)
{
    if (!waitReadable(fd, timeoutMs)) {
        return -1;
    }
    return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
}

IpV4SocketAddress refusingAddress()
{
    // A port that was just bound and released: nothing listens there.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    const uint16_t port = boundPort(fd);
    close(fd);
    return IpV4SocketAddress(IpV4Address(127, 0, 0, 1), port);
}

int connectLoopback(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string readFor(int fd, size_t length, int timeoutMs)
{
    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (text.size() < length) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !waitReadable(fd, static_cast<int>(left.count()))) {
            break;
        }
        char buffer[4096];
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, length - text.size()));
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

bool closedByPeer(int fd, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !waitReadable(fd, static_cast<int>(left.count()))) {
            return false;
        }
        char buffer[4096];
        if (read(fd, buffer, sizeof buffer) <= 0) {
            return true;
        }
    }
}

bool writeText(int fd, const std::string& text)
{
    return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

int waiting(int fd)
{
    int count = -1;
    return ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

std::string pattern(size_t length)
{
    std::string text(length, ' ');
    for (size_t i = 0; i < length; ++i) {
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
    return 0;
}

NamespaceRemote::NamespaceRemote()
{
    thread_ = std::thread([this] {
        bool ok = unshare(CLONE_NEWNET) == 0;
        std::string error = ok ? "" : std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
        if (ok) {
            // A fresh namespace has its loopback down.
            const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            ifreq request{};
            std::strcpy(request.ifr_name, "lo");
            ok = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
            request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
            ok = ok && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
            if (!ok) {
                error = std::string("bringing lo up: ") + std::strerror(errno);
            }
            if (fd >= 0) {
                close(fd);
            }
        }
        std::unique_lock<std::mutex> hold(mutex_);
        if (ok) {
            server_ = std::make_unique<RemoteServer>();
            ok = server_->port != 0;
        }
        ok_ = ok;
        error_ = error;
        path_ = "/proc/" + std::to_string(getpid()) + "/task/" + std::to_string(gettid()) + "/ns/net";
        ready_ = true;
        changed_.notify_all();
        changed_.wait(hold, [this] { return quit_; });
    });
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [this] { return ready_; });
}

NamespaceRemote::~NamespaceRemote()
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

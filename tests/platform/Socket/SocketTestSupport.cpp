#include "SocketTestSupport.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

LoopbackServer::LoopbackServer()
{
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // Port 0 in the zeroed address makes bind pick an ephemeral port, which getsockname reads back
    // into address.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(fd, 16) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return;
    }
    port = ntohs(address.sin_port);
}

LoopbackServer::~LoopbackServer()
{
    if (fd >= 0) {
        close(fd);
    }
}

int LoopbackServer::acceptOne()
{
    // Blocks until a client connects; SOCK_CLOEXEC makes the accepted descriptor close-on-exec.
    return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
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
    // A failed connect closes the socket, so -1 leaves nothing open.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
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

bool isCloseOnExec(int fd)
{
    const int flags = fcntl(fd, F_GETFD);
    return flags >= 0 && (flags & FD_CLOEXEC) != 0;
}

NamespaceThread::NamespaceThread()
{
    thread_ = std::thread([this] {
        // unshare(CLONE_NEWNET) moves only this thread into a new namespace; it fails without the
        // needed privilege, and available() then reports false.
        bool ok = unshare(CLONE_NEWNET) == 0;
        std::string error = ok ? "" : std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
        if (ok) {
            // A fresh namespace has its loopback down.
            const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            ifreq request{};
            std::strcpy(request.ifr_name, "lo");
            // Reads lo's flags and writes them back with IFF_UP added, so the other flags are
            // kept.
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
        // Results are set under the mutex before ready_, so the constructor sees them all at once.
        std::unique_lock<std::mutex> lock(mutex_);
        if (ok) {
            server_ = std::make_unique<LoopbackServer>();
            name_ = currentNetworkNamespace();
            // A server whose port stayed 0 failed to listen, so the namespace counts as
            // unavailable.
            ok = server_->port != 0;
        }
        ok_ = ok;
        error_ = error;
        // This thread's own namespace entry stays valid while the thread is parked below.
        path_ = "/proc/" + std::to_string(getpid()) + "/task/" + std::to_string(gettid()) + "/ns/net";
        ready_ = true;
        changed_.notify_all();
        // The thread keeps its namespace alive here until the destructor sets quit_.
        changed_.wait(lock, [this] { return quit_; });
    });
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return ready_; });
}

NamespaceThread::~NamespaceThread()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::string currentNetworkNamespace()
{
    char link[64] = {};
    // readlink adds no terminator, so the string is built from n; a failure yields an empty
    // string.
    const ssize_t n = readlink("/proc/thread-self/ns/net", link, sizeof(link) - 1);
    return n > 0 ? std::string(link, static_cast<size_t>(n)) : std::string();
}

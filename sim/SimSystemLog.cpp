/*
 * Receives syslog datagrams for the simulated chassis and appends them to a file. start first
 * leaves an already served socket alone, then removes a stale socket file, opens the file for
 * appending, binds a nonblocking datagram socket, creates an eventfd and starts run on a thread.
 * run waits on the socket and the eventfd, writing every waiting datagram through fileQueued and
 * file. stop wakes and joins the thread before unlinking the socket and closing descriptors, so
 * the thread never uses a closed descriptor.
 */
#include "SimSystemLog.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "SimSystemText.hpp"

namespace {

// Only bounds each wait; the loop simply polls again after a timeout.
constexpr int pollTimeoutMs = 1000;
// Longer than any line the daemon sends; a longer datagram is filed cut.
constexpr size_t datagramSize = 4096;

// Whether a program receives datagrams at path: a connect succeeds only when one is bound.
bool served(const sockaddr_un& address)
{
    const int probe = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        return false;
    }
    // A datagram connect to a path that nobody has bound fails, so success means another receiver
    // is there.
    const bool connected = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return connected;
}

} // namespace

SimSystemLog::~SimSystemLog()
{
    stop();
}

std::string SimSystemLog::start(const std::string& root)
{
    if (running()) {
        return "";
    }
    const std::string socketPath = root + "/dev/log";
    sockaddr_un address;
    if (!unixSocketAddress(socketPath, address)) {
        return systemFailure(socketPath);
    }
    if (served(address)) {
        // Reports success although nothing runs; running() stays false.
        return "";
    }
    // What is left at the path is a socket of an earlier run that nobody serves any more.
    if (::unlink(socketPath.c_str()) != 0 && errno != ENOENT) {
        return systemFailure(socketPath);
    }
    filePath_ = root + "/var/log/messages";
    file_ = ::open(filePath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (file_ < 0) {
        return systemFailure(filePath_);
    }
    socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const std::string error = systemFailure(socketPath);
        // socketPath_ is not yet set here, so a later stop does not unlink a path this object
        // never bound.
        closeIfOpen(socket_);
        closeIfOpen(file_);
        return error;
    }
    socketPath_ = socketPath;
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) {
        const std::string error = systemFailure("eventfd");
        // No thread exists yet, so stop only removes the bound socket and closes the descriptors.
        stop();
        return error;
    }
    thread_ = std::thread(&SimSystemLog::run, this);
    return "";
}

void SimSystemLog::stop()
{
    wakeAndJoin(thread_, wake_, "sim syslog");
    removeBoundSocket(socketPath_);
    closeIfOpen(wake_);
    closeIfOpen(socket_);
    closeIfOpen(file_);
}

void SimSystemLog::run()
{
    pthread_setname_np(pthread_self(), "SimSyslog");
    for (;;) {
        pollfd watched[2] = {{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
        const int ready = ::poll(watched, 2, pollTimeoutMs);
        if (ready < 0 && errno != EINTR) {
            std::fprintf(stderr, "sim syslog: poll: %s\n", std::strerror(errno));
            return;
        }
        // A receive failure ends the thread; it stays joinable until stop joins it.
        if (ready > 0 && (watched[0].revents & POLLIN) != 0 && !fileQueued()) {
            return;
        }
        // The eventfd is never read, since the thread ends on its first wake-up.
        if (ready > 0 && watched[1].revents != 0) {
            // The lines sent before the stop are kept.
            fileQueued();
            return;
        }
    }
}

bool SimSystemLog::fileQueued()
{
    char datagram[datagramSize];
    for (;;) {
        const ssize_t n = ::recv(socket_, datagram, sizeof datagram, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return true;
            }
            std::fprintf(stderr, "sim syslog: recv: %s\n", std::strerror(errno));
            return false;
        }
        file(datagram, static_cast<size_t>(n));
    }
}

void SimSystemLog::file(const char* text, size_t length)
{
    // A datagram that already ends in a newline is written as it is; any other, including an empty
    // one, gets a newline appended.
    const bool ended = length > 0 && text[length - 1] == '\n';
    char newline = '\n';
    iovec parts[2] = {{const_cast<char*>(text), length}, {&newline, ended ? 0u : 1u}};
    const ssize_t expected = static_cast<ssize_t>(length + (ended ? 0 : 1));
    // O_APPEND: one writev is one line, even beside another writer of the file.
    if (::writev(file_, parts, 2) != expected && !writeFailed_) {
        writeFailed_ = true;
        std::fprintf(stderr, "sim syslog: cannot write %s: %s\n", filePath_.c_str(), std::strerror(errno));
    }
}

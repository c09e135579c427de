/*
 * Provides small helpers shared by the simulated servers: errno text, closing descriptors,
 * building Unix socket addresses, and waking, joining and cleaning up a server thread.
 */
#include "SimSystemText.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

std::string systemFailure(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

void closeIfOpen(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

bool unixSocketAddress(const std::string& path, sockaddr_un& address)
{
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, so a path as long as the array is refused.
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

void wakeAndJoin(std::thread& thread, int wake, const char* who)
{
    if (!thread.joinable()) {
        return;
    }
    const uint64_t one = 1;
    // Adding 1 to the eventfd counter makes it readable, which wakes the thread's poll.
    if (::write(wake, &one, sizeof one) != static_cast<ssize_t>(sizeof one)) {
        std::fprintf(stderr, "%s: cannot wake its thread: %s\n", who, std::strerror(errno));
    }
    thread.join();
}

void removeBoundSocket(std::string& path)
{
    if (!path.empty()) {
        ::unlink(path.c_str());
        // Clearing the path makes later calls do nothing.
        path.clear();
    }
}

/*
 * Wraps one test-side loopback socket for the protocol tests. Every method first checks for a
 * failed connect, answering false, empty text or "<not sent>". ask reads exactly as many bytes as
 * the expected answer has.
 */
#include "LegacyWire.hpp"

#include <poll.h>
#include <unistd.h>

#include "Loopback.hpp"

Peer::Peer(uint16_t port) : fd_(connectLoopback(port))
{
}

Peer::~Peer()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool Peer::send(const std::string& text)
{
    return fd_ >= 0 && writeText(fd_, text);
}

std::string Peer::read(size_t length, int timeoutMs)
{
    return fd_ >= 0 ? readFor(fd_, length, timeoutMs) : std::string();
}

std::string Peer::ask(const std::string& request, const std::string& expected)
{
    if (!send(request)) {
        return "<not sent>";
    }
    return read(expected.size());
}

bool Peer::silent(int quietMs)
{
    if (fd_ < 0) {
        return false;
    }
    pollfd entry{fd_, POLLIN, 0};
    // A zero result means the poll timed out with nothing readable; a closed connection also
    // counts as readable, so it is not silent.
    return poll(&entry, 1, quietMs) == 0;
}

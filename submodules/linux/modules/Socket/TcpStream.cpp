/*
 * Applies a fixed table of socket options to connected TCP sockets and answers status questions
 * from kernel queries. FIONREAD gives the waiting bytes, SO_ERROR a pending error, and the
 * TCP_INFO state whether the connection has closed or half-closed.
 */
#include "Socket/TcpStream.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "System/SystemCalls.hpp"

namespace {

struct SocketOption {
    int level;
    int name;
    int value;
};

// Applied in this order.
constexpr SocketOption kStreamOptions[] = {
    {SOL_SOCKET, SO_REUSEADDR, 1},         {SOL_SOCKET, SO_KEEPALIVE, 1},
    {IPPROTO_TCP, TCP_KEEPCNT, 5},         // probes
    {IPPROTO_TCP, TCP_KEEPIDLE, 5},        // seconds idle before the first probe
    {IPPROTO_TCP, TCP_KEEPINTVL, 1},       // seconds between probes
    {IPPROTO_TCP, TCP_NODELAY, 1},         // small answers go out at once
    {IPPROTO_TCP, TCP_USER_TIMEOUT, 3000}, // milliseconds of unacknowledged data
};

// The TCP state of the socket, or -1 when it cannot be read.
int tcpState(int fd)
{
    tcp_info info{};
    socklen_t length = sizeof(info);
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) {
        return -1;
    }
    // tcpi_state holds a TCP state constant such as TCP_CLOSE or TCP_CLOSE_WAIT, as compared
    // below.
    return info.tcpi_state;
}

} // namespace

TcpStream::TcpStream(int fd, const IpV4SocketAddress& peer) : FileDescriptorReadWrite(fd), peer_(peer)
{
}

int TcpStream::configure()
{
    return setSocketOptions();
}

int TcpStream::setSocketOptions()
{
    for (const SocketOption& option : kStreamOptions) {
        // A failure leaves earlier options set: if TCP_NODELAY fails, the keepalive options are in
        // force and TCP_USER_TIMEOUT is not.
        if (setsockopt(fd_, option.level, option.name, &option.value, sizeof(option.value)) != 0) {
            return -1;
        }
    }
    return 0;
}

int TcpStream::bytesAvailable() const
{
    int count = 0;
    // A negative count is treated like a failed query.
    if (fd_ < 0 || sys().ioctl(fd_, FIONREAD, &count) != 0 || count < 0) {
        return 0;
    }
    return count;
}

bool TcpStream::hasError() const
{
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        return true;
    }
    return error != 0;
}

bool TcpStream::isDisconnected() const
{
    const int state = tcpState(fd_);
    // CLOSE_WAIT means the peer has closed its sending side, so half-closed connections count as
    // disconnected here.
    return state < 0 || state == TCP_CLOSE || state == TCP_CLOSE_WAIT;
}

bool TcpStream::hasEnded() const
{
    const int state = tcpState(fd_);
    return state < 0 || state == TCP_CLOSE;
}

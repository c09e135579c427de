/*
 * Binds a listening IPv4 TCP socket, optionally from inside a network namespace, and turns pending
 * connections into TcpStream objects or drops them. The listening descriptor passes to the object
 * only after socket, option, bind and listen have all succeeded.
 */
#include "Socket/TcpListener.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <new>

#include "Ip/IpV4SocketAddress.hpp"
#include "Socket/NetworkNamespace.hpp"
#include "System/SystemCalls.hpp"

namespace {

constexpr int kBacklog = 16;

// Accepted descriptors are close-on-exec, so programs we start never inherit a client's
// connection (and keep it open after we drop the client).
int acceptCloseOnExec(int listenFd, sockaddr_in& peer)
{
    socklen_t length = sizeof(peer);
    return accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
}

} // namespace

int TcpListener::listen(uint16_t port, const char* namespacePath)
{
    // Any outcome but Entered fails here, including a path that cannot be opened.
    if (namespacePath != nullptr && enterNetworkNamespace(namespacePath) != NamespaceEntry::Entered) {
        return -1;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const int reuse = 1;
    const IpV4SocketAddress any(IpV4Address(), port);
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse)) != 0 ||
        bind(fd, any.asSockaddr(), IpV4SocketAddress::length()) != 0 || ::listen(fd, kBacklog) != 0) {
        sys().close(fd);
        return -1;
    }
    adopt(fd);
    port_ = port;
    return 0;
}

TcpStream* TcpListener::accept()
{
    sockaddr_in peer{};
    const int fd = acceptCloseOnExec(fd_, peer);
    if (fd < 0) {
        return nullptr;
    }
    // nothrow, so an allocation failure gives null; the descriptor then has no owner and is closed
    // by hand.
    TcpStream* stream = new (std::nothrow) TcpStream(fd, IpV4SocketAddress(peer));
    if (stream == nullptr) {
        sys().close(fd);
        return nullptr;
    }
    if (stream->configure() != 0) {
        // Deleting the stream closes its descriptor, since the stream owns it.
        delete stream;
        return nullptr;
    }
    return stream;
}

void TcpListener::reject()
{
    sockaddr_in peer{};
    // Accepting takes the connection off the backlog; closing it at once ends it for the peer.
    const int fd = acceptCloseOnExec(fd_, peer);
    if (fd >= 0) {
        sys().close(fd);
    }
}

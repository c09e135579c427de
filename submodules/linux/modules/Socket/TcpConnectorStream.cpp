#include "Socket/TcpConnectorStream.hpp"

#include <sys/socket.h>

#include "Socket/NetworkNamespace.hpp"

TcpConnectorStream::TcpConnectorStream(const IpV4SocketAddress& remote, const char* namespacePath)
    : TcpStream(remote), namespacePath_(namespacePath)
{
}

int TcpConnectorStream::configure()
{
    if (namespacePath_ != nullptr && enterNetworkNamespace(namespacePath_) == NamespaceEntry::Refused) {
        // Going on would connect from the wrong network.
        return -1;
    }
    // Close-on-exec like every other descriptor of ours: programs we start must not hold the
    // connection open after we close it.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    adopt(fd);
    if (setSocketOptions() != 0) {
        close();
        return -1;
    }
    return 0;
}

int TcpConnectorStream::connect()
{
    return ::connect(fd_, peer_.asSockaddr(), IpV4SocketAddress::length());
}

/*
 * Builds and formats sockaddr_in values for IPv4 sockets. Every constructor leaves the structure
 * complete: zeroed padding, family AF_INET, and port and address in network order.
 */
#include "Ip/IpV4SocketAddress.hpp"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

// Delegates first so the structure is zeroed and the port is set, then overwrites the address only
// when the text parses; otherwise it stays 0.0.0.0.
IpV4SocketAddress::IpV4SocketAddress(const char* address, uint16_t port)
    : IpV4SocketAddress(IpV4Address(), port)
{
    IpV4Address parsed;
    if (parsed.fromString(address) == 0) {
        address_.sin_addr.s_addr = parsed.getNetworkOrder();
    }
}

IpV4SocketAddress::IpV4SocketAddress(IpV4Address address, uint16_t port)
{
    std::memset(&address_, 0, sizeof(address_));
    address_.sin_family = AF_INET;
    address_.sin_port = htons(port);
    address_.sin_addr.s_addr = address.getNetworkOrder();
}

IpV4SocketAddress::IpV4SocketAddress(const sockaddr_in& raw)
{
    std::memcpy(&address_, &raw, sizeof(address_));
}

int IpV4SocketAddress::toString(char* buffer, size_t size) const
{
    char text[32];
    if (IpV4Address(address_.sin_addr.s_addr).toString(text, sizeof(text)) != 0) {
        return -1;
    }
    const size_t addressLength = std::strlen(text);
    const int portLength = std::snprintf(text + addressLength, sizeof(text) - addressLength, ":%d",
                                         static_cast<int>(ntohs(address_.sin_port)));
    if (portLength < 0) {
        return -1;
    }
    const size_t length = addressLength + static_cast<size_t>(portLength);
    if (buffer == nullptr || length + 1 >= size) {
        return -1;
    }
    std::memcpy(buffer, text, length + 1);
    return static_cast<int>(length);
}

uint32_t IpV4SocketAddress::getHostOrderAddress() const
{
    return ntohl(address_.sin_addr.s_addr);
}

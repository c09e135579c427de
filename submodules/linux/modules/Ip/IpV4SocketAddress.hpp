#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

#include "Ip/IpV4Address.hpp"

// An IPv4 socket address exactly as the socket calls take it (sockaddr_in: family, port and
// address in network order, 8 zero bytes).
class IpV4SocketAddress {
public:
    // Text that does not parse gives 0.0.0.0.
    IpV4SocketAddress(const char* address, uint16_t port);
    IpV4SocketAddress(IpV4Address address, uint16_t port);
    // As accept() and getpeername() fill it in.
    explicit IpV4SocketAddress(const sockaddr_in& raw);
    IpV4SocketAddress(const IpV4SocketAddress& other) = default;
    IpV4SocketAddress& operator=(const IpV4SocketAddress& other) = default;

    // "a.b.c.d:port" and its length; -1 when the address cannot be converted or when the
    // length plus one is not below size (32 bytes always suffice).
    int toString(char* buffer, size_t size) const;
    uint32_t getHostOrderAddress() const;

    const sockaddr* asSockaddr() const { return reinterpret_cast<const sockaddr*>(&address_); }
    static constexpr socklen_t length() { return sizeof(sockaddr_in); }

private:
    sockaddr_in address_;
};

static_assert(sizeof(sockaddr_in) == 16, "the socket calls take a 16-byte IPv4 address");

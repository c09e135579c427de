/*
 * Checks that IpV4SocketAddress holds a plain sockaddr_in with the family, the port in network
 * order, the address word and zeroed padding. It also covers copying, the any-address fallback for
 * bad text, and the "address:port" text with its buffer limit.
 */
#include "Ip/IpV4SocketAddress.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(IpV4SocketAddress, IsTheKernelRecord)
{
    const IpV4SocketAddress address(IpV4Address(192, 168, 0, 1), 6107);
    const auto* raw = reinterpret_cast<const sockaddr_in*>(address.asSockaddr());
    // A sockaddr_in is 16 bytes: two for the family, two for the port, four for the address and
    // eight of padding.
    EXPECT_EQ(IpV4SocketAddress::length(), 16u);
    EXPECT_EQ(raw->sin_family, AF_INET);
    EXPECT_EQ(raw->sin_port, htons(6107));
    EXPECT_EQ(raw->sin_addr.s_addr, IpV4Address(192, 168, 0, 1).getNetworkOrder());
    const char zeros[8] = {};
    EXPECT_EQ(std::memcmp(raw->sin_zero, zeros, sizeof(zeros)), 0);
    EXPECT_EQ(address.getHostOrderAddress(), 0xC0A80001u);
}

TEST(IpV4SocketAddress, CopiesAreEqualRecords)
{
    const IpV4SocketAddress original("10.1.2.3", 23);
    IpV4SocketAddress copy(original);
    // Copies compare byte for byte over the whole record, padding included.
    EXPECT_EQ(std::memcmp(copy.asSockaddr(), original.asSockaddr(), 16), 0);
    IpV4SocketAddress assigned("1.1.1.1", 1);
    assigned = original;
    EXPECT_EQ(std::memcmp(assigned.asSockaddr(), original.asSockaddr(), 16), 0);
}

TEST(IpV4SocketAddress, UnparsableTextGivesTheAnyAddress)
{
    const IpV4SocketAddress address("not an address", 80);
    EXPECT_EQ(address.getHostOrderAddress(), 0u);
    char text[32];
    EXPECT_EQ(address.toString(text, sizeof(text)), 10);
    EXPECT_STREQ(text, "0.0.0.0:80");
}

struct ToStringCase {
    const char* address;
    uint16_t port;
    size_t size;
    int result;
    const char* text;
};

class IpV4SocketAddressText : public testing::TestWithParam<ToStringCase> {};

// The text must be strictly shorter than size - 1: a buffer that only just holds text and NUL
// is refused.
TEST_P(IpV4SocketAddressText, AddressColonPort)
{
    const ToStringCase& c = GetParam();
    char buffer[64];
    // Filling with 'x' means a result written without its NUL would fail the string compare.
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(IpV4SocketAddress(c.address, c.port).toString(buffer, c.size), c.result);
    if (c.result >= 0) {
        EXPECT_STREQ(buffer, c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, IpV4SocketAddressText,
                         testing::Values(ToStringCase{"192.168.0.1", 6107, 32, 16, "192.168.0.1:6107"},
                                         ToStringCase{"192.168.0.1", 6107, 18, 16, "192.168.0.1:6107"},
                                         ToStringCase{"192.168.0.1", 6107, 17, -1, nullptr},
                                         ToStringCase{"192.168.0.1", 6107, 0, -1, nullptr},
                                         ToStringCase{"255.255.255.255", 65535, 32, 21,
                                                      "255.255.255.255:65535"},
                                         ToStringCase{"1.2.3.4", 0, 32, 9, "1.2.3.4:0"}));

} // namespace

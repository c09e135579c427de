#include "Ip/IpV4Address.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cassert>

IpV4Address::IpV4Address(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    setHostOrder((uint32_t{a} << 24) | (uint32_t{b} << 16) | (uint32_t{c} << 8) | uint32_t{d});
}

IpV4Address::IpV4Address(const char* text)
{
    [[maybe_unused]] const int parsed = fromString(text);
    assert(parsed == 0 && "IpV4Address literal is not a dotted IPv4 address");
}

int IpV4Address::fromString(const char* text)
{
    if (text == nullptr) {
        return -1;
    }
    in_addr parsed{};
    // inet_pton takes exactly four decimal octets: no shorthand forms, no octal, no spaces.
    if (inet_pton(AF_INET, text, &parsed) != 1) {
        return -1;
    }
    address_ = parsed.s_addr;
    return 0;
}

int IpV4Address::toString(char* buffer, size_t size) const
{
    if (buffer == nullptr || size == 0) {
        return -1;
    }
    in_addr value{};
    value.s_addr = address_;
    if (inet_ntop(AF_INET, &value, buffer, static_cast<socklen_t>(size)) == nullptr) {
        buffer[0] = '\0';
        return -1;
    }
    return 0;
}

std::string IpV4Address::toString() const
{
    char text[INET_ADDRSTRLEN];
    if (toString(text, sizeof(text)) != 0) {
        return std::string();
    }
    return std::string(text);
}

void IpV4Address::setHostOrder(uint32_t value)
{
    address_ = htonl(value);
}

uint32_t IpV4Address::getHostOrder() const
{
    return ntohl(address_);
}

bool IpV4Address::isValidNetmask() const
{
    const uint32_t v = getHostOrder();
    // -v keeps the lowest one bit and the zeros below it; any one bit of ~v above that is a
    // hole in the mask.
    return ((0u - v) & ~v) == 0;
}

bool IpV4Address::isInRange(const char* low, const char* high) const
{
    IpV4Address lowAddress;
    IpV4Address highAddress;
    if (lowAddress.fromString(low) != 0 || highAddress.fromString(high) != 0) {
        return false;
    }
    const uint32_t v = getHostOrder();
    return lowAddress.getHostOrder() <= v && v <= highAddress.getHostOrder();
}

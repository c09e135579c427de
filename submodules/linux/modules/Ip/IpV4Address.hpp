#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One IPv4 address, kept as a 32-bit word in network byte order.
class IpV4Address {
public:
    IpV4Address() = default; // 0.0.0.0
    explicit IpV4Address(uint32_t networkOrder) : address_(networkOrder) {}
    // a.b.c.d, a first.
    IpV4Address(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
    // For literals in our own code only: text that does not parse stops the program by
    // assertion. Text from outside (protocols, files, settings) goes through fromString.
    explicit IpV4Address(const char* text);

    // Strict dotted quad ("192.168.0.1"); 0, or -1 with the value unchanged.
    int fromString(const char* text);
    // The dotted text, NUL-terminated; 0, or -1 when it does not fit (the buffer is then
    // left as an empty text when it has room for one).
    int toString(char* buffer, size_t size) const;
    std::string toString() const;

    void setNetworkOrder(uint32_t value) { address_ = value; }
    void setHostOrder(uint32_t value);
    uint32_t getNetworkOrder() const { return address_; }
    uint32_t getHostOrder() const;

    // A run of one bits followed by a run of zero bits; 0.0.0.0 and 255.255.255.255 count.
    bool isValidNetmask() const;
    // low <= value <= high in host order; false when either bound does not parse.
    bool isInRange(const char* low, const char* high) const;

    bool operator==(const IpV4Address& other) const { return address_ == other.address_; }
    bool operator!=(const IpV4Address& other) const { return address_ != other.address_; }

private:
    uint32_t address_ = 0;
};

#pragma once

#include "Ip/IpV4Address.hpp"
#include "nodes/Property.hpp"

// An IPv4 address as a property: dotted decimal as text, inet_pton's strict form on input.
// Kinds refine isValid to refuse values (a netmask that is not contiguous, an address the
// system does not accept).
class PropertyIpV4 : public Property {
public:
    explicit PropertyIpV4(const char* name) : Property(name) {}

    // 4 for text that is not a dotted IPv4 address, then setValue. Reads text to its NUL.
    Qx3ErrorCode setFromString(const char* text, uint32_t length) override;
    // 10 when the dotted text does not fit size bytes.
    Qx3ErrorCode toString(char* buffer, uint32_t size) override;

    virtual bool isValid(IpV4Address address);

    // 4 (nothing changes) when isValid refuses; notifies only on a change.
    Qx3ErrorCode setValue(IpV4Address address);
    IpV4Address getValue();

private:
    IpV4Address value_; // guarded by lock_
};

// A netmask: one bits followed only by zero bits (0.0.0.0 and 255.255.255.255 included).
class PropertyIpV4Netmask : public PropertyIpV4 {
public:
    explicit PropertyIpV4Netmask(const char* name) : PropertyIpV4(name) {}

    bool isValid(IpV4Address address) override;
};

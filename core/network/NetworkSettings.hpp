#pragma once

#include "Ip/IpV4Address.hpp"

// What the NETWORK node hands to the system: DHCP or the three static addresses.
struct NetworkSettings {
    bool dhcpEnabled = false;
    IpV4Address address;
    IpV4Address netmask;
    IpV4Address gateway;

    bool operator==(const NetworkSettings&) const = default;
};

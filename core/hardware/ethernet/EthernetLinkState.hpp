#pragma once

#include <cstdint>

// An Ethernet link as the NETWORK node shows it. A new value is down, half duplex, speed 0.
struct EthernetLinkState {
    uint8_t linkUp = 0;
    uint8_t fullDuplex = 0;
    // Mbit/s.
    uint16_t speed = 0;

    // "Disconnected", "10 Mbps half-duplex" ... "1000 Mbps full-duplex"; "Up" for any other
    // combination of a link that is up (1000 half duplex and an unknown speed among them).
    const char* toString() const;

    bool operator==(const EthernetLinkState&) const = default;
};

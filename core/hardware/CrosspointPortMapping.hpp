#pragma once

#include <array>
#include <cstdint>

// How one port reaches the crosspoint chips: up to four {chip index, chip port} pairs, one per
// chip the port is wired to. An unused pair is {0xFF, 0x31}.
struct CrosspointPortMapping {
    struct Connection {
        uint8_t chip;
        uint8_t chipPort;
        constexpr bool operator==(const Connection&) const = default;
    };

    static constexpr Connection unused{0xFF, 0x31};

    std::array<Connection, 4> connections{unused, unused, unused, unused};

    // The mapping of a port that reaches no chip.
    static constexpr CrosspointPortMapping empty() { return {}; }
    constexpr bool isEmpty() const { return *this == empty(); }
    constexpr bool operator==(const CrosspointPortMapping&) const = default;
};

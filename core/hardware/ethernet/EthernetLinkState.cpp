/*
 * Gives the display text for a link state. linkUp is checked first, so the speed and duplex of a
 * down link are never shown.
 */
#include "hardware/ethernet/EthernetLinkState.hpp"

const char* EthernetLinkState::toString() const
{
    if (linkUp == 0) {
        return "Disconnected";
    }
    const bool full = fullDuplex != 0;
    switch (speed) {
    case 10:
        return full ? "10 Mbps full-duplex" : "10 Mbps half-duplex";
    case 100:
        return full ? "100 Mbps full-duplex" : "100 Mbps half-duplex";
    case 1000:
        // Gigabit Ethernet has no half-duplex form in practice.
        return full ? "1000 Mbps full-duplex" : "Up";
    default:
        return "Up";
    }
}

#pragma once

#include <cstdint>

#include "hardware/adn4612/Adn4612ChipSetup.hpp"
#include "hardware/adn4612/Adn4612Driver.hpp"
#include "nodes/PropertyBool.hpp"
#include "nodes/Qx3Node.hpp"

// One crosspoint chip in the device tree ("XP0" to "XP3" under HSMB) with its writable
// "SwReset": true writes 1 to the chip's reset register, false writes 0 and configures the
// chip again as at start-up. Acted upon by pollSwReset on the adapter's timer, not in the SET.
class Adn4612Node : public Qx3Node {
public:
    // driver: not owned. setup: not owned, may be null (then the chip is not configured
    // again); chip: this chip's number for it.
    Adn4612Node(Adn4612Driver* driver, const char* name, Adn4612ChipSetup* setup = nullptr, uint8_t chip = 0);
    ~Adn4612Node() override;

    // Applies a changed SwReset. True when the chip was reset or configured again: its switch
    // maps and transmitter enables are gone and the crosspoint must write them once more.
    bool pollSwReset();

private:
    PropertyBool swReset_{"SwReset"};
    bool lastValue_ = false; // the timer thread's alone
    Adn4612Driver* const driver_;
    Adn4612ChipSetup* const setup_;
    const uint8_t chip_;
};

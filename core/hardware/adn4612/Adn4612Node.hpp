#pragma once

#include <cstdint>

#include "hardware/adn4612/Adn4612Driver.hpp"
#include "nodes/PropertyBool.hpp"
#include "nodes/Qx3Node.hpp"

// One crosspoint chip in the device tree ("XP0" to "XP3" under HSMB) with its writable
// "SwReset": true writes 1 to the chip's reset register, false writes 0; the chip is not
// configured again. Acted upon by pollSwReset on the adapter's timer, not in the SET.
class Adn4612Node : public Qx3Node {
public:
    // driver: not owned.
    Adn4612Node(Adn4612Driver* driver, const char* name);
    ~Adn4612Node() override;

    // Applies a changed SwReset to the chip.
    void pollSwReset();

private:
    PropertyBool swReset_{"SwReset"};
    bool lastValue_ = false; // the timer thread's alone
    Adn4612Driver* const driver_;
};

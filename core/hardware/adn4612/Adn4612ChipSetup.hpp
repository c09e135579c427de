#pragma once

#include <cstdint>
#include <string>

#include "hardware/adn4612/Adn4612Driver.hpp"

// How the four chips of the 1U frame are configured at start-up: from register override files
// when any is present, else with the start-up settings.
//
// Override file of chip c: /root/xp<c + 1>.killmepls (under the root of resolvePath). Each line
// "<register> <mask> <value>" in hexadecimal puts the masked bits of value into the register;
// a line starting with '#', or without all three numbers, is skipped. A partial set of files
// leaves the chips without one unconfigured.
class Adn4612ChipSetup {
public:
    static constexpr uint8_t chipCount = 4;
    static constexpr uint16_t invertMaskA = 0x2B0;
    static constexpr uint16_t invertMaskB = 0x816;
    static const Adn4612TransmitterSettings settingsChip0;
    static const Adn4612TransmitterSettings settingsOtherChips;

    // drivers: one per chip, not owned.
    explicit Adn4612ChipSetup(Adn4612Driver* const drivers[chipCount]);

    // The start-up configuration of all chips. True when override files were found (and
    // applied instead of the settings).
    bool configure();

    bool usesOverrideFiles() const { return overrides_; }
    // A chip's override file: its name in the daemon's working directory, and its daemon path.
    static std::string overrideFileName(uint8_t chip);
    static std::string overridePath(uint8_t chip);

private:
    // Applies the chip's file when it reads (a regular file of at most 1 MiB); false when not.
    bool applyOverrideFile(uint8_t chip);
    void applyTransmitters(uint8_t chip);
    void applyReceivers(uint8_t chip);

    Adn4612Driver* drivers_[chipCount];
    bool overrides_ = false; // set by configure on the boot thread, before the timer polls
};

#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "crosspoint/adapters/EzrCrosspoint.hpp"

class Adn4612ChipSetup;
class Adn4612Crosspoint;
class Adn4612Driver;
class Adn4612Node;
class Adn4612SpiRegisterAccess;
class Ezr8x8CrosspointHardwareRemap;
class Gpio;
class Log;
class MultiplexedSpiBus;
class MultiplexerInterface;
class Qx3Node;
class SpiBus;

// The 8x8 frame's four 12x12 chips, switched alike: chip c behind multiplexer channel c of one
// SPI controller, nodes "XP0" to "XP3" under the parent, and the chips together behind the
// frame's port remap as the VIDEO layer's hardware.
class EzrCrosspointAdn4612 : public EzrCrosspoint {
public:
    static constexpr uint8_t ChipCount = 4;
    // Standby darkens these chips only: the last one stays on.
    static constexpr uint8_t StandbyChips = 3;

    // Nothing is touched until configure. None of the arguments is owned; all outlive the
    // adapter. log null: the core log.
    EzrCrosspointAdn4612(SpiBus* bus, MultiplexerInterface* multiplexer, Gpio* updateStrobe, Qx3Node* parent,
                         TimerService& timers = *TimerService::getInstance(), Log* log = nullptr);
    ~EzrCrosspointAdn4612() override;

    // Builds the chips, gives them their override files or else the start-up settings and
    // starts the poll. Once: a second call answers false and touches nothing.
    bool configure() override;
    // The remap; null before configure.
    CrosspointHardwareInterface* getHardwareInterface() override;
    int getMaxTemperature() override { return 0; }
    int getTemperature(uint8_t) override { return 0; }
    // Stops the poll and switches off the receivers and transmitters of the standby chips.
    void enterStandby() override;
    // Only starts the poll again: the next connect switches its transmitter back on.
    void exitStandby() override;
    // Each node's reset request, a rewrite of every output after a node acted, then the
    // chips' input states.
    void onTimer() override;

    // Chips 0-3; any other chip, or before configure: null, 0 and false.
    using EzrCrosspoint::getChipName;
    using EzrCrosspoint::readRegisters;
    using EzrCrosspoint::writeRegisters;
    const char* getChipName(uint8_t card, uint8_t chip) override;
    uint8_t readRegisters(uint8_t card, uint8_t chip, uint8_t page, uint8_t reg, uint8_t count,
                          uint8_t* buffer) override;
    bool writeRegisters(uint8_t card, uint8_t chip, uint8_t page, uint8_t reg, uint8_t count,
                        const uint8_t* data) override;

    Adn4612Node* node(uint8_t chip) const { return chip < ChipCount ? nodes_[chip].get() : nullptr; }
    Adn4612Crosspoint* chipCrosspoint() const { return crosspoint_.get(); }

private:
    Adn4612Driver* driverOf(uint8_t chip) const { return chip < ChipCount ? drivers_[chip].get() : nullptr; }

    SpiBus* const bus_;
    MultiplexerInterface* const multiplexer_;
    Gpio* const updateStrobe_;
    Qx3Node* const parent_;
    Log* const log_;

    // Deleted in reverse: the remap, the crosspoint, then per chip the node, the setup the
    // nodes use, the driver, the access and the bus.
    std::array<std::unique_ptr<MultiplexedSpiBus>, ChipCount> buses_;
    std::array<std::unique_ptr<Adn4612SpiRegisterAccess>, ChipCount> accesses_;
    std::array<std::unique_ptr<Adn4612Driver>, ChipCount> drivers_;
    std::unique_ptr<Adn4612ChipSetup> setup_;
    std::array<std::unique_ptr<Adn4612Node>, ChipCount> nodes_;
    std::unique_ptr<Adn4612Crosspoint> crosspoint_;
    std::unique_ptr<Ezr8x8CrosspointHardwareRemap> remap_;
};

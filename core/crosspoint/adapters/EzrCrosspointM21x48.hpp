#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Bus/SpiBus.hpp"
#include "crosspoint/adapters/EzrCrosspoint.hpp"

class Gpio;
class Log;
class M21x48Crosspoint;
class M21x48Driver;
class M21x48Node;
class M21x48SpiRegisterAccess;
class MultiplexedSpiBus;
class MultiplexerInterface;
class Qx3Node;
class SpiDevice;

// The M21048/M21148 chips of the multi-U and 48x48 frames, as the current frame lists them: each
// chip on both SPI controllers at its multiplexer channel, one node per chip under the parent,
// and the chips together as the VIDEO layer's hardware (no remap: the crosspoint translates the
// frame's ports itself).
class EzrCrosspointM21x48 : public EzrCrosspoint {
public:
    // Handed to every driver: the M21148's eight bytes, then the M21048's.
    static constexpr uint8_t ChipSettings[16] = {0x29, 0x04, 0x00, 0x00, 0x06, 0x00, 0x28, 0x00,
                                                 0x05, 0x01, 0x01, 0x00, 0x04, 0x05, 0xD0, 0x80};
    static constexpr uint32_t ClockHz = 2500000;

    // Nothing is touched until configure. None of the arguments is owned; all outlive the
    // adapter. log null: the core log.
    EzrCrosspointM21x48(SpiBus* busA, SpiBus* busB, MultiplexerInterface* multiplexer, Gpio* updateStrobe,
                        Qx3Node* parent, TimerService& timers = *TimerService::getInstance(),
                        Log* log = nullptr);
    ~EzrCrosspointM21x48() override;

    // Once: a second call answers false and builds nothing. False also without a current frame
    // or without chips in it.
    bool configure() override;
    CrosspointHardwareInterface* getHardwareInterface() override;
    int getMaxTemperature() override;
    int getTemperature(uint8_t chip) override;
    void enterStandby() override;
    void exitStandby() override;
    // Each node's reset request, a rewrite of every output after a finished reset, then the
    // chips' input states.
    void onTimer() override;

    // Chips past the frame's: the empty name, 0 and false.
    using EzrCrosspoint::getChipName;
    using EzrCrosspoint::readRegisters;
    using EzrCrosspoint::writeRegisters;
    const char* getChipName(uint8_t card, uint8_t chip) override;
    uint8_t readRegisters(uint8_t card, uint8_t chip, uint8_t page, uint8_t reg, uint8_t count,
                          uint8_t* buffer) override;
    bool writeRegisters(uint8_t card, uint8_t chip, uint8_t page, uint8_t reg, uint8_t count,
                        const uint8_t* data) override;

    size_t chipCount() const { return drivers_.size(); }
    M21x48Node* node(size_t chip) const { return chip < nodes_.size() ? nodes_[chip].get() : nullptr; }

private:
    M21x48Driver* driverOf(uint8_t chip) const;

    const SpiChipSelectConfig settingsA_{nullptr, ClockHz, SpiChipSelectConfig::ModeCpha};
    const SpiChipSelectConfig settingsB_{nullptr, ClockHz,
                                         SpiChipSelectConfig::ModeCpha | SpiChipSelectConfig::ModeCpol};
    SpiBus* const busA_;
    SpiBus* const busB_;
    MultiplexerInterface* const multiplexer_;
    Gpio* const updateStrobe_;
    Qx3Node* const parent_;
    Log* const log_;

    // Deleted in reverse: the crosspoint, then per chip the node, driver, access, devices, buses.
    std::vector<std::unique_ptr<MultiplexedSpiBus>> busesA_;
    std::vector<std::unique_ptr<MultiplexedSpiBus>> busesB_;
    std::vector<std::unique_ptr<SpiDevice>> devicesA_;
    std::vector<std::unique_ptr<SpiDevice>> devicesB_;
    std::vector<std::unique_ptr<M21x48SpiRegisterAccess>> accesses_;
    std::vector<std::unique_ptr<M21x48Driver>> drivers_;
    std::vector<std::unique_ptr<M21x48Node>> nodes_;
    std::unique_ptr<M21x48Crosspoint> crosspoint_;
};

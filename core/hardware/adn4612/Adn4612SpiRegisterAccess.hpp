#pragma once

#include <cstdint>

#include "Bus/SpiBus.hpp"
#include "Bus/SpiDevice.hpp"
#include "hardware/adn4612/Adn4612RegisterAccessInterface.hpp"

// The chip's SPI framing: a read sends 0x03 and the register, then clocks the bytes in; a
// write sends 0x02, the register and the bytes. Each access is one transfer (one chip-select
// window), mode 3 at 2.5 MHz.
class Adn4612SpiRegisterAccess : public Adn4612RegisterAccessInterface {
public:
    static constexpr uint8_t readCommand = 0x03;
    static constexpr uint8_t writeCommand = 0x02;
    static constexpr uint32_t clockHz = 2500000;
    static constexpr int verifyAttempts = 5;

    // bus: not owned; outlives the access (the chip's channel of the multiplexed bus).
    explicit Adn4612SpiRegisterAccess(SpiBus* bus);
    ~Adn4612SpiRegisterAccess() override = default;
    Adn4612SpiRegisterAccess(const Adn4612SpiRegisterAccess&) = delete;
    Adn4612SpiRegisterAccess& operator=(const Adn4612SpiRegisterAccess&) = delete;

    bool readRegister(uint8_t reg, uint8_t& value) override;
    bool readRegisters(uint8_t reg, uint8_t* buffer, uint32_t count) override;
    bool writeRegister(uint8_t reg, uint8_t value) override;
    bool writeRegisterVerified(uint8_t reg, uint8_t value) override;
    bool writeRegisters(uint8_t reg, const uint8_t* data, uint32_t count) override;

private:
    const SpiChipSelectConfig config_{nullptr, clockHz,
                                      SpiChipSelectConfig::ModeCpol | SpiChipSelectConfig::ModeCpha};
    SpiDevice device_;
};

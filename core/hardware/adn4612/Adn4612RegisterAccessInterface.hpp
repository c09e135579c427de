#pragma once

#include <cstdint>

// Byte registers of one crosspoint chip, addressed by an 8-bit number. Results: true for
// success. The read-modify-write helpers are two transfers: a caller shared between threads
// holds its own lock around them (Adn4612Driver does).
class Adn4612RegisterAccessInterface {
public:
    virtual ~Adn4612RegisterAccessInterface() = default;

    // Reads the register, then writes (old & ~mask) | (value & mask) verified.
    virtual bool modifyRegister(uint8_t reg, uint8_t mask, uint8_t value);
    virtual bool setBits(uint8_t reg, uint8_t bits);
    virtual bool clearBits(uint8_t reg, uint8_t bits);

    virtual bool readRegister(uint8_t reg, uint8_t& value) = 0;
    virtual bool readRegisters(uint8_t reg, uint8_t* buffer, uint32_t count) = 0;
    virtual bool writeRegister(uint8_t reg, uint8_t value) = 0;
    // Written, read back and compared; retried up to the implementation's limit.
    virtual bool writeRegisterVerified(uint8_t reg, uint8_t value) = 0;
    virtual bool writeRegisters(uint8_t reg, const uint8_t* data, uint32_t count) = 0;
};

/*
 * Turns register reads and writes into single SPI transfers: a command byte, the register number,
 * then the data. A verified write is built on top as a write followed by a read-back and compare.
 */
#include "hardware/adn4612/Adn4612SpiRegisterAccess.hpp"

// device_ is built from config_, which is declared before it and so is already constructed here.
Adn4612SpiRegisterAccess::Adn4612SpiRegisterAccess(SpiBus* bus) : device_(bus, &config_)
{
}

bool Adn4612SpiRegisterAccess::readRegister(uint8_t reg, uint8_t& value)
{
    return readRegisters(reg, &value, 1);
}

bool Adn4612SpiRegisterAccess::readRegisters(uint8_t reg, uint8_t* buffer, uint32_t count)
{
    const uint8_t header[2] = {readCommand, reg};
    return !device_.writeRead8(header, sizeof(header), buffer, count).failed();
}

bool Adn4612SpiRegisterAccess::writeRegister(uint8_t reg, uint8_t value)
{
    return writeRegisters(reg, &value, 1);
}

bool Adn4612SpiRegisterAccess::writeRegisterVerified(uint8_t reg, uint8_t value)
{
    // A failed write, a failed read or a mismatch each use up one attempt, and after
    // verifyAttempts tries the result is false.
    for (int attempt = 0; attempt < verifyAttempts; ++attempt) {
        uint8_t readBack = 0;
        if (writeRegister(reg, value) && readRegister(reg, readBack) && readBack == value) {
            return true;
        }
    }
    return false;
}

bool Adn4612SpiRegisterAccess::writeRegisters(uint8_t reg, const uint8_t* data, uint32_t count)
{
    const uint8_t header[2] = {writeCommand, reg};
    return !device_.writeWrite8(header, sizeof(header), data, count).failed();
}

/*
 * Builds the masked helpers from one register read and one verified write, both supplied by each
 * implementation.
 */
#include "hardware/adn4612/Adn4612RegisterAccessInterface.hpp"

bool Adn4612RegisterAccessInterface::modifyRegister(uint8_t reg, uint8_t mask, uint8_t value)
{
    uint8_t old = 0;
    if (!readRegisters(reg, &old, 1)) {
        return false;
    }
    // Example: old 0xF0, mask 0x0C, value 0x04 gives 0xF4; bits outside the mask keep their old
    // values.
    const auto updated = static_cast<uint8_t>((old & ~mask) | (value & mask));
    return writeRegisterVerified(reg, updated);
}

bool Adn4612RegisterAccessInterface::setBits(uint8_t reg, uint8_t bits)
{
    return modifyRegister(reg, bits, bits);
}

bool Adn4612RegisterAccessInterface::clearBits(uint8_t reg, uint8_t bits)
{
    return modifyRegister(reg, bits, 0);
}

#pragma once

#include <cstdint>

// Register access to the chips of one or more cards, for the debug protocol. Address and
// register are the card's to interpret.
class DebugProtocolCard {
public:
    virtual ~DebugProtocolCard() = default;

    // Null when the card has no such chip.
    virtual const char* getChipName(uint8_t card, uint8_t chip) = 0;
    // The number of bytes read into buffer, 0 on failure.
    virtual uint8_t readRegisters(uint8_t card, uint8_t chip, uint8_t address, uint8_t reg, uint8_t length,
                                  uint8_t* buffer) = 0;
    virtual bool writeRegisters(uint8_t card, uint8_t chip, uint8_t address, uint8_t reg, uint8_t length,
                                const uint8_t* data) = 0;

    // The numbers of a request, cut to 8 bits.
    virtual const char* getChipName(int card, int chip)
    {
        return getChipName(static_cast<uint8_t>(card), static_cast<uint8_t>(chip));
    }
    virtual uint8_t readRegisters(int card, int chip, int address, int reg, uint8_t length, uint8_t* buffer)
    {
        return readRegisters(static_cast<uint8_t>(card), static_cast<uint8_t>(chip),
                             static_cast<uint8_t>(address), static_cast<uint8_t>(reg), length, buffer);
    }
    virtual bool writeRegisters(int card, int chip, int address, int reg, uint8_t length, const uint8_t* data)
    {
        return writeRegisters(static_cast<uint8_t>(card), static_cast<uint8_t>(chip),
                              static_cast<uint8_t>(address), static_cast<uint8_t>(reg), length, data);
    }
};

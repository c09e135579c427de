#pragma once

#include <cstdint>

#include "Bus/I2cBus.hpp"
#include "Bus/I2cDevice.hpp"
#include "ErrorCode/ErrorCode.hpp"

// A 16-pin register-based port expander. The driver caches nothing: every operation reads
// the chip. Codes: 2 pin above 15 (no traffic); a failed transfer comes back with 1 pushed.
// Each read-modify-write holds the bus lock from the read to the write, so callers changing
// different pins of one register from several threads lose no update.
class Max7314 {
public:
    static constexpr uint32_t BusFailed = 1;
    static constexpr uint32_t PinOutOfRange = 2;
    static constexpr uint8_t PinCount = 16;
    // Register pairs: pins 0-7 in the first, 8-15 in the second.
    static constexpr uint8_t InputLevels = 0x00;
    static constexpr uint8_t OutputLevels = 0x02;
    static constexpr uint8_t PortConfiguration = 0x06; // bit clear: output
    static constexpr uint8_t MasterIntensity = 0x0E;
    static constexpr uint8_t Configuration = 0x0F;
    static constexpr uint8_t OutputIntensity = 0x10; // 0x10-0x17, two pins each
    // One combined transfer, one register-address byte, 400 kHz.
    static const I2cTransferOptions transferOptions;

    // device: not owned, outlives the driver.
    explicit Max7314(I2cDevice* device);
    virtual ~Max7314();
    Max7314(const Max7314&) = delete;
    Max7314& operator=(const Max7314&) = delete;

    virtual ErrorCode setPinDirection(uint8_t pin, bool output);
    virtual ErrorCode setDirections(uint16_t mask, bool output);
    // direction: 1 output, 0 input.
    virtual ErrorCode getPinDirection(uint8_t pin, uint32_t& direction);
    virtual ErrorCode readInput(uint8_t pin, bool& level);
    virtual ErrorCode readInputs(uint16_t& levels);
    virtual ErrorCode readOutput(uint8_t pin, bool& level);
    virtual ErrorCode readOutputs(uint16_t& levels);
    virtual ErrorCode writeOutput(uint8_t pin, bool level);
    virtual ErrorCode writeOutputs(uint16_t mask, uint16_t levels);

    // Configuration and intensities only; directions and output levels stay as the chip has
    // them. Stops at the first failed write.
    ErrorCode init();

private:
    // One pin's bit of a register pair, read.
    ErrorCode readPin(uint8_t firstRegister, uint8_t pin, bool& set);
    ErrorCode readPair(uint8_t firstRegister, uint16_t& word);
    // Both registers of a pair: (old AND NOT mask) OR (bits AND mask), under the bus lock.
    ErrorCode modifyPair(uint8_t firstRegister, uint16_t mask, uint16_t bits);

    I2cDevice* device_;
};

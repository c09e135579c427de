#pragma once

#include <cstdint>

#include "Bus/I2cBus.hpp"
#include "Bus/I2cDevice.hpp"
#include "ErrorCode/ErrorCode.hpp"
#include "Lock/Lock.hpp"

// A 16-pin quasi-bidirectional port expander without registers: the chip is written and read
// as one port word, pins 0-7 in the first byte. A pin reads as an input only while it is
// written 1, so the driver keeps which pins are outputs and their wanted levels and writes
// (NOT mask) OR latch.
// Codes: 2 pin above 15 (no traffic); a failed transfer comes back with 1 pushed.
// Mask, latch and the write that publishes them change under one lock, so changes to
// different pins from several threads are not lost.
class Pca9673 {
public:
    static constexpr uint32_t BusFailed = 1;
    static constexpr uint32_t PinOutOfRange = 2;
    static constexpr uint8_t PinCount = 16;
    // One combined transfer, no register address on the wire, 1 MHz.
    static const I2cTransferOptions transferOptions;

    // device: not owned, outlives the driver.
    explicit Pca9673(I2cDevice* device);
    virtual ~Pca9673();
    Pca9673(const Pca9673&) = delete;
    Pca9673& operator=(const Pca9673&) = delete;

    virtual ErrorCode setPinDirection(uint8_t pin, bool output);
    virtual ErrorCode setDirections(uint16_t mask, bool output);
    // From the kept mask, no traffic. direction: 1 output, 0 input.
    virtual ErrorCode getPinDirection(uint8_t pin, uint32_t& direction);
    virtual ErrorCode readInput(uint8_t pin, bool& level);
    // Output pins read 0, whatever the chip returns for them.
    virtual ErrorCode readInputs(uint16_t& levels);
    virtual ErrorCode readOutput(uint8_t pin, bool& level);
    // From the kept latch, no traffic; input pins read 1 (released).
    virtual ErrorCode readOutputs(uint16_t& levels);
    virtual ErrorCode writeOutput(uint8_t pin, bool level);
    virtual ErrorCode writeOutputs(uint16_t mask, uint16_t levels);

    // Every pin an input: writes 0xFFFF.
    ErrorCode init();

private:
    // The mask and latch change before the write: after a failed write they hold the wanted
    // state, and the next successful write brings the chip there.
    ErrorCode writePortLocked();

    I2cDevice* device_;
    Mutex mutex_;             // over outputMask_, latch_ and the port write
    uint16_t outputMask_ = 0; // bit set: the pin is driven
    uint16_t latch_ = 0xFFFF; // wanted levels of the driven pins
};

#pragma once

#include <cstdint>

#include "ErrorCode/ErrorCode.hpp"

// A numbered set of lines behind one device (the GPIO kernel driver, an I2C port expander).
// Pins count from 0; in masks and words bit n is pin n. Directions: 1 output, 0 input.
// Codes: 1 the operation is not supported here, 2 the pin is out of range; the
// implementation's own codes for device failures.
class GpioBus {
public:
    static constexpr uint32_t NotSupported = 1;
    static constexpr uint32_t PinOutOfRange = 2;

    virtual ~GpioBus();

    virtual ErrorCode setInput(uint8_t pin) = 0;
    virtual ErrorCode setInputs(uint32_t mask) = 0;
    // The level is written before the pin turns output, so it never glitches.
    virtual ErrorCode setOutput(uint8_t pin, bool level) = 0;
    virtual ErrorCode setOutputs(uint32_t mask, uint32_t levels) = 0;
    virtual ErrorCode getDirection(uint8_t pin, uint32_t& direction) = 0;
    // Optional pin settings; buses without them answer NotSupported.
    virtual ErrorCode setPinMode(uint8_t pin, uint32_t mode);
    virtual ErrorCode setPinsMode(uint32_t mask, uint32_t mode);
    virtual ErrorCode setPinOption(uint8_t pin, uint32_t option);
    virtual ErrorCode setPinsOption(uint32_t mask, uint32_t option);
    virtual ErrorCode readInput(uint8_t pin, bool& level) = 0;
    virtual ErrorCode readInputs(uint32_t& levels) = 0;
    virtual ErrorCode readOutput(uint8_t pin, bool& level) = 0;
    virtual ErrorCode readOutputs(uint32_t& levels) = 0;
    virtual ErrorCode writeOutput(uint8_t pin, bool level) = 0;
    // Drives every pin of the bus.
    virtual ErrorCode writeOutputs(uint32_t levels) = 0;
    // Drives the masked pins and leaves the others as they are.
    virtual ErrorCode writeOutputsMasked(uint32_t mask, uint32_t levels) = 0;
};

#pragma once

#include <cstdint>

#include "ErrorCode/ErrorCode.hpp"
#include "Gpio/GpioBus.hpp"

// A 16-pin port-expander driver presented as a GpioBus. Pins above 15 answer PinOutOfRange
// without traffic; a failed driver call comes back with DriverFailed pushed on its code
// (so a bus failure reads, from the low nibble up, 3 over 1 over the bus's code). Masks
// and words are cut to 16 bits. Driver: Pca9673 or Max7314 (the same operations).
template <typename Driver> class ExpanderGpioBus : public GpioBus {
public:
    static constexpr uint32_t DriverFailed = 3;
    static constexpr uint8_t PinCount = 16;

    // driver: not owned, outlives the bus.
    explicit ExpanderGpioBus(Driver* driver) : driver_(driver) {}

    ErrorCode setInput(uint8_t pin) override
    {
        if (pin >= PinCount) {
            return ErrorCode(PinOutOfRange);
        }
        return fromDriver(driver_->setPinDirection(pin, false));
    }
    ErrorCode setInputs(uint32_t mask) override
    {
        return fromDriver(driver_->setDirections(cut(mask), false));
    }
    // Level first, so a pin that was an input turns output at the wanted level.
    ErrorCode setOutput(uint8_t pin, bool level) override
    {
        if (pin >= PinCount) {
            return ErrorCode(PinOutOfRange);
        }
        const ErrorCode written = driver_->writeOutput(pin, level);
        if (written.failed()) {
            return fromDriver(written);
        }
        return fromDriver(driver_->setPinDirection(pin, true));
    }
    ErrorCode setOutputs(uint32_t mask, uint32_t levels) override
    {
        const ErrorCode written = driver_->writeOutputs(cut(mask), cut(levels));
        if (written.failed()) {
            return fromDriver(written);
        }
        return fromDriver(driver_->setDirections(cut(mask), true));
    }
    ErrorCode getDirection(uint8_t pin, uint32_t& direction) override
    {
        if (pin >= PinCount) {
            return ErrorCode(PinOutOfRange);
        }
        uint32_t reported = 0;
        const ErrorCode result = driver_->getPinDirection(pin, reported);
        if (!result.failed()) {
            direction = reported == 1 ? 1 : 0;
        }
        return fromDriver(result);
    }
    ErrorCode readInput(uint8_t pin, bool& level) override
    {
        if (pin >= PinCount) {
            return ErrorCode(PinOutOfRange);
        }
        return fromDriver(driver_->readInput(pin, level));
    }
    ErrorCode readInputs(uint32_t& levels) override
    {
        uint16_t word = 0;
        const ErrorCode result = driver_->readInputs(word);
        if (!result.failed()) {
            levels = word;
        }
        return fromDriver(result);
    }
    ErrorCode readOutput(uint8_t pin, bool& level) override
    {
        if (pin >= PinCount) {
            return ErrorCode(PinOutOfRange);
        }
        return fromDriver(driver_->readOutput(pin, level));
    }
    ErrorCode readOutputs(uint32_t& levels) override
    {
        uint16_t word = 0;
        const ErrorCode result = driver_->readOutputs(word);
        if (!result.failed()) {
            levels = word;
        }
        return fromDriver(result);
    }
    ErrorCode writeOutput(uint8_t pin, bool level) override
    {
        if (pin >= PinCount) {
            return ErrorCode(PinOutOfRange);
        }
        return fromDriver(driver_->writeOutput(pin, level));
    }
    ErrorCode writeOutputs(uint32_t levels) override
    {
        return fromDriver(driver_->writeOutputs(0xFFFF, cut(levels)));
    }
    ErrorCode writeOutputsMasked(uint32_t mask, uint32_t levels) override
    {
        return fromDriver(driver_->writeOutputs(cut(mask), cut(levels)));
    }

protected:
    static uint16_t cut(uint32_t word) { return static_cast<uint16_t>(word); }
    static ErrorCode fromDriver(ErrorCode result)
    {
        return result.failed() ? result.push(DriverFailed) : result;
    }

    Driver* driver_;
};

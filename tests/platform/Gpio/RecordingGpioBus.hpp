/*
 * An in-memory GpioBus for tests. Each call is logged as a "name first second" string, then
 * refused, failed with failWith, or applied to three words: the sensed input levels, the driven
 * latch and the direction bits. Pin calls are checked against the pin count before anything else,
 * so an out-of-range pin is logged as refused and answers PinOutOfRange even while failWith is
 * set. Tests set inputs and failWith directly, then compare calls and the words afterwards.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Gpio/GpioBus.hpp"

// A bus of pinCount pins in memory that notes every call ("writeOutput 3 1") and answers
// PinOutOfRange for pins it lacks, or failWith for every call when set.
class RecordingGpioBus : public GpioBus {
public:
    explicit RecordingGpioBus(uint8_t pinCount) : pinCount_(pinCount) {}

    ErrorCode setInput(uint8_t pin) override
    {
        return pinCall("setInput", pin, 0, [&] { outputs &= ~bit(pin); });
    }
    ErrorCode setInputs(uint32_t mask) override
    {
        return call("setInputs", mask, 0, [&] { outputs &= ~mask; });
    }
    ErrorCode setOutput(uint8_t pin, bool level) override
    {
        return pinCall("setOutput", pin, level, [&] {
            drive(bit(pin), level ? bit(pin) : 0);
            outputs |= bit(pin);
        });
    }
    ErrorCode setOutputs(uint32_t mask, uint32_t levels) override
    {
        return call("setOutputs", mask, levels, [&] {
            drive(mask, levels);
            outputs |= mask;
        });
    }
    ErrorCode getDirection(uint8_t pin, uint32_t& direction) override
    {
        return pinCall("getDirection", pin, 0, [&] { direction = (outputs & bit(pin)) != 0 ? 1 : 0; });
    }
    ErrorCode setPinMode(uint8_t pin, uint32_t mode) override
    {
        const ErrorCode result = pinCall("setPinMode", pin, mode, [] {});
        // A refused or failed call returns its code first; otherwise the answer comes from the
        // base class, which the tests expect to be NotSupported.
        return result.failed() ? result : GpioBus::setPinMode(pin, mode);
    }
    ErrorCode setPinOption(uint8_t pin, uint32_t option) override
    {
        const ErrorCode result = pinCall("setPinOption", pin, option, [] {});
        return result.failed() ? result : GpioBus::setPinOption(pin, option);
    }
    ErrorCode readInput(uint8_t pin, bool& level) override
    {
        return pinCall("readInput", pin, 0, [&] { level = (inputs & bit(pin)) != 0; });
    }
    ErrorCode readInputs(uint32_t& levels) override
    {
        return call("readInputs", 0, 0, [&] { levels = inputs; });
    }
    ErrorCode readOutput(uint8_t pin, bool& level) override
    {
        return pinCall("readOutput", pin, 0, [&] { level = (latch & bit(pin)) != 0; });
    }
    ErrorCode readOutputs(uint32_t& levels) override
    {
        return call("readOutputs", 0, 0, [&] { levels = latch; });
    }
    ErrorCode writeOutput(uint8_t pin, bool level) override
    {
        return pinCall("writeOutput", pin, level, [&] { drive(bit(pin), level ? bit(pin) : 0); });
    }
    ErrorCode writeOutputs(uint32_t levels) override
    {
        // Drives all 32 bits, including those of pins beyond the pin count, since only pin calls
        // are range-checked.
        return call("writeOutputs", levels, 0, [&] { drive(0xFFFFFFFFu, levels); });
    }
    ErrorCode writeOutputsMasked(uint32_t mask, uint32_t levels) override
    {
        return call("writeOutputsMasked", mask, levels, [&] { drive(mask, levels); });
    }

    std::vector<std::string> calls;
    uint32_t inputs = 0;  // levels seen on the pins
    uint32_t latch = 0;   // levels driven
    uint32_t outputs = 0; // direction bits, 1 output
    // Tests reset this to a default ErrorCode to stop failing, so a default code does not count as
    // failed.
    ErrorCode failWith;

private:
    // Pins 32 and above give an empty mask, so the shift never reaches the word width, where it
    // would be undefined.
    static uint32_t bit(uint8_t pin) { return pin < 32 ? uint32_t{1} << pin : 0; }
    // Keeps the latch bits outside mask and takes the rest from levels. For example, latch 0xF0
    // with mask 0x0F and levels 0xA5 gives 0xF5.
    void drive(uint32_t mask, uint32_t levels) { latch = (latch & ~mask) | (levels & mask); }

    template <typename Effect>
    ErrorCode call(const char* name, uint32_t first, uint32_t second, Effect effect)
    {
        // The call is logged before failWith is checked, so failed calls still show in calls,
        // which the failed-sync test relies on.
        calls.push_back(std::string(name) + " " + std::to_string(first) + " " + std::to_string(second));
        if (failWith.failed()) {
            // The effect is skipped, so a failed call leaves inputs, latch and outputs as they
            // were.
            return failWith;
        }
        effect();
        return ErrorCode::success;
    }
    template <typename Effect> ErrorCode pinCall(const char* name, uint8_t pin, uint32_t value, Effect effect)
    {
        if (pin >= pinCount_) {
            // Logged with "refused" in place of the value, so a refused call never matches the
            // string of an accepted one.
            calls.push_back(std::string(name) + " " + std::to_string(pin) + " refused");
            return ErrorCode(PinOutOfRange);
        }
        return call(name, pin, value, effect);
    }

    uint8_t pinCount_;
};

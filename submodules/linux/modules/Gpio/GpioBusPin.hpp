#pragma once

#include <cstdint>

#include "Gpio/Gpio.hpp"
#include "Gpio/GpioBus.hpp"

// One pin of a GpioBus as a Gpio. A failure of the bus comes back with BusFailed pushed
// on the bus's own code.
class GpioBusPin : public Gpio {
public:
    static constexpr uint32_t BusFailed = 2;

    // bus: not owned, outlives the pin.
    GpioBusPin(GpioBus* bus, uint8_t pin);

    ErrorCode setInput() override;
    ErrorCode setOutput(bool level) override;
    ErrorCode getDirection(uint32_t& direction) override;
    ErrorCode setMode(uint32_t mode) override;
    ErrorCode setOption(uint32_t option) override;
    ErrorCode readInput(bool& level) override;
    ErrorCode readOutput(bool& level) override;
    ErrorCode setHigh() override;
    ErrorCode setLow() override;

    uint8_t pin() const { return pin_; }

private:
    GpioBus* bus_;
    uint8_t pin_;
};

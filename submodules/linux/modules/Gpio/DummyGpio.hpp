#pragma once

#include <cstdint>

#include "Gpio/Gpio.hpp"

// A line that is not there: every operation succeeds without effect, reads report an input
// at low level. The optional settings keep the base answer (not supported).
class DummyGpio : public Gpio {
public:
    ErrorCode setInput() override;
    ErrorCode setOutput(bool level) override;
    ErrorCode getDirection(uint32_t& direction) override;
    ErrorCode readInput(bool& level) override;
    ErrorCode readOutput(bool& level) override;
    ErrorCode setHigh() override;
    ErrorCode setLow() override;
};

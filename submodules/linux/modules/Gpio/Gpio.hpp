#pragma once

#include <cstdint>

#include "ErrorCode/ErrorCode.hpp"

// One digital control line, as handed to its user (a reset line, a strobe, a software chip
// select). Implementations serialise their own access to the device behind the line.
// Codes: 1 the operation is not supported here; others belong to the implementation.
class Gpio {
public:
    static constexpr uint32_t NotSupported = 1;

    virtual ~Gpio();

    virtual ErrorCode setInput() = 0;
    // The level is driven before the line turns output, so it never glitches.
    virtual ErrorCode setOutput(bool level) = 0;
    // direction: 1 output, 0 input.
    virtual ErrorCode getDirection(uint32_t& direction) = 0;
    // Optional line settings; lines without them answer NotSupported.
    virtual ErrorCode setMode(uint32_t mode);
    virtual ErrorCode setOption(uint32_t option);
    // The level seen on the line, and the level it is driven to.
    virtual ErrorCode readInput(bool& level) = 0;
    virtual ErrorCode readOutput(bool& level) = 0;
    virtual ErrorCode setHigh() = 0;
    virtual ErrorCode setLow() = 0;

    // setHigh for true, setLow for false. A user of an active-low line passes the inverse.
    ErrorCode write(bool level);
};

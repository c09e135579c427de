#pragma once

#include "ErrorCode/ErrorCode.hpp"

// One digital control line. Implementations serialise their own access to the device
// behind the line; every operation returns 0 on success.
class Gpio {
public:
    virtual ~Gpio();

    // Drive the line high / low.
    virtual ErrorCode setHigh() = 0;
    virtual ErrorCode setLow() = 0;
};

/*
 * Default bodies: the optional settings answer NotSupported, and write() dispatches to setHigh or
 * setLow.
 */
#include "Gpio/Gpio.hpp"

Gpio::~Gpio() = default;

ErrorCode Gpio::setMode(uint32_t)
{
    return ErrorCode(NotSupported);
}

ErrorCode Gpio::setOption(uint32_t)
{
    return ErrorCode(NotSupported);
}

ErrorCode Gpio::write(bool level)
{
    return level ? setHigh() : setLow();
}

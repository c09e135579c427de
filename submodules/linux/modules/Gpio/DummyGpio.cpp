/*
 * Stubs for an absent line: each setter succeeds without effect, and each query fills in zero or
 * false.
 */
#include "Gpio/DummyGpio.hpp"

ErrorCode DummyGpio::setInput()
{
    return ErrorCode::success;
}

ErrorCode DummyGpio::setOutput(bool)
{
    return ErrorCode::success;
}

ErrorCode DummyGpio::getDirection(uint32_t& direction)
{
    // 0 is input, matching the low level readInput reports.
    direction = 0;
    return ErrorCode::success;
}

ErrorCode DummyGpio::readInput(bool& level)
{
    level = false;
    return ErrorCode::success;
}

ErrorCode DummyGpio::readOutput(bool& level)
{
    level = false;
    return ErrorCode::success;
}

ErrorCode DummyGpio::setHigh()
{
    return ErrorCode::success;
}

ErrorCode DummyGpio::setLow()
{
    return ErrorCode::success;
}

/*
 * Default bodies for the optional single-pin and masked mode and option settings: each ignores its
 * arguments and answers NotSupported.
 */
#include "Gpio/GpioBus.hpp"

GpioBus::~GpioBus() = default;

ErrorCode GpioBus::setPinMode(uint8_t, uint32_t)
{
    return ErrorCode(NotSupported);
}

ErrorCode GpioBus::setPinsMode(uint32_t, uint32_t)
{
    return ErrorCode(NotSupported);
}

ErrorCode GpioBus::setPinOption(uint8_t, uint32_t)
{
    return ErrorCode(NotSupported);
}

ErrorCode GpioBus::setPinsOption(uint32_t, uint32_t)
{
    return ErrorCode(NotSupported);
}

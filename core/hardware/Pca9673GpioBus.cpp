/*
 * Maps the GpioBus mode calls onto the expander, which has a single fixed pin mode, without any
 * bus traffic.
 */
#include "hardware/Pca9673GpioBus.hpp"

ErrorCode Pca9673GpioBus::setPinMode(uint8_t pin, uint32_t mode)
{
    if (pin >= PinCount) {
        return ErrorCode(PinOutOfRange);
    }
    return setPinsMode(uint32_t{1} << pin, mode);
}

// The mask is ignored: every pin has the same mode.
ErrorCode Pca9673GpioBus::setPinsMode(uint32_t, uint32_t mode)
{
    return mode == QuasiBidirectional ? ErrorCode::success : ErrorCode(NotSupported);
}

/*
 * Repeats each block transfer of an I2cDevice up to a fixed count under one hold of the bus lock.
 * The attempts and any recovery between them are therefore not interleaved with other devices'
 * traffic.
 */
#include "Bus/I2cDeviceWithRetries.hpp"

I2cDeviceWithRetries::I2cDeviceWithRetries(I2cBus* bus, uint32_t address, const I2cTransferOptions* options,
                                           uint16_t attempts, uint8_t flags)
    : I2cDevice(bus, address & 0xFFu, options), attempts_(attempts), flags_(flags)
{
}

template <typename Attempt> ErrorCode I2cDeviceWithRetries::withRetries(Attempt attempt)
{
    Hold hold(*this);
    if (hold.result().failed()) {
        return hold.result();
    }
    ErrorCode result;
    for (uint16_t i = 0; i < attempts_; ++i) {
        result = attempt();
        if (!result.failed()) {
            break;
        }
        if ((flags_ & RecoverAfterFailure) != 0) {
            // Its result is not checked; the next attempt shows whether the bus works.
            recoverBus();
        }
    }
    return result;
}

ErrorCode I2cDeviceWithRetries::readRegisters(uint32_t reg, uint8_t* buffer, uint32_t length)
{
    // The qualified call reaches the base transfer instead of recursing into this override.
    return withRetries([&] { return I2cDevice::readRegisters(reg, buffer, length); });
}

ErrorCode I2cDeviceWithRetries::writeRegisters(uint32_t reg, const uint8_t* data, uint32_t length)
{
    return withRetries([&] { return I2cDevice::writeRegisters(reg, data, length); });
}

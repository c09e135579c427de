#pragma once

#include <cstdint>

#include "Bus/I2cDevice.hpp"

// An I2cDevice whose register reads and writes are tried again after a failure, optionally
// clocking the bus free in between. The result is that of the last attempt.
class I2cDeviceWithRetries : public I2cDevice {
public:
    static constexpr uint8_t RecoverAfterFailure = 0x01;

    // address: only its low eight bits count. With attempts 0 a read or write succeeds
    // without a transfer.
    I2cDeviceWithRetries(I2cBus* bus, uint32_t address, const I2cTransferOptions* options, uint16_t attempts,
                         uint8_t flags);

    ErrorCode readRegisters(uint32_t reg, uint8_t* buffer, uint32_t length) override;
    ErrorCode writeRegisters(uint32_t reg, const uint8_t* data, uint32_t length) override;

private:
    template <typename Attempt> ErrorCode withRetries(Attempt attempt);

    uint16_t attempts_;
    uint8_t flags_;
};

#pragma once

#include <cstdint>

#include "ErrorCode/ErrorCode.hpp"

// How one device is spoken to on an I2C bus. Each driver owns a constant record and passes
// it with every transfer.
struct I2cTransferOptions {
    // flags bit 0: read a register in two bus transactions (register-address write, stop,
    // then read) instead of one combined transaction with a repeated start.
    static constexpr uint8_t SplitRegisterRead = 0x01;

    uint8_t flags;
    // With busClock, gives the adapter time-out: max(1, 400 * timingFactor / busClock) in 10 ms.
    uint16_t timingFactor;
    uint32_t busClock; // Hz; never 0
    // Register-address bytes sent before the data: 0, 1, 2 or 4.
    uint8_t registerAddressWidth;
};

// An I2C bus as the device drivers see it. Codes added to a failed ErrorCode:
// 1 I/O error, 2 time-out, 3 any other failure.
class I2cBus {
public:
    // For drivers without special needs: one combined read, one register-address byte,
    // a 10 ms adapter time-out.
    static const I2cTransferOptions defaultTransferOptions;

    virtual ~I2cBus();

    // The bus lock, recursive. Hold it across a sequence of transfers that must not be
    // interleaved with other devices' transfers; each transfer also takes it.
    // Lock order: device driver lock, then bus lock.
    virtual ErrorCode lock() = 0;
    virtual ErrorCode unlock() = 0;
    // Clocks a stuck bus free after failed transfers.
    virtual ErrorCode recoverBus() = 0;
    // address: the 8-bit form (7-bit address << 1); length fits 16 bits.
    virtual ErrorCode readRegister(uint32_t address, uint32_t reg, uint8_t* buffer, uint32_t length,
                                   const I2cTransferOptions* options) = 0;
    virtual ErrorCode writeRegister(uint32_t address, uint32_t reg, const uint8_t* data, uint32_t length,
                                    const I2cTransferOptions* options) = 0;
};

#pragma once

#include <cstdint>

#include "Bus/I2cBus.hpp"
#include "FileDescriptor/DeviceFile.hpp"
#include "Lock/Lock.hpp"

// The I2C bus on an i2c-dev adapter (/dev/i2c-N). Every transfer is one or two I2C_RDWR
// ioctls under the recursive bus lock.
class LinuxI2cBus : public DeviceFile, public I2cBus {
public:
    LinuxI2cBus() = default;
    ~LinuxI2cBus() override = default;

    // 0 when the adapter does plain I2C transfers; otherwise, or when its functionality
    // cannot be read, the device is closed again and -1 returned.
    int open(const char* path) override;

    ErrorCode lock() override;
    ErrorCode unlock() override;
    ErrorCode recoverBus() override;
    ErrorCode readRegister(uint32_t address, uint32_t reg, uint8_t* buffer, uint32_t length,
                           const I2cTransferOptions* options) override;
    ErrorCode writeRegister(uint32_t address, uint32_t reg, const uint8_t* data, uint32_t length,
                            const I2cTransferOptions* options) override;

private:
    int setTimeout(const I2cTransferOptions* options);
    // The result of the last ioctl as a bus code, from errno on failure.
    static ErrorCode toErrorCode(int result);

    RecursiveMutex mutex_;
    uint32_t functionality_ = 0; // I2C_FUNC_* of the adapter; 0 until opened
};

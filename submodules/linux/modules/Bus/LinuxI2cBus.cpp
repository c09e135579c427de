/*
 * Implements I2cBus on a Linux i2c-dev file, where open records the adapter's I2C_FUNC_* bits.
 * Each register transfer encodes the register address big-endian and sets the adapter time-out
 * from the caller's options. It then sends one or two I2C_RDWR ioctls while holding the recursive
 * mutex. Kernel failures are mapped from errno to the bus codes, while bad widths, oversize
 * lengths and refused settings give OtherFailure. recoverBus depends on the functionality bits
 * that open stored.
 */
#include "Bus/LinuxI2cBus.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <memory>
#include <new>

#include "Lock/ScopedLock.hpp"

namespace {

constexpr uint32_t IoError = 1;
constexpr uint32_t TimedOut = 2;
constexpr uint32_t OtherFailure = 3;

// One stop condition and nothing else: no start, no address, no data.
const i2c_msg recoveryMessage = {0, I2C_M_NOSTART | I2C_M_STOP, 0, nullptr};
const i2c_rdwr_ioctl_data recoveryTransfer = {const_cast<i2c_msg*>(&recoveryMessage), 1};
constexpr int recoveryStops = 9;

// i2c_msg lengths are 16 bits; a longer request would be cut short silently.
constexpr uint32_t maxMessageLength = 0xFFFF;

// The register address as it goes on the wire, most significant byte first.
// Returns the number of bytes to send, or -1 for a width the encoding cannot hold.
int encodeRegister(uint32_t reg, uint8_t width, uint8_t (&bytes)[4])
{
    // Widths above four are refused. Width 0 falls into the four-byte branch but returns 0, so
    // none of the filled bytes is sent.
    if (width > sizeof bytes) {
        return -1;
    }
    if (width == 1) {
        bytes[0] = static_cast<uint8_t>(reg);
    } else if (width == 2) {
        bytes[0] = static_cast<uint8_t>(reg >> 8);
        bytes[1] = static_cast<uint8_t>(reg);
    } else {
        bytes[0] = static_cast<uint8_t>(reg >> 24);
        bytes[1] = static_cast<uint8_t>(reg >> 16);
        bytes[2] = static_cast<uint8_t>(reg >> 8);
        bytes[3] = static_cast<uint8_t>(reg);
    }
    return width;
}

i2c_msg message(uint32_t address, uint16_t flags, uint32_t length, uint8_t* buffer)
{
    // address / 2 turns the 8-bit form into the 7-bit address that i2c-dev expects, so 0xA0
    // becomes 0x50; callers check the length against maxMessageLength first.
    return i2c_msg{static_cast<uint16_t>(address / 2), flags, static_cast<uint16_t>(length), buffer};
}

} // namespace

int LinuxI2cBus::open(const char* path)
{
    if (DeviceFile::open(path) != 0) {
        return -1;
    }
    unsigned long functionality = 0;
    if (ioctl(I2C_FUNCS, &functionality) < 0 || (functionality & I2C_FUNC_I2C) == 0) {
        // errno is saved across close, so the caller sees the value from before close rather than
        // one close may set.
        const int error = errno;
        close();
        functionality_ = 0;
        errno = error;
        return -1;
    }
    functionality_ = static_cast<uint32_t>(functionality);
    return 0;
}

ErrorCode LinuxI2cBus::lock()
{
    return mutex_.lock() == 0 ? ErrorCode::success : ErrorCode(OtherFailure);
}

ErrorCode LinuxI2cBus::unlock()
{
    return mutex_.unlock() == 0 ? ErrorCode::success : ErrorCode(OtherFailure);
}

int LinuxI2cBus::setTimeout(const I2cTransferOptions* options)
{
    if (options->busClock == 0) {
        errno = EINVAL;
        return -1;
    }
    // Example: the default options give 400 * 4 / 100000 = 0, raised to 1, so 10 ms; timingFactor
    // 5000 at 100000 Hz gives 20, so 200 ms. 400 * 65535 still fits in 32 bits.
    const uint32_t tenMs = std::max<uint32_t>(1, (400u * options->timingFactor) / options->busClock);
    return ioctl(I2C_TIMEOUT, static_cast<unsigned long>(tenMs));
}

ErrorCode LinuxI2cBus::toErrorCode(int result)
{
    if (result >= 0) {
        return ErrorCode::success;
    }
    // Reads errno, so it must be called directly after the ioctl whose result it receives.
    switch (errno) {
    case EIO:
        return ErrorCode(IoError);
    case ETIMEDOUT:
        return ErrorCode(TimedOut);
    default:
        return ErrorCode(OtherFailure);
    }
}

ErrorCode LinuxI2cBus::readRegister(uint32_t address, uint32_t reg, uint8_t* buffer, uint32_t length,
                                    const I2cTransferOptions* options)
{
    // The mutex is recursive, so a driver already holding lock() can call in without deadlock.
    ScopedLock hold(mutex_);
    uint8_t registerBytes[4];
    const int width = encodeRegister(reg, options->registerAddressWidth, registerBytes);
    if (width < 0 || length > maxMessageLength) {
        return ErrorCode(OtherFailure);
    }
    if (setTimeout(options) < 0) {
        return ErrorCode(OtherFailure);
    }
    i2c_msg messages[2] = {
        message(address, 0, static_cast<uint32_t>(width), registerBytes),
        message(address, I2C_M_RD, length, buffer),
    };
    int result;
    if ((options->flags & I2cTransferOptions::SplitRegisterRead) == 0) {
        i2c_rdwr_ioctl_data combined = {messages, 2};
        result = ioctl(I2C_RDWR, &combined);
    } else {
        i2c_rdwr_ioctl_data registerWrite = {&messages[0], 1};
        // A failed register write skips the read, and its errno is the one reported.
        result = ioctl(I2C_RDWR, &registerWrite);
        if (result >= 0) {
            i2c_rdwr_ioctl_data read = {&messages[1], 1};
            result = ioctl(I2C_RDWR, &read);
        }
    }
    return toErrorCode(result);
}

ErrorCode LinuxI2cBus::writeRegister(uint32_t address, uint32_t reg, const uint8_t* data, uint32_t length,
                                     const I2cTransferOptions* options)
{
    ScopedLock hold(mutex_);
    uint8_t registerBytes[4];
    const int width = encodeRegister(reg, options->registerAddressWidth, registerBytes);
    if (width < 0 || length > maxMessageLength) {
        return ErrorCode(OtherFailure);
    }
    if (setTimeout(options) < 0) {
        return ErrorCode(OtherFailure);
    }
    int result;
    if ((functionality_ & I2C_FUNC_NOSTART) != 0) {
        // The data follows the register address without a new start: no copy needed.
        i2c_msg messages[2] = {
            message(address, 0, static_cast<uint32_t>(width), registerBytes),
            message(address, I2C_M_NOSTART, length, const_cast<uint8_t*>(data)),
        };
        i2c_rdwr_ioctl_data transfer = {messages, 2};
        result = ioctl(I2C_RDWR, &transfer);
    } else {
        // Register address and data share one message here. A width of up to 4 plus a length of up
        // to 0xFFFF can exceed the 16-bit length: 2 + 0xFFFE = 0x10000 is refused.
        const uint32_t total = static_cast<uint32_t>(width) + length;
        if (total > maxMessageLength) {
            return ErrorCode(OtherFailure);
        }
        // A failed nothrow allocation becomes OtherFailure; a total of 0 still allocates one byte
        // while the message length stays 0.
        std::unique_ptr<uint8_t[]> joined(new (std::nothrow) uint8_t[total == 0 ? 1 : total]);
        if (!joined) {
            return ErrorCode(OtherFailure);
        }
        std::memcpy(joined.get(), registerBytes, static_cast<size_t>(width));
        if (length > 0) {
            std::memcpy(joined.get() + width, data, length);
        }
        i2c_msg single = message(address, 0, total, joined.get());
        i2c_rdwr_ioctl_data transfer = {&single, 1};
        result = ioctl(I2C_RDWR, &transfer);
    }
    return toErrorCode(result);
}

ErrorCode LinuxI2cBus::recoverBus()
{
    // Checked before the lock is taken. The recovery message uses I2C_M_NOSTART and I2C_M_STOP, so
    // the adapter must report both capabilities; an unopened bus, with functionality 0, always
    // fails here.
    constexpr uint32_t needed = I2C_FUNC_NOSTART | I2C_FUNC_PROTOCOL_MANGLING;
    if ((functionality_ & needed) != needed) {
        return ErrorCode(OtherFailure);
    }
    ScopedLock hold(mutex_);
    // Any failed stop ends recovery at once with OtherFailure.
    for (int i = 0; i < recoveryStops; ++i) {
        if (ioctl(I2C_RDWR, &recoveryTransfer) < 0) {
            return ErrorCode(OtherFailure);
        }
    }
    return ErrorCode::success;
}

/*
 * Implements the chip's register access: a generic read-modify-write built on the interface's own
 * read and write, and the SPI framing. Each frame packs a 2-bit command and the 8-bit address
 * ahead of the data, and read replies are unpacked one bit late. Every transfer holds the primary
 * device's lock over the frame and the companion clock byte.
 */
#include "hardware/m21x48/M21x48RegisterAccess.hpp"

#include <array>

#include "Bus/SpiDevice.hpp"

ErrorCode M21x48RegisterAccessInterface::modifyRegister(uint8_t reg, uint8_t mask, uint8_t value)
{
    uint8_t old = 0;
    if (readRegisters(reg, &old, 1).failed()) {
        return ErrorCode(ReadFailed);
    }
    // Example: old 0xA5, mask 0xC0, value 0x40 gives (0xA5 & 0x3F) | 0x40 = 0x65.
    return writeRegister(reg, static_cast<uint8_t>((old & ~mask) | (value & mask)));
}

M21x48SpiRegisterAccess::M21x48SpiRegisterAccess(SpiDevice* primary, SpiDevice* companion)
    : primary_(primary), companion_(companion)
{
}

void M21x48SpiRegisterAccess::clockCompanion()
{
    // Only the clock edges matter to the chip; what comes back is noise.
    const uint8_t zero = 0;
    uint8_t ignored = 0;
    (void)companion_->transfer8(&zero, &ignored, 1);
}

ErrorCode M21x48SpiRegisterAccess::readRegister(uint8_t reg, uint8_t& value)
{
    return readRegisters(reg, &value, 1);
}

ErrorCode M21x48SpiRegisterAccess::readRegisters(uint8_t reg, uint8_t* buffer, uint32_t count)
{
    if (count == 0 || count > MaxCount) {
        return ErrorCode(TooLong);
    }
    std::array<uint8_t, MaxCount + 2> tx{};
    std::array<uint8_t, MaxCount + 2> rx{};
    // reg 0x53 gives tx[0] = 0xD4 and tx[1] = 0xC0: the command 11, then the address split six
    // bits and two bits.
    tx[0] = static_cast<uint8_t>(0xC0 | (reg >> 2));
    tx[1] = static_cast<uint8_t>((reg & 3) << 6);
    SpiDeviceLock hold(*primary_);
    const ErrorCode result = primary_->transfer8(tx.data(), rx.data(), count + 2);
    clockCompanion();
    if (result.failed()) {
        return result;
    }
    // The data starts one bit after the ten command and address bits.
    for (uint32_t i = 0; i < count; ++i) {
        // Data bit 0 of byte i sits at frame bit 11+8i: the low five bits of rx[i+1] followed by
        // the top three of rx[i+2]. count+2 bytes cover the last data bit.
        buffer[i] = static_cast<uint8_t>(((rx[i + 1] << 3) & 0xFF) | (rx[i + 2] >> 5));
    }
    return result;
}

ErrorCode M21x48SpiRegisterAccess::writeRegister(uint8_t reg, uint8_t value)
{
    return writeRegisters(reg, &value, 1);
}

ErrorCode M21x48SpiRegisterAccess::writeRegisterVerified(uint8_t reg, uint8_t value)
{
    // Each attempt is a full write plus read-back, and a failed write, failed read or mismatch
    // each uses up one attempt.
    for (uint32_t attempt = 0; attempt < VerifyAttempts; ++attempt) {
        uint8_t back = 0;
        if (!writeRegister(reg, value).failed() && !readRegister(reg, back).failed() && back == value) {
            return ErrorCode::success;
        }
    }
    return ErrorCode(VerifyFailed);
}

ErrorCode M21x48SpiRegisterAccess::writeRegisters(uint8_t reg, const uint8_t* data, uint32_t count)
{
    if (count == 0 || count > MaxCount) {
        return ErrorCode(TooLong);
    }
    const uint8_t header[2] = {static_cast<uint8_t>(0x80 | (reg >> 2)),
                               static_cast<uint8_t>(((reg & 3) << 6) | (data[0] >> 2))};
    std::array<uint8_t, MaxCount> body{};
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t next = i + 1 < count ? static_cast<uint8_t>(data[i + 1] >> 2) : 0;
        // body[i] carries data[i]'s low two bits and then data[i+1]'s top six: data {0xAB} gives
        // header low bits 0x2A and body[0] 0xC0.
        body[i] = static_cast<uint8_t>(((data[i] << 6) & 0xC0) | next);
    }
    SpiDeviceLock hold(*primary_);
    const ErrorCode result = primary_->writeWrite8(header, 2, body.data(), count);
    clockCompanion();
    return result;
}

/*
 * Binds a bus, an address and transfer options so that a driver names only registers.
 * Single-register calls funnel into readRegisters and writeRegisters, which forward to the bus.
 * The composed operations run their steps under a Hold on the bus lock. Because these calls are
 * virtual, a subclass that overrides the two block transfers changes every operation built on
 * them.
 */
#include "Bus/I2cDevice.hpp"

// Example: 0xA1 and 0xA0 both become 0xA0.
I2cDevice::I2cDevice(I2cBus* bus, uint32_t address, const I2cTransferOptions* options)
    : bus_(bus), address_(address & ~uint32_t{1}), options_(options)
{
}

I2cDevice::~I2cDevice() = default;

ErrorCode I2cDevice::lock()
{
    return bus_->lock();
}

ErrorCode I2cDevice::unlock()
{
    return bus_->unlock();
}

ErrorCode I2cDevice::readRegisters(uint32_t reg, uint8_t* buffer, uint32_t length)
{
    return bus_->readRegister(address_, reg, buffer, length, options_);
}

ErrorCode I2cDevice::writeRegisters(uint32_t reg, const uint8_t* data, uint32_t length)
{
    return bus_->writeRegister(address_, reg, data, length, options_);
}

ErrorCode I2cDevice::readRegister(uint32_t reg, uint8_t& value)
{
    return readRegisters(reg, &value, 1);
}

ErrorCode I2cDevice::writeRegister(uint32_t reg, uint8_t value)
{
    return writeRegisters(reg, &value, 1);
}

ErrorCode I2cDevice::readRegisterList(I2cRegisterEntry* entries, uint32_t count)
{
    // Returns before the Hold, so an empty list takes no lock either.
    if (count == 0) {
        return ErrorCode::success;
    }
    Hold hold(*this);
    if (hold.result().failed()) {
        return hold.result();
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Goes through the virtual readRegister, so a subclass's retries apply to each entry
        // separately.
        const ErrorCode result = readRegister(entries[i].reg, entries[i].value);
        if (result.failed()) {
            return result;
        }
    }
    return ErrorCode::success;
}

ErrorCode I2cDevice::writeRegisterList(const I2cRegisterEntry* entries, uint32_t count)
{
    if (count == 0) {
        return ErrorCode::success;
    }
    Hold hold(*this);
    if (hold.result().failed()) {
        return hold.result();
    }
    for (uint32_t i = 0; i < count; ++i) {
        const ErrorCode result = writeRegister(entries[i].reg, entries[i].value);
        if (result.failed()) {
            return result;
        }
    }
    return ErrorCode::success;
}

ErrorCode I2cDevice::modifyRegister(uint32_t reg, uint8_t mask, uint8_t value)
{
    Hold hold(*this);
    if (hold.result().failed()) {
        return hold.result();
    }
    uint8_t old = 0;
    const ErrorCode result = readRegister(reg, old);
    if (result.failed()) {
        return result;
    }
    // Example: old 0xAC, mask 0x0F, value 0x05 gives 0xA0 | 0x05 = 0xA5.
    return writeRegister(reg, static_cast<uint8_t>((old & ~mask) | (value & mask)));
}

ErrorCode I2cDevice::setRegisterBits(uint32_t reg, uint8_t bits)
{
    // With mask and value equal, the masked bits become 1; clearRegisterBits passes 0 to make them
    // 0.
    return modifyRegister(reg, bits, bits);
}

ErrorCode I2cDevice::clearRegisterBits(uint32_t reg, uint8_t bits)
{
    return modifyRegister(reg, bits, 0);
}

ErrorCode I2cDevice::recoverBus()
{
    return bus_->recoverBus();
}

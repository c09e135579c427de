#pragma once

#include <cstdint>

#include "Bus/I2cBus.hpp"
#include "ErrorCode/ErrorCode.hpp"

// One entry of a register list: the register and the value written or read.
struct I2cRegisterEntry {
    uint32_t reg;
    uint8_t value;
};

// One chip at one address on an I2C bus, so that its driver speaks in registers. Results are
// the bus's codes; a composed operation returns the code of its first failed step.
// Every operation may be called from any thread: the composed ones hold the bus lock across
// their steps, so a read-modify-write is never split by another user of the bus.
class I2cDevice {
public:
    // bus and options: not owned, outlive the device. address: the 8-bit form; bit 0 (the
    // read bit) is dropped, so an odd address names the same chip as the even one.
    I2cDevice(I2cBus* bus, uint32_t address, const I2cTransferOptions* options);
    virtual ~I2cDevice();

    virtual ErrorCode lock();
    virtual ErrorCode unlock();
    virtual ErrorCode readRegisters(uint32_t reg, uint8_t* buffer, uint32_t length);
    virtual ErrorCode writeRegisters(uint32_t reg, const uint8_t* data, uint32_t length);
    virtual ErrorCode readRegister(uint32_t reg, uint8_t& value);
    virtual ErrorCode writeRegister(uint32_t reg, uint8_t value);
    // Entry by entry in order, stopping at the first failure; the entries before it stay
    // read (or written). An empty list makes no traffic.
    virtual ErrorCode readRegisterList(I2cRegisterEntry* entries, uint32_t count);
    virtual ErrorCode writeRegisterList(const I2cRegisterEntry* entries, uint32_t count);
    // Writes (old & ~mask) | (value & mask); a failed read writes nothing.
    virtual ErrorCode modifyRegister(uint32_t reg, uint8_t mask, uint8_t value);
    virtual ErrorCode setRegisterBits(uint32_t reg, uint8_t bits);
    virtual ErrorCode clearRegisterBits(uint32_t reg, uint8_t bits);
    virtual ErrorCode recoverBus();

    uint32_t address() const { return address_; }

protected:
    // Holds the device lock (the bus lock) for one scope.
    class Hold {
    public:
        explicit Hold(I2cDevice& device) : device_(device), result_(device.lock()) {}
        ~Hold()
        {
            if (!result_.failed()) {
                device_.unlock();
            }
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        // The lock's own failure, to return instead of touching the bus.
        ErrorCode result() const { return result_; }

    private:
        I2cDevice& device_;
        ErrorCode result_;
    };

private:
    I2cBus* bus_;
    uint32_t address_;
    const I2cTransferOptions* options_;
};

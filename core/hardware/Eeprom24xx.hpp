#pragma once

#include <cstdint>

#include "Bus/I2cBus.hpp"
#include "hardware/RandomAccessStorageInterface.hpp"

// An I2C EEPROM of the 24xx series. The size code names the part (8 for a 24C08, 512 for a
// 24C512, 1025 for a 24M01...) and fixes its size, page size and register-address width; the
// smaller parts and the 128 KiB one carry high offset bits in the device address.
// Codes of a failure: 1 an area outside the device; the bus's code with 2 pushed onto it.
// Takes no lock: each bus transfer is atomic, a transfer of several pages is not.
class Eeprom24xx : public RandomAccessStorageInterface {
public:
    static constexpr uint32_t defaultBusClockHz = 400000;
    // Acknowledge polls after each stored chunk before the write cycle counts as stuck.
    static constexpr int maxAckPolls = 256;
    // Fill sends its bytes from a buffer of this size.
    static constexpr uint32_t fillChunkSize = 16;

    // bus: not owned, outlives the EEPROM. deviceAddress: 8-bit form. busClockHz 0 selects
    // 400 kHz. An unknown size code gives an EEPROM of size 0 that refuses every access.
    Eeprom24xx(I2cBus* bus, uint8_t deviceAddress, int32_t sizeCode, uint32_t busClockHz);

    uint32_t size() override { return size_; }
    ErrorCode read(uint32_t offset, uint8_t* buffer, uint32_t length) override;
    ErrorCode write(uint32_t offset, const uint8_t* data, uint32_t length) override;
    ErrorCode fill(uint32_t offset, uint8_t byte, uint32_t length) override;

    uint8_t pageSize() const { return pageSize_; }

private:
    enum class Operation { Read, Write, Fill };

    ErrorCode transfer(Operation operation, uint32_t offset, uint8_t* readBuffer, const uint8_t* writeData,
                       uint8_t fillByte, uint32_t length);
    uint32_t chunkLength(Operation operation, uint32_t offset, uint32_t remaining) const;
    uint8_t deviceAddressFor(uint32_t offset) const;
    uint32_t registerFor(uint32_t offset) const;
    // Waits out the internal write cycle: the chip does not acknowledge until it is done.
    ErrorCode pollWriteCycle();

    I2cBus* bus_;
    uint8_t deviceAddress_;
    uint8_t pageSize_;
    uint32_t size_;
    int32_t sizeCode_;
    I2cTransferOptions options_;
};

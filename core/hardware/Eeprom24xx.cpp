/*
 * Drives an I2C EEPROM whose size, page size and register address width come from a size code
 * looked up in a fixed table. Read, write and fill all go through transfer. It splits the range
 * into chunks confined to one page and one 64 KiB register space, and maps each chunk to a device
 * address and register. After each write or fill chunk it polls until the chip acknowledges.
 */
#include "hardware/Eeprom24xx.hpp"

#include <algorithm>
#include <cstring>

namespace {

struct Geometry {
    int32_t sizeCode;
    uint32_t size;
    uint8_t pageSize;
    uint8_t addressBytes;
};

constexpr Geometry geometries[] = {
    {1, 128, 8, 1},      {2, 256, 8, 1},      {4, 512, 16, 1},      {8, 1024, 16, 1},       {32, 4096, 32, 2},
    {128, 16384, 64, 2}, {256, 32768, 64, 2}, {512, 65536, 128, 2}, {1025, 131072, 128, 2},
};

// With page size 0, chunkLength applies no page limit.
constexpr Geometry unknownGeometry = {0, 0, 0, 2};

const Geometry& geometryOf(int32_t sizeCode)
{
    for (const Geometry& geometry : geometries) {
        if (geometry.sizeCode == sizeCode) {
            return geometry;
        }
    }
    return unknownGeometry;
}

// Register addressing on two bytes ends at 65535; the 128 KiB part starts over at 0 with
// bit 3 of the device address set.
constexpr uint32_t registerSpace = 0x10000;

} // namespace

Eeprom24xx::Eeprom24xx(I2cBus* bus, uint8_t deviceAddress, int32_t sizeCode, uint32_t busClockHz)
    : bus_(bus), deviceAddress_(deviceAddress), sizeCode_(sizeCode)
{
    const Geometry& geometry = geometryOf(sizeCode);
    pageSize_ = geometry.pageSize;
    size_ = geometry.size;
    // A bus clock of 0 selects defaultBusClockHz.
    options_ =
        I2cTransferOptions{0, 1000, busClockHz != 0 ? busClockHz : defaultBusClockHz, geometry.addressBytes};
}

ErrorCode Eeprom24xx::read(uint32_t offset, uint8_t* buffer, uint32_t length)
{
    return transfer(Operation::Read, offset, buffer, nullptr, 0, length);
}

ErrorCode Eeprom24xx::write(uint32_t offset, const uint8_t* data, uint32_t length)
{
    return transfer(Operation::Write, offset, nullptr, data, 0, length);
}

ErrorCode Eeprom24xx::fill(uint32_t offset, uint8_t byte, uint32_t length)
{
    return transfer(Operation::Fill, offset, nullptr, nullptr, byte, length);
}

uint32_t Eeprom24xx::chunkLength(Operation operation, uint32_t offset, uint32_t remaining) const
{
    // A write must not run past a page end: the chip would wrap to the page start.
    uint32_t chunk = pageSize_ != 0 ? std::min(remaining, pageSize_ - offset % pageSize_) : remaining;
    // Page size 16, offset 20 and 100 bytes left give a chunk of 16 - 4 = 12; reads are cut at
    // pages too. The 0x10000 cap keeps a chunk from wrapping the register address.
    if (offset < registerSpace) {
        chunk = std::min(chunk, registerSpace - offset);
    }
    if (operation == Operation::Fill) {
        chunk = std::min(chunk, fillChunkSize);
    }
    return chunk;
}

uint8_t Eeprom24xx::deviceAddressFor(uint32_t offset) const
{
    if (sizeCode_ >= 1 && sizeCode_ <= 8) {
        // Parts of 128-1024 bytes put offset bits 9-8 into device address bits 2-1. For example,
        // offset 0x2A0 on the 1024-byte part sets bit 2 and uses register 0xA0.
        return static_cast<uint8_t>((deviceAddress_ & 0xF0) | ((offset >> 7) & 0x06));
    }
    if (sizeCode_ == 1025) {
        // Offset bit 16 goes into device address bit 3, so offset 0x10010 sets it and uses
        // register 0x0010.
        return static_cast<uint8_t>((deviceAddress_ & 0xF7) | ((offset >> 13) & 0x08));
    }
    return deviceAddress_;
}

uint32_t Eeprom24xx::registerFor(uint32_t offset) const
{
    return options_.registerAddressWidth == 1 ? (offset & 0xFF) : (offset & 0xFFFF);
}

ErrorCode Eeprom24xx::transfer(Operation operation, uint32_t offset, uint8_t* readBuffer,
                               const uint8_t* writeData, uint8_t fillByte, uint32_t length)
{
    uint8_t fillBuffer[fillChunkSize];
    if (operation == Operation::Fill) {
        // Filled once and resent for every chunk, which is why fill chunks are capped at
        // fillChunkSize.
        memset(fillBuffer, fillByte, sizeof(fillBuffer));
    }
    uint32_t done = 0;
    while (done < length) {
        // A length of 0 sends nothing and returns success.
        const uint32_t chunk = chunkLength(operation, offset, length - done);
        // Chunks already transferred stay transferred.
        if (chunk == 0 || !isInRange(offset, chunk)) {
            return ErrorCode(1);
        }
        const uint8_t address = deviceAddressFor(offset);
        const uint32_t reg = registerFor(offset);
        ErrorCode result;
        switch (operation) {
        case Operation::Read:
            result = bus_->readRegister(address, reg, readBuffer + done, chunk, &options_);
            break;
        case Operation::Write:
            result = bus_->writeRegister(address, reg, writeData + done, chunk, &options_);
            break;
        case Operation::Fill:
            result = bus_->writeRegister(address, reg, fillBuffer, chunk, &options_);
            break;
        }
        if (result.failed()) {
            return result.push(2);
        }
        if (operation != Operation::Read) {
            // Each written chunk must finish its write cycle before the next transfer.
            result = pollWriteCycle();
            if (result.failed()) {
                return result;
            }
        }
        offset += chunk;
        done += chunk;
    }
    return ErrorCode::success;
}

ErrorCode Eeprom24xx::pollWriteCycle()
{
    // No pause between polls: a poll is one system call and one bus transaction, and 256 of
    // them outlast the chip's write cycle of a few milliseconds.
    ErrorCode result;
    const uint8_t address = deviceAddressFor(0);
    for (int poll = 0; poll < maxAckPolls; ++poll) {
        // A zero-byte write to the base device address; when every poll fails, the last failure is
        // returned.
        result = bus_->writeRegister(address, 0, nullptr, 0, &options_);
        if (!result.failed()) {
            return result;
        }
    }
    return result.push(2);
}

/*
 * Turns each read, write or exchange into one or two SpiTransferRecord entries built on the stack.
 * These go to the bus in a single transfer call together with the stored chip-select
 * configuration, so they share one chip-select window. Single-part operations go through one.
 * Two-part operations go through two, which makes the first part an 8-bit transmit-only record and
 * applies the caller's width and flags to the second part only. lock and unlock forward to the
 * bus, so SpiDeviceLock holds the bus lock across a command and its answer.
 */
#include "Bus/SpiDevice.hpp"

// The pointers are stored without a null check, and one and two dereference config_ on every call.
SpiDevice::SpiDevice(SpiBus* bus, const SpiChipSelectConfig* config) : bus_(bus), config_(config)
{
}

void SpiDevice::lock()
{
    bus_->lock();
}

void SpiDevice::unlock()
{
    bus_->unlock();
}

ErrorCode SpiDevice::one(const uint8_t* tx, uint8_t* rx, uint32_t length, uint8_t bits, uint8_t flags)
{
    // The record is a local, so it exists only for the duration of the transfer call. The
    // configuration's clock is copied in explicitly rather than left at 0.
    const SpiTransferRecord record{rx, tx, length, config_->clock, bits, flags};
    return bus_->transfer(&record, 1, config_);
}

ErrorCode SpiDevice::two(const uint8_t* tx, uint32_t txLength, const uint8_t* tx2, uint8_t* rx2,
                         uint32_t length2, uint8_t bits2, uint8_t flags2)
{
    // The first record has a null rxBuffer (the bytes clocked in during the command are dropped)
    // and flags 0. That first record is the one the bus reads KeepChipSelect from.
    const SpiTransferRecord records[2] = {
        {nullptr, tx, txLength, config_->clock, 8, 0},
        {rx2, tx2, length2, config_->clock, bits2, flags2},
    };
    return bus_->transfer(records, 2, config_);
}

ErrorCode SpiDevice::transfer8(const uint8_t* tx, uint8_t* rx, uint32_t length)
{
    return one(tx, rx, length, 8);
}

ErrorCode SpiDevice::read8(uint8_t* rx, uint32_t length)
{
    // A null tx means zeros are clocked out while length bytes are read.
    return one(nullptr, rx, length, 8);
}

ErrorCode SpiDevice::write8(const uint8_t* tx, uint32_t length)
{
    return one(tx, nullptr, length, 8);
}

ErrorCode SpiDevice::writeValue8(uint8_t value, uint32_t length)
{
    // value is a parameter copy whose address stays valid through the call. With SingleWordTx,
    // length 4 sends that one byte four times.
    return one(&value, nullptr, length, 8, SpiTransferRecord::SingleWordTx);
}

ErrorCode SpiDevice::transfer16(const uint8_t* tx, uint8_t* rx, uint32_t length)
{
    return one(tx, rx, length, 16);
}

ErrorCode SpiDevice::read16(uint8_t* rx, uint32_t length)
{
    return one(nullptr, rx, length, 16);
}

ErrorCode SpiDevice::write16(const uint8_t* tx, uint32_t length)
{
    return one(tx, nullptr, length, 16);
}

ErrorCode SpiDevice::writeValue16(uint16_t value, uint32_t length)
{
    // The word's native-endian bytes are passed. length counts bytes, so length 6 repeats the
    // 16-bit word three times.
    return one(reinterpret_cast<const uint8_t*>(&value), nullptr, length, 16,
               SpiTransferRecord::SingleWordTx);
}

ErrorCode SpiDevice::writeRead8(const uint8_t* tx, uint32_t txLength, uint8_t* rx, uint32_t rxLength)
{
    // tx2 is null, so the bus sends zeros during the rxLength-byte read that follows the command.
    return two(tx, txLength, nullptr, rx, rxLength, 8);
}

ErrorCode SpiDevice::writeWrite8(const uint8_t* tx, uint32_t txLength, const uint8_t* tx2, uint32_t tx2Length)
{
    return two(tx, txLength, tx2, nullptr, tx2Length, 8);
}

ErrorCode SpiDevice::writeWriteValue8(const uint8_t* tx, uint32_t txLength, uint8_t value, uint32_t length)
{
    // The same single-word repetition as writeValue8, placed after the command bytes in the same
    // chip-select window.
    return two(tx, txLength, &value, nullptr, length, 8, SpiTransferRecord::SingleWordTx);
}

ErrorCode SpiDevice::writeRead16(const uint8_t* tx, uint32_t txLength, uint8_t* rx, uint32_t rxLength)
{
    return two(tx, txLength, nullptr, rx, rxLength, 16);
}

ErrorCode SpiDevice::writeWrite16(const uint8_t* tx, uint32_t txLength, const uint8_t* tx2,
                                  uint32_t tx2Length)
{
    return two(tx, txLength, tx2, nullptr, tx2Length, 16);
}

ErrorCode SpiDevice::writeWriteValue16(const uint8_t* tx, uint32_t txLength, uint16_t value, uint32_t length)
{
    return two(tx, txLength, reinterpret_cast<const uint8_t*>(&value), nullptr, length, 16,
               SpiTransferRecord::SingleWordTx);
}

ErrorCode SpiDevice::transferRecords(const SpiTransferRecord* records, uint32_t count)
{
    // Only the configuration is added; clock 0 in these records selects config_->clock.
    return bus_->transfer(records, count, config_);
}

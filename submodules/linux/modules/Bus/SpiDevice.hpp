#pragma once

#include <cstdint>

#include "Bus/SpiBus.hpp"
#include "ErrorCode/ErrorCode.hpp"

// One SPI peripheral on one bus with its own chip-select settings. Each operation hands its
// records to the bus in one transfer call, so they share one chip-select window; the bus's
// ErrorCode comes back unchanged. Records take the configuration's clock (clock 0) and flags 0
// unless noted; lengths are in bytes. In the two-part operations the first part is always
// 8-bit words (a command or register address); only the second part's width changes.
// 16-bit buffers hold native-endian words.
class SpiDevice {
public:
    // bus and config are not owned and must outlive the device.
    SpiDevice(SpiBus* bus, const SpiChipSelectConfig* config);
    virtual ~SpiDevice() = default;
    SpiDevice(const SpiDevice&) = delete;
    SpiDevice& operator=(const SpiDevice&) = delete;

    // The bus lock (recursive), to keep several transfers together; see SpiDeviceLock.
    virtual void lock();
    virtual void unlock();

    virtual ErrorCode transfer8(const uint8_t* tx, uint8_t* rx, uint32_t length);
    virtual ErrorCode read8(uint8_t* rx, uint32_t length);
    virtual ErrorCode write8(const uint8_t* tx, uint32_t length);
    // Sends value as a single-word buffer (SingleWordTx); see SpiTransferRecord for how a
    // bus treats a length beyond one word.
    virtual ErrorCode writeValue8(uint8_t value, uint32_t length);
    virtual ErrorCode transfer16(const uint8_t* tx, uint8_t* rx, uint32_t length);
    virtual ErrorCode read16(uint8_t* rx, uint32_t length);
    virtual ErrorCode write16(const uint8_t* tx, uint32_t length);
    virtual ErrorCode writeValue16(uint16_t value, uint32_t length);

    virtual ErrorCode writeRead8(const uint8_t* tx, uint32_t txLength, uint8_t* rx, uint32_t rxLength);
    virtual ErrorCode writeWrite8(const uint8_t* tx, uint32_t txLength, const uint8_t* tx2,
                                  uint32_t tx2Length);
    virtual ErrorCode writeWriteValue8(const uint8_t* tx, uint32_t txLength, uint8_t value, uint32_t length);
    virtual ErrorCode writeRead16(const uint8_t* tx, uint32_t txLength, uint8_t* rx, uint32_t rxLength);
    virtual ErrorCode writeWrite16(const uint8_t* tx, uint32_t txLength, const uint8_t* tx2,
                                   uint32_t tx2Length);
    virtual ErrorCode writeWriteValue16(const uint8_t* tx, uint32_t txLength, uint16_t value,
                                        uint32_t length);

    // The caller's records, unchanged.
    virtual ErrorCode transferRecords(const SpiTransferRecord* records, uint32_t count);

private:
    ErrorCode one(const uint8_t* tx, uint8_t* rx, uint32_t length, uint8_t bits, uint8_t flags = 0);
    ErrorCode two(const uint8_t* tx, uint32_t txLength, const uint8_t* tx2, uint8_t* rx2, uint32_t length2,
                  uint8_t bits2, uint8_t flags2 = 0);

    SpiBus* const bus_;
    const SpiChipSelectConfig* const config_;
};

// Holds a device's bus lock for a scope.
class SpiDeviceLock {
public:
    explicit SpiDeviceLock(SpiDevice& device) : device_(device) { device_.lock(); }
    ~SpiDeviceLock() { device_.unlock(); }
    SpiDeviceLock(const SpiDeviceLock&) = delete;
    SpiDeviceLock& operator=(const SpiDeviceLock&) = delete;

private:
    SpiDevice& device_;
};

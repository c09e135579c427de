#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "DeviceModel.hpp"

// One segment of an SPI message as it went on the wire.
struct SpiWireSegment {
    std::vector<uint8_t> tx; // the bytes sent (zeros where the caller gave no buffer)
    bool txNull = false;
    bool rxNull = false;
    uint32_t length = 0;
    uint32_t speedHz = 0;    // effective: the segment's, or the device's maximum when 0
    uint8_t bitsPerWord = 0; // effective: the segment's, or the device's when 0
    uint8_t csChange = 0;
    uint16_t delayUsecs = 0;
    uint32_t mode = 0; // the device's SPI mode when the message went out
};

// One SPI_IOC_MESSAGE ioctl: one chip-select window on the controller.
struct SpiWireMessage {
    uint32_t mode = 0; // the device's mode when the message went out
    std::vector<SpiWireSegment> segments;
    int error = 0; // errno the call failed with; 0 on success
};

// The peripheral behind a simulated SPI controller.
class SpiTargetModel {
public:
    virtual ~SpiTargetModel() = default;
    // Start of one SPI_IOC_MESSAGE; the segments follow in order.
    virtual void select() {}
    // tx is null when zeros are sent; rx is where the answer goes (always valid).
    virtual void exchange(const uint8_t* tx, uint8_t* rx, size_t length, const SpiWireSegment& segment) = 0;
    virtual void deselect() {}
};

// A spidev device (/dev/spidevB.C) for the device router. It decodes the kernel structures
// (SPI_IOC_WR/RD_MODE, MODE32, LSB_FIRST, BITS_PER_WORD, MAX_SPEED_HZ and spi_ioc_transfer
// arrays of SPI_IOC_MESSAGE(n)), passes each message to the attached peripheral and records
// it. Without a peripheral the input line reads as 0xFF.
class FakeSpiAdapter : public DeviceModel {
public:
    FakeSpiAdapter() = default;

    void attach(std::shared_ptr<SpiTargetModel> target);

    // errno for every write of that setting until set back to 0.
    void failModeWrite(int error);
    void failBitsPerWordWrite(int error);
    void failSpeedWrite(int error);
    // errno for the next count messages; they never reach the peripheral.
    void failMessages(int error, unsigned count = 1);

    uint32_t mode() const;
    uint8_t bitsPerWord() const;
    uint32_t maxSpeedHz() const;
    // Ioctl calls of any kind seen so far.
    unsigned ioctlCount() const;
    // The newest messages (see BoundedHistory.hpp).
    std::vector<SpiWireMessage> messages() const;
    void clearRecords();

    int ioctl(unsigned long request, void* argument) override;

private:
    int message(unsigned long request, const void* argument);
    int fail(int error);

    mutable std::mutex mutex_;
    std::shared_ptr<SpiTargetModel> target_;
    uint32_t mode_ = 0;
    uint8_t bitsPerWord_ = 8;
    uint32_t maxSpeedHz_ = 500000;
    int modeError_ = 0;
    int bitsError_ = 0;
    int speedError_ = 0;
    int messageError_ = 0;
    unsigned failingMessages_ = 0;
    unsigned ioctlCount_ = 0;
    std::vector<SpiWireMessage> messages_;
};

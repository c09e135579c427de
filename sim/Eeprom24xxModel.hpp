#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "FakeI2cAdapter.hpp"

// A 64 KiB I2C EEPROM of the 24xx series with a 2-byte word address and 128-byte pages.
//
// On the wire as the chip behaves:
// - a write sets the address pointer (two bytes, most significant first); data bytes that
//   follow are latched and programmed at the stop condition. Inside one page the pointer's low
//   7 bits roll over, so data running past the page end lands at the page's start. Such a
//   write is also counted as a violation: a driver that lets a write cross a page is wrong
//   even though the chip takes it.
// - a new start before the stop (a repeated start) drops the latched data, as the chip does.
// - after a programmed write the chip is busy: it does not acknowledge its address for the
//   next busyPolls starts (acknowledge polls, reads or writes), then answers again.
// - reads run on from the pointer over the whole array, wrapping from the last byte to 0.
// NACK and EIO of the whole chip come from the adapter's per-address faults.
//
// With a backing file the array is loaded from it at construction and the whole file is
// replaced after every programmed write and every change made from outside (poke, erase,
// setImage): written to a temporary file in the same directory, synced, then renamed over
// the old one, so a reader in another process sees either the old or the new image.
class Eeprom24xxModel : public I2cTargetModel {
public:
    static constexpr size_t size = 65536;
    static constexpr size_t pageSize = 128;
    static constexpr unsigned defaultBusyPolls = 2;

    // An empty backingFile keeps the array in memory only.
    explicit Eeprom24xxModel(std::string backingFile = "");

    // Loads the backing file when it exists (a shorter file leaves the rest erased, 0xFF);
    // a missing file leaves the array erased. Empty on success, else what failed.
    std::string load();
    // Replaces the array by image (shorter: the rest erased) and saves it. Empty on success.
    std::string setImage(const std::vector<uint8_t>& image);
    // All bytes 0xFF, saved. Empty on success.
    std::string erase();

    void setBusyPolls(unsigned polls);
    unsigned busyPolls() const;
    // Writes that crossed a page boundary since construction.
    unsigned pageViolations() const;
    // Backing-file saves that failed (each is also reported on stderr).
    unsigned saveFailures() const;
    std::vector<uint8_t> image() const;

    bool write(const uint8_t* data, size_t length, bool continued) override;
    bool read(uint8_t* buffer, size_t length) override;
    void stop() override;
    bool peek(uint32_t offset, uint8_t* buffer, size_t length) override;
    bool poke(uint32_t offset, const uint8_t* data, size_t length) override;

private:
    // A start addressed to the chip: false (not acknowledged) while busy.
    bool startLocked();
    std::string saveLocked();

    const std::string backingFile_;
    mutable std::mutex mutex_;
    std::vector<uint8_t> memory_;
    uint16_t pointer_ = 0;
    uint8_t addressBytesSeen_ = 0;
    // The write in progress: the pointer after its address bytes, and the page latch the
    // data bytes went to (position (writeStart_ + i) mod pageSize for the i-th byte).
    uint16_t writeStart_ = 0;
    size_t dataBytes_ = 0;
    uint8_t latch_[pageSize] = {};
    unsigned busyPolls_ = defaultBusyPolls;
    unsigned busyLeft_ = 0;
    unsigned pageViolations_ = 0;
    unsigned saveFailures_ = 0;
};

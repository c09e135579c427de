#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class Eeprom24xx;
class LinuxI2cBus;
class RangeOffsetRandomAccessStorage;
class UidRecord;
class WriteThroughCachedStorage;

// The identity record in the control unit's EEPROM (/dev/i2c-0, 24xx with 64 KiB at 0xAE), read
// by the menu itself at start-up to pick the panel's button layout before the daemon answers.
// The record's 1024 bytes are read once when opened; reads are served from that copy.
class UidEepromAccess {
public:
    static constexpr const char* busPath = "/dev/i2c-0";
    static constexpr uint8_t deviceAddress = 0xAE;
    static constexpr int32_t sizeCode = 512;
    static constexpr uint32_t recordSize = 1024;

    UidEepromAccess();
    ~UidEepromAccess();
    UidEepromAccess(const UidEepromAccess&) = delete;
    UidEepromAccess& operator=(const UidEepromAccess&) = delete;

    // The process's one, made on first use.
    static UidEepromAccess& instance();

    // 0 when the bus opened and the record was read into the copy; -1 when the bus could not be
    // opened (the bus object stays until close).
    int open();
    // Forgets record, copy, window, EEPROM and bus, so that open can run again.
    void close();
    // The record's product part number; 0 when not open or not a number.
    uint32_t readVariantId() const;
    bool isOpen() const { return record_ != nullptr; }

private:
    std::unique_ptr<LinuxI2cBus> bus_;
    std::unique_ptr<Eeprom24xx> eeprom_;
    std::unique_ptr<RangeOffsetRandomAccessStorage> region_;
    std::unique_ptr<WriteThroughCachedStorage> cache_;
    std::unique_ptr<UidRecord> record_;
};

// The panel's button layout of the frame in the identity record: up to attempts tries, wait(ms)
// between failed ones (the EEPROM closed), then layout 0. The record stays open on success.
struct FrontLayoutSearch {
    int attempts = 3;
    int retryDelayMs = 300;
    std::function<void(int ms)> wait;
};
// The layout id found, or 0 after the last failed attempt (logged).
int findFrontLayout(UidEepromAccess& access, const FrontLayoutSearch& search);

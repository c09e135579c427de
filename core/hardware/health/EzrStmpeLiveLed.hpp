#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "Bus/I2cDevice.hpp"
#include "Lock/Lock.hpp"

class I2cBus;
class LinuxI2cBus;
class Log;

// The live LED behind the STMPE port expander on the i.MX6 control unit's second I2C bus
// (7-bit 0x41). Initialised on first use; a failed initialisation gives up for good, and every
// operation then answers -1 without bus traffic. Operations take the recursive mutex.
class EzrStmpeLiveLed {
public:
    static constexpr const char* busPath = "/dev/i2c-1";
    static constexpr uint32_t address = 0x82;
    static constexpr uint8_t liveLedMask = 0x80;
    static constexpr uint8_t secondLedMask = 0x10;

    // The process's driver on its own bus, created and initialised on the first call; kept to
    // the end of the process.
    static EzrStmpeLiveLed& instance();

    // bus: not owned, outlives the driver; null when it could not be opened. log: null is the
    // core log. Runs the initialisation.
    EzrStmpeLiveLed(I2cBus* bus, Log* log = nullptr);
    virtual ~EzrStmpeLiveLed() = default;
    EzrStmpeLiveLed(const EzrStmpeLiveLed&) = delete;
    EzrStmpeLiveLed& operator=(const EzrStmpeLiveLed&) = delete;

    virtual int lock() { return mutex_.lock(); }
    virtual int unlock() { return mutex_.unlock(); }

    // 0, or -1 on a failed transfer or once the driver gave up.
    int liveLedOn() { return switchLed(liveLedMask, true); }
    int liveLedOff() { return switchLed(liveLedMask, false); }
    int secondLedOn() { return switchLed(secondLedMask, true); }
    int secondLedOff() { return switchLed(secondLedMask, false); }
    // Switches the live LED to the other state than the one last switched.
    int toggleLiveLed();
    // Counts the calls; every tenth toggles the live LED (the others answer 0 without traffic).
    int toggleLiveLedEveryTenthCall();
    bool isLiveLedOn() const { return liveLedOn_.load(); }
    bool isSecondLedOn() const { return secondLedOn_.load(); }
    bool hasGivenUp() const { return status_.load() < 0; }

private:
    void initialise(bool busOpen);
    int switchLed(uint8_t mask, bool on);
    void giveUp();
    Log* log();

    std::atomic<int> status_{0};
    std::atomic<bool> liveLedOn_{false};
    std::atomic<bool> secondLedOn_{false};
    std::unique_ptr<I2cDevice> device_;
    RecursiveMutex mutex_;
    uint8_t calls_ = 0; // under mutex_
    Log* log_;
};

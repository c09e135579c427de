/*
 * Drives the expander's LEDs over I2C. The constructor writes the start-up registers and switches
 * both LEDs off; any failure there makes giveUp set status -1, after which switchLed answers -1
 * without traffic. Every LED operation ends in switchLed, which writes the mask to the set or
 * clear register and records the state only on success.
 */
#include "hardware/health/EzrStmpeLiveLed.hpp"

#include "Bus/LinuxI2cBus.hpp"
#include "Lock/ScopedLock.hpp"
#include "Log/Log.hpp"
#include "Log/LogPool.hpp"

namespace {

// Register writes of the start-up: clock and GPIO function, then the LED pins as outputs.
constexpr I2cRegisterEntry initialRegisters[] = {{0x04, 0x0B}, {0x17, 0x90}, {0x13, 0x90}};
constexpr uint32_t setRegister = 0x11;
constexpr uint32_t clearRegister = 0x10;

} // namespace

EzrStmpeLiveLed& EzrStmpeLiveLed::instance()
{
    // Both live to the end of the process: the timer thread may still use them at exit.
    static LinuxI2cBus* bus = new LinuxI2cBus();
    // A bus that fails to open is passed as null, so the driver logs and gives up at construction.
    static EzrStmpeLiveLed* driver = new EzrStmpeLiveLed(bus->open(busPath) == 0 ? bus : nullptr);
    return *driver;
}

EzrStmpeLiveLed::EzrStmpeLiveLed(I2cBus* bus, Log* log) : log_(log)
{
    if (bus != nullptr) {
        // Without a bus there is no device; every operation checks device_ before use.
        device_ = std::make_unique<I2cDevice>(bus, address, &I2cBus::defaultTransferOptions);
    }
    initialise(bus != nullptr);
}

Log* EzrStmpeLiveLed::log()
{
    return log_ != nullptr ? log_ : getCoreLog();
}

void EzrStmpeLiveLed::giveUp()
{
    log()->log(3, "LiveLED", 0, "I2C initialization failed. Giving up STMPE live LED control.");
    status_.store(-1);
}

void EzrStmpeLiveLed::initialise(bool busOpen)
{
    // The recursive mutex lets the LED switches below take it again from here.
    ScopedLock hold(mutex_);
    if (!busOpen) {
        log()->log(3, "LiveLED", 0, "Opening i2c bus failed");
        giveUp();
        return;
    }
    for (const I2cRegisterEntry& entry : initialRegisters) {
        const ErrorCode result = device_->writeRegister(entry.reg, entry.value);
        if (result.failed()) {
            log()->log(3, "LiveLED", 0,
                       "I2C transaction failed for initRegister(), regAddr 0x%x with ErrorCode %u", entry.reg,
                       result.getValue());
            giveUp();
            return;
        }
    }
    // Both LEDs start switched off; a failure here also gives up for good.
    if (liveLedOff() != 0 || secondLedOff() != 0) {
        giveUp();
    }
}

int EzrStmpeLiveLed::toggleLiveLed()
{
    ScopedLock hold(mutex_);
    // Toggles from the recorded state, which only successful switches update.
    return liveLedOn_.load() ? liveLedOff() : liveLedOn();
}

int EzrStmpeLiveLed::toggleLiveLedEveryTenthCall()
{
    ScopedLock hold(mutex_);
    if (status_.load() < 0 || !device_) {
        return -1;
    }
    // Calls 1 to 9 only count; the tenth resets the count and toggles.
    if (++calls_ < 10) {
        return 0;
    }
    calls_ = 0;
    return toggleLiveLed();
}

int EzrStmpeLiveLed::switchLed(uint8_t mask, bool on)
{
    ScopedLock hold(mutex_);
    if (status_.load() < 0 || !device_) {
        return -1;
    }
    const ErrorCode result = device_->writeRegister(on ? setRegister : clearRegister, mask);
    if (result.failed()) {
        log()->log(3, "LiveLED", 0, "I2C transaction failed for %s() with ErrorCode %u",
                   on ? "ledOn" : "ledOff", result.getValue());
        return -1;
    }
    (mask == liveLedMask ? liveLedOn_ : secondLedOn_).store(on);
    return 0;
}

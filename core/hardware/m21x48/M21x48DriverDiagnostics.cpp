// The driver's diagnostic register sequences: nothing in the daemon calls them, they are kept
// for bench work on a board.
#include "Lock/ScopedLock.hpp"
#include "hardware/m21x48/M21x48Driver.hpp"
#include "hardware/m21x48/M21x48RegisterAccess.hpp"

// A set LOS bit comes back as code 1 and a clear bit as success; a failed page select or read
// returns earlier with the access's own code.
ErrorCode M21x48Driver::readLosBit(uint8_t pin)
{
    if (pin >= PinCount) {
        return ErrorCode(OutOfRange);
    }
    ScopedLock hold(lock_);
    // Eight pins per status register, counted up from 0x50: pin 19 reads register 0x52 and tests
    // bit 3.
    const uint8_t reg = static_cast<uint8_t>(LosStatusRegister + pin / 8);
    uint8_t value = 0;
    ErrorCode result = selectPage(GlobalPage);
    if (!result.failed()) {
        result = access_->readRegister(reg, value);
    }
    if (result.failed()) {
        logError(reg, "M21X48: Cannot read register");
        return result;
    }
    return ((value >> (pin % 8)) & 1) != 0 ? ErrorCode(1) : ErrorCode::success;
}

ErrorCode M21x48Driver::readLosState(uint8_t inputChipPort, bool& los)
{
    if (inputChipPort >= PinCount) {
        return ErrorCode(OutOfRange);
    }
    ScopedLock hold(lock_);
    if (!chip_) {
        return ErrorCode(UnknownChip);
    }
    // The chip port first goes through the chip-specific input pin map, so this needs a recognised
    // chip code; readLosBit takes the pin as given.
    const int pin = chip_->inputPin(inputChipPort);
    const uint8_t reg = static_cast<uint8_t>(LosStatusRegister + pin / 8);
    uint8_t value = 0;
    ErrorCode result = selectPage(GlobalPage);
    if (!result.failed()) {
        result = access_->readRegister(reg, value);
    }
    if (result.failed()) {
        logError(reg, "M21X48: Cannot read LOS register");
        return result;
    }
    los = ((value >> (pin % 8)) & 1) != 0;
    return result;
}

ErrorCode M21x48Driver::enableReceiver(uint8_t pin, bool on)
{
    if (pin >= PinCount) {
        return ErrorCode(OutOfRange);
    }
    ScopedLock hold(lock_);
    ErrorCode result = selectPage(InputBufferPage);
    if (!result.failed()) {
        // The register address on the input buffer page is the pin number itself; only the top two
        // bits change, 11 to enable and 01 to disable.
        result = access_->modifyRegister(pin, 0xC0, on ? 0xC0 : 0x40);
    }
    if (result.failed()) {
        logError(pin, "M21X48: Cannot %s receiver num %u", on ? "enable" : "disable", pin);
    }
    return result;
}

ErrorCode M21x48Driver::setInputBufferMode(uint8_t pin, uint8_t base, bool a, bool b, bool c)
{
    if (pin >= PinCount) {
        return ErrorCode(OutOfRange);
    }
    ScopedLock hold(lock_);
    ErrorCode result = selectPage(GlobalPage);
    if (!result.failed()) {
        // The top two bits of global register 6 are cleared first; if that fails, the per-pin
        // register is not touched.
        result = access_->modifyRegister(6, 0xC0, 0);
    }
    if (result.failed()) {
        logError(6, "M21X48: Cannot modify EI state config register");
        return result;
    }
    // b wins over a; with neither set the mode is 0x04.
    const uint8_t mode = b ? 0x0C : a ? 0x08 : 0x04;
    result = selectPage(InputBufferPage);
    if (!result.failed()) {
        // base is ORed in unshifted, and the mask keeps only bits 0-4: c=true, a=true, b=false,
        // base=1 gives 0x10|0x08|0x01 = 0x19.
        result = access_->modifyRegister(pin, 0x1F, static_cast<uint8_t>((c ? 0x10 : 0) | mode | base));
    }
    if (result.failed()) {
        logError(pin, "M21X48: Cannot modify individual input buffer and squelch control register");
    }
    return result;
}

ErrorCode M21x48Driver::setLosThreshold(uint8_t pin, uint8_t level, bool b, bool c)
{
    if (pin >= PinCount) {
        return ErrorCode(OutOfRange);
    }
    ScopedLock hold(lock_);
    ErrorCode result = selectPage(InputBufferPage);
    if (!result.failed()) {
        result = access_->modifyRegister(pin, 0x20, c ? 0x20 : 0);
    }
    if (result.failed()) {
        logError(pin, "M21X48: Cannot modify individual input buffer and squelch control register");
        return result;
    }
    result = selectPage(InputThresholdPage);
    if (!result.failed()) {
        // level and b form a 4-bit value in the upper nibble: level 5 with b set gives 0b1011, so
        // 0xB0; a level above 7 loses its top bits.
        const uint8_t field = static_cast<uint8_t>((((level << 1) | (b ? 1 : 0)) & 0x0F) << 4);
        result = access_->modifyRegister(pin, 0xF0, field);
    }
    if (result.failed()) {
        logError(pin, "M21X48: Cannot modify individual LOS threshold register");
    }
    return result;
}

ErrorCode M21x48Driver::setLosThresholdBit(uint8_t pin, bool on)
{
    if (pin >= PinCount) {
        return ErrorCode(OutOfRange);
    }
    ScopedLock hold(lock_);
    ErrorCode result = selectPage(InputThresholdPage);
    if (!result.failed()) {
        // The bit is inverted: on clears bit 0, off sets it.
        result = access_->modifyRegister(pin, 0x01, on ? 0 : 1);
    }
    if (result.failed()) {
        logError(pin, "M21X48: Cannot modify individual LOS threshold register");
    }
    return result;
}

ErrorCode M21x48Driver::runCheckSequence(uint8_t value, uint8_t select)
{
    ScopedLock hold(lock_);
    // The single accesses are not checked: only the final status bit tells.
    auto write = [this](uint8_t reg, uint8_t byte) { (void)access_->writeRegister(reg, byte); };
    auto modify = [this](uint8_t reg, uint8_t mask, uint8_t byte) {
        (void)access_->modifyRegister(reg, mask, byte);
    };
    // other is the page 1 register that select does not name: select 0 gives 1, and any non-zero
    // select gives 0.
    const uint8_t other = select == 0 ? 1 : 0;
    (void)selectPage(0);
    write(0, 0xAA);
    write(3, 0x88);
    modify(5, 0xC0, 0x40);
    modify(6, 0xC0, 0x80);
    modify(8, 0xC0, 0x80);
    write(9, 0xF0);
    write(10, 0);
    write(11, 0xB0);
    write(12, 0);
    modify(15, 0x10, 0x10);
    (void)selectPage(1);
    write(select, 0x30);
    write(other, value);
    (void)selectPage(0x21);
    write(10, 0x10);
    write(0x1F, other);
    write(0x3F, 0x80);
    write(0x80, 6);
    write(0x83, 0x30);
    write(0x91, 0xB0);
    (void)selectPage(2);
    modify(1, 0x7F, 0x2A);
    modify(2, 0x03, 0x02);
    modify(3, 0x1F, 0x10);
    modify(6, 0x07, 0);
    write(9, 0);
    write(0x14, 0x17);
    write(0x17, 0x17);
    // If the final read fails, status stays 0 and the sequence reports success.
    uint8_t status = 0;
    (void)access_->readRegister(0x17, status);
    (void)selectPage(0);
    return (status & 0x20) != 0 ? ErrorCode(1) : ErrorCode::success;
}

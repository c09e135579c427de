/*
 * Drives one M21x48 crosspoint chip through paged register access. The constructor reads the chip
 * code to pick the chip kind, its half of the start-up bytes and the pins of the idle ports.
 * configure then writes the global settings and each pin's input buffers, thresholds,
 * equalization, transmitters and output buffers. A route is set by writing the input pin into the
 * output pin's register on an intermediate configuration page, and writeStrobe applies it. The
 * active page is cached in currentPage_ so selectPage skips repeat writes. The methods hold lock_
 * across a page change and the register access after it.
 */
#include "hardware/m21x48/M21x48Driver.hpp"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>

#include "Lock/ScopedLock.hpp"
#include "Log/LogPool.hpp"
#include "hardware/m21x48/M21x48RegisterAccess.hpp"

namespace {

constexpr int ErrorLevel = 3;
constexpr const char* Source = "HW";
constexpr unsigned ConfigHalf = 8;

// Places value into the field given by its mask.
uint8_t place(uint8_t value, uint8_t mask)
{
    if (mask == 0) {
        return 0;
    }
    return static_cast<uint8_t>(value << std::countr_zero(mask));
}

// config holds both kinds' blocks back to back; first picks one, 0 for the M21148 and 8 for the
// M21048. A null config leaves all eight bytes zero.
ChipSpecificConfig configHalf(const uint8_t* config, unsigned first)
{
    ChipSpecificConfig half;
    if (config != nullptr) {
        std::copy_n(config + first, ConfigHalf, half.bytes.begin());
    }
    return half;
}

} // namespace

M21x48Driver::M21x48Driver(M21x48RegisterAccessInterface* access, const uint8_t* config, Log* log)
    : M21x48Driver(access, config, {}, {}, log)
{
}

M21x48Driver::M21x48Driver(M21x48RegisterAccessInterface* access, const uint8_t* config,
                           const std::vector<uint8_t>& idleInputPorts,
                           const std::vector<uint8_t>& idleOutputPorts, Log* log)
    : access_(access), log_(log != nullptr ? log : getCoreLog())
{
    // The page register is written outright rather than through selectPage, so the cached page
    // matches the chip before any comparison relies on it.
    ScopedLock hold(lock_);
    (void)writePageRegister(GlobalPage);
    // An unreadable code counts as an unknown chip: nothing chip-specific is guessed.
    uint8_t code = 0;
    if (access_->readRegister(ChipCodeRegister, code).failed()) {
        logError(1, "M21X48: Cannot read chip code register");
        code = 0;
    }
    // Only the two known codes create chip_. Any other code leaves it null, and the chip-specific
    // methods then return UnknownChip.
    if (code == M21148ChipSpecific::ChipCode) {
        logError(1, "M21X48: M21148 detected");
        chip_ = std::make_unique<M21148ChipSpecific>(configHalf(config, 0));
    } else if (code == M21048ChipSpecific::ChipCode) {
        logError(1, "M21X48: M21048 detected");
        chip_ = std::make_unique<M21048ChipSpecific>(configHalf(config, ConfigHalf));
    } else {
        logError(1, "M21X48: invalid M21x48 chip code");
        logError(1, "M21X48: invalid M21x48 chip code: 0x%02X", code);
        return;
    }
    // Idle ports are turned into pins once, here; a port above 47 maps to -1 and is dropped. For
    // an unknown chip the constructor has already returned, so both lists stay empty.
    for (uint8_t port : idleInputPorts) {
        const int pin = chip_->inputPin(port);
        if (pin >= 0) {
            idleInputPins_.push_back(static_cast<uint8_t>(pin));
        }
    }
    for (uint8_t port : idleOutputPorts) {
        const int pin = chip_->outputPin(port);
        if (pin >= 0) {
            idleOutputPins_.push_back(static_cast<uint8_t>(pin));
        }
    }
}

M21x48Driver::~M21x48Driver() = default;

// Formats into 256 bytes, cutting longer text. The result is passed as a "%s" argument, so the log
// never reads the message as a format string again.
void M21x48Driver::logError(uint32_t code, const char* format, ...) const
{
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    log_->log(ErrorLevel, Source, code, "%s", text);
}

bool M21x48Driver::isIdleInputPin(uint8_t pin) const
{
    return std::find(idleInputPins_.begin(), idleInputPins_.end(), pin) != idleInputPins_.end();
}

bool M21x48Driver::isIdleOutputPin(uint8_t pin) const
{
    return std::find(idleOutputPins_.begin(), idleOutputPins_.end(), pin) != idleOutputPins_.end();
}

ErrorCode M21x48Driver::writePageRegister(uint8_t page)
{
    ScopedLock hold(lock_);
    const ErrorCode result = access_->writeRegister(PageRegister, page);
    if (result.failed()) {
        logError(page, "M21X48: Cannot select page");
    }
    currentPage_ = page;
    return result;
}

ErrorCode M21x48Driver::selectPage(uint8_t page)
{
    ScopedLock hold(lock_);
    // Selecting the cached page again costs no bus access.
    if (currentPage_ == page) {
        return ErrorCode::success;
    }
    return writePageRegister(page);
}

ErrorCode M21x48Driver::configure()
{
    ScopedLock hold(lock_);
    if (!chip_) {
        return ErrorCode(UnknownChip);
    }
    const ChipSpecificConfig& config = chip_->config();
    // The global page is written directly instead of through selectPage, so configure does not
    // depend on the cached page.
    ErrorCode result = writePageRegister(GlobalPage);
    if (result.failed()) {
        return result;
    }
    // A modify step changes only the bits in mask to value; any other step writes value whole.
    // code is the log code, which equals the register number for the numbered registers.
    struct Step {
        bool modify;
        uint8_t reg;
        uint8_t mask;
        uint8_t value;
        uint32_t code;
        const char* message;
    };
    const Step steps[] = {
        {true, GeneralConfigRegister, 0xF8, 0x98, 3, "M21X48: Cannot modify general config register"},
        {true, 5, 0xC6, config.bytes[ChipSpecificConfig::Squelch], 5,
         "M21X48: Cannot modify squelch config register"},
        {true, 8, 0xF8, config.bytes[ChipSpecificConfig::LosConfig], 8,
         "M21X48: Cannot modify LOS config register"},
        {true, 9, 0xC0, 0, 9, "M21X48: Cannot modify input buffer config register"},
        {false, 10, 0xFF, config.bytes[ChipSpecificConfig::GlobalEqualization], 10,
         "M21X48: Cannot modify global eq config register"},
        {true, TemperatureControlRegister, 0xC2, 0x82, 16,
         "M21X48: Cannot modify temperature monitoring register"},
        {true, 11, 0x80, config.bytes[ChipSpecificConfig::OutputBuffer], 11,
         "M21X48: Cannot modify output buffer config register"},
        {false, 15, 0xFF, 0x10, 15, "M21X48: Cannot disable HW redundancy"},
    };
    // Steps run in table order and stop at the first failure, leaving the later registers
    // unwritten.
    for (const Step& step : steps) {
        result = step.modify ? access_->modifyRegister(step.reg, step.mask, step.value)
                             : access_->writeRegister(step.reg, step.value);
        if (result.failed()) {
            logError(step.code, "%s", step.message);
            return result;
        }
    }
    result = selectPage(InputBufferPage);
    if (result.failed()) {
        return result;
    }
    // Every pin's input buffer register gets the same byte here; configurePorts then rewrites only
    // its upper four bits.
    for (uint8_t pin = 0; pin < PinCount; ++pin) {
        result = access_->writeRegister(pin, 0xEA);
        if (result.failed()) {
            logError(15, "M21X48: Cannot set input buffer control");
            return result;
        }
    }
    return configurePorts();
}

ErrorCode M21x48Driver::configurePorts()
{
    // Relies on chip_ being set and on the caller holding lock_; configure checks the first and
    // holds the second.
    const ChipSpecificConfig& config = chip_->config();
    ErrorCode result = selectPage(InputBufferPage);
    if (result.failed()) {
        return result;
    }
    for (uint8_t pin = 0; pin < PinCount; ++pin) {
        // Idle input pins get 0x20 in the upper nibble and the others get 0xE0. The lower nibble
        // written by configure stays.
        result = access_->modifyRegister(pin, 0xF0, isIdleInputPin(pin) ? 0x20 : 0xE0);
        if (result.failed()) {
            logError(pin, "M21X48: Cannot modify individual input buffer and squelch control register");
            return result;
        }
    }
    result = selectPage(InputThresholdPage);
    if (result.failed()) {
        return result;
    }
    for (uint8_t pin = 0; pin < PinCount; ++pin) {
        result = access_->modifyRegister(pin, 0xF1, 0xA1);
        if (result.failed()) {
            logError(pin, "M21X48: Cannot modify individual input buffer threshold control register");
            return result;
        }
    }
    // Each per-pin setter goes through selectPage, so only a change of page reaches the chip, not
    // one page write per pin.
    for (uint8_t pin = 0; pin < PinCount; ++pin) {
        result = setEqualization(pin, config.bytes[ChipSpecificConfig::InputEqualization]);
        if (result.failed()) {
            return result;
        }
    }
    // Every pin's level is stored, but only pins that are not idle outputs have their transmitter
    // field written. Idle ones keep the field they had.
    for (uint8_t pin = 0; pin < PinCount; ++pin) {
        result =
            setTransmitter(pin, config.bytes[ChipSpecificConfig::TransmitterLevel], !isIdleOutputPin(pin));
        if (result.failed()) {
            return result;
        }
        result = setBufferControl(pin, config.bytes[ChipSpecificConfig::BufferField],
                                  config.bytes[ChipSpecificConfig::OutputBit0]);
        if (result.failed()) {
            return result;
        }
    }
    return result;
}

ErrorCode M21x48Driver::softReset(bool assert)
{
    // Only asserting does anything; a release returns success at once.
    if (!assert) {
        return ErrorCode::success;
    }
    ScopedLock hold(lock_);
    ErrorCode result = selectPage(GlobalPage);
    if (!result.failed()) {
        result = access_->writeRegister(SoftResetRegister, 0xAA);
    }
    if (result.failed()) {
        logError(0, "M21X48: Cannot assert soft reset");
        return result;
    }
    // The reset write is followed by a full configure, which rewrites the page register and every
    // setting.
    result = configure();
    if (result.failed()) {
        logError(0, "M21X48: Cannot init driver!");
    }
    return result;
}

ErrorCode M21x48Driver::enterStandby()
{
    ScopedLock hold(lock_);
    const ErrorCode result = selectPage(GlobalPage);
    // Sets only bit 0 of the general config register.
    return result.failed() ? result : access_->modifyRegister(GeneralConfigRegister, 0x01, 0x01);
}

ErrorCode M21x48Driver::exitStandby()
{
    ScopedLock hold(lock_);
    const ErrorCode result = selectPage(GlobalPage);
    // Mask 0xF9 covers bit 0 and bits 3 to 7. Bit 0 is cleared, and the upper bits get the same
    // 0x98 field that configure writes.
    return result.failed() ? result : access_->modifyRegister(GeneralConfigRegister, 0xF9, 0x98);
}

ErrorCode M21x48Driver::readTemperatureCode(uint16_t& code)
{
    ScopedLock hold(lock_);
    ErrorCode result = selectPage(GlobalPage);
    if (result.failed()) {
        return result;
    }
    // The monitor samples on a rising edge of the strobe bit.
    result = access_->modifyRegister(TemperatureControlRegister, 0x01, 0x00);
    if (!result.failed()) {
        result = access_->modifyRegister(TemperatureControlRegister, 0x01, 0x01);
    }
    if (result.failed()) {
        logError(16, "M21X48: Cannot modify temperature strobe register");
        return result;
    }
    result = selectPage(TemperaturePage);
    if (result.failed()) {
        return result;
    }
    uint8_t bytes[2] = {};
    // Reads two registers from register 1 of the temperature page, the first being the high byte;
    // bytes 0x12 and 0x34 give code 0x1234.
    result = access_->readRegisters(1, bytes, 2);
    if (result.failed()) {
        logError(1, "M21X48: Cannot read temperature monitoring registers");
        return result;
    }
    code = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
    return result;
}

int M21x48Driver::temperatureOfCode(uint16_t code)
{
    static constexpr int table[16] = {-55, -50, -40, -35, -20, 10,  25,  40,
                                      55,  70,  85,  100, 105, 115, 120, 125};
    // The largest of the code's four 4-bit groups indexes the table. For example, 0x0351 has
    // groups 1, 5, 3 and 0, so index 5 gives 10.
    unsigned k = 0;
    for (unsigned shift = 0; shift < 16; shift += 4) {
        k = std::max(k, static_cast<unsigned>((code >> shift) & 0x0F));
    }
    return table[k];
}

int M21x48Driver::readTemperature()
{
    uint16_t code = 0;
    if (readTemperatureCode(code).failed()) {
        // A failed read is reported as LowestTemperature rather than as an error.
        return LowestTemperature;
    }
    return temperatureOfCode(code);
}

ErrorCode M21x48Driver::readLosRegisters(uint64_t& word)
{
    ScopedLock hold(lock_);
    ErrorCode result = selectPage(GlobalPage);
    if (result.failed()) {
        return result;
    }
    uint8_t bytes[6] = {};
    result = access_->readRegisters(LosStatusRegister, bytes, 6);
    if (result.failed()) {
        logError(LosStatusRegister, "M21X48: Cannot read LOS registers");
        return result;
    }
    // Byte i fills bits 8*i to 8*i+7, so the first register gives bits 0 to 7. readLosStates takes
    // bit n as the state of pin n.
    word = 0;
    for (unsigned i = 0; i < 6; ++i) {
        word |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    }
    return result;
}

ErrorCode M21x48Driver::readLosStates(std::map<uint8_t, bool>& states)
{
    ScopedLock hold(lock_);
    states.clear();
    uint64_t word = 0;
    ErrorCode result = chip_ ? readLosRegisters(word) : ErrorCode(UnknownChip);
    // The map is cleared and refilled with PinCount entries keyed by chip port, each looked up at
    // its input pin's bit. When the read failed, every port is marked lost.
    for (uint8_t port = 0; port < PinCount; ++port) {
        states[port] = result.failed() || ((word >> chip_->inputPin(port)) & 1) != 0;
    }
    return result;
}

ErrorCode M21x48Driver::writeSwitch(uint8_t configuration, uint8_t inputPin, uint8_t outputPin)
{
    // NoInput is allowed as the input pin, to clear a route. Any other pin outside the chip is
    // refused before the lock is taken.
    if ((inputPin >= PinCount && inputPin != NoInput) || outputPin >= PinCount) {
        return ErrorCode(OutOfRange);
    }
    ScopedLock hold(lock_);
    // Configuration 0 uses the first intermediate page and any other value the second. The
    // register number is the output pin, and the value written is the input pin.
    ErrorCode result = selectPage(configuration == 0 ? SwitchConfig1Page : SwitchConfig2Page);
    if (!result.failed()) {
        result = access_->writeRegister(outputPin, inputPin);
    }
    if (result.failed()) {
        logError(0, "M21X48: Cannot switch input %u to output %u on Intermediate Switch Config #%u", inputPin,
                 outputPin, configuration == 0 ? 1u : 2u);
    }
    return result;
}

ErrorCode M21x48Driver::connectPorts(uint8_t configuration, uint8_t inputChipPort, uint8_t outputChipPort)
{
    ScopedLock hold(lock_);
    if (!chip_) {
        return ErrorCode(UnknownChip);
    }
    // Chip ports become pins through the chip kind's mapping, so callers deal only in chip ports.
    const int input = chip_->inputPin(inputChipPort);
    const int output = chip_->outputPin(outputChipPort);
    if (input < 0 || output < 0) {
        return ErrorCode(OutOfRange);
    }
    return writeSwitch(configuration, static_cast<uint8_t>(input), static_cast<uint8_t>(output));
}

ErrorCode M21x48Driver::disconnectPort(uint8_t configuration, uint8_t outputChipPort)
{
    ScopedLock hold(lock_);
    if (!chip_) {
        return ErrorCode(UnknownChip);
    }
    const int output = chip_->outputPin(outputChipPort);
    if (output < 0) {
        return ErrorCode(OutOfRange);
    }
    // Writing NoInput into the output's register leaves the output with no input.
    return writeSwitch(configuration, NoInput, static_cast<uint8_t>(output));
}

ErrorCode M21x48Driver::writeStrobe(uint8_t configuration)
{
    ScopedLock hold(lock_);
    ErrorCode result = selectPage(GlobalPage);
    if (!result.failed()) {
        // Configuration 0 writes 0x55 and any other value 0xD5, the same 0/other split that
        // writeSwitch uses for pages.
        result = access_->writeRegister(StrobeRegister, configuration == 0 ? 0x55 : 0xD5);
    }
    if (result.failed()) {
        logError(StrobeRegister, "M21X48: Cannot write strobe register");
    }
    return result;
}

ErrorCode M21x48Driver::setEqualization(uint8_t pin, uint8_t value)
{
    if (pin >= PinCount) {
        return ErrorCode(OutOfRange);
    }
    ScopedLock hold(lock_);
    if (!chip_) {
        return ErrorCode(UnknownChip);
    }
    const uint8_t mask = chip_->equalizationFieldMask();
    ErrorCode result = selectPage(EqualizationPage);
    if (!result.failed()) {
        // Only the kind's equalization field changes; with the M21148 mask 0xFF, that field is the
        // whole register.
        result = access_->modifyRegister(pin, mask, place(value, mask));
    }
    if (result.failed()) {
        logError(pin, "M21X48: Cannot write equalization control register");
    }
    return result;
}

ErrorCode M21x48Driver::setTransmitter(uint8_t pin, uint8_t level, bool enable)
{
    if (pin >= PinCount) {
        return ErrorCode(OutOfRange);
    }
    ScopedLock hold(lock_);
    // The level is stored even when not enabled, so a later enableTransmitter(pin, true) applies
    // it.
    transmitterLevels_[pin] = level;
    return enable ? enableTransmitter(pin, true) : ErrorCode::success;
}

ErrorCode M21x48Driver::enableTransmitter(uint8_t pin, bool on)
{
    if (pin >= PinCount) {
        return ErrorCode(OutOfRange);
    }
    ScopedLock hold(lock_);
    if (!chip_) {
        return ErrorCode(UnknownChip);
    }
    const uint8_t mask = chip_->transmitterFieldMask();
    ErrorCode result = selectPage(OutputControlPage);
    if (!result.failed()) {
        // Switching off writes 0 into the level field. The stored level stays for the next
        // switch-on.
        result = access_->modifyRegister(pin, mask, on ? place(transmitterLevels_[pin], mask) : 0);
    }
    if (result.failed()) {
        logError(pin, "M21X48: Cannot %s transmitter num %u", on ? "enable" : "disable", pin);
    }
    return result;
}

ErrorCode M21x48Driver::setBufferControl(uint8_t pin, uint8_t field, uint8_t bit0)
{
    if (pin >= PinCount) {
        return ErrorCode(OutOfRange);
    }
    ScopedLock hold(lock_);
    if (!chip_) {
        return ErrorCode(UnknownChip);
    }
    const uint8_t mask = chip_->bufferFieldMask();
    ErrorCode result = selectPage(OutputControlPage);
    if (!result.failed()) {
        // Bit 0 joins the kind's buffer field in one read-modify-write, with bit0 ORed in without
        // a shift.
        result = access_->modifyRegister(pin, static_cast<uint8_t>(mask | 0x01),
                                         static_cast<uint8_t>(place(field, mask) | bit0));
    }
    if (result.failed()) {
        logError(pin, "M21X48: Cannot modify individual buffer control register");
    }
    return result;
}

const char* M21x48Driver::getChipName(uint8_t, uint8_t)
{
    // Null while the chip kind is unknown.
    return chip_ ? chip_->name() : nullptr;
}

uint8_t M21x48Driver::readRegisters(uint8_t, uint8_t, uint8_t page, uint8_t reg, uint8_t count,
                                    uint8_t* buffer)
{
    ScopedLock hold(lock_);
    // The first two arguments are not used. Returns count on success, and 0 for a zero count or a
    // failed page select or read.
    if (count == 0 || selectPage(page).failed() || access_->readRegisters(reg, buffer, count).failed()) {
        return 0;
    }
    return count;
}

bool M21x48Driver::writeRegisters(uint8_t, uint8_t, uint8_t page, uint8_t reg, uint8_t count,
                                  const uint8_t* data)
{
    ScopedLock hold(lock_);
    // True only when count is non-zero and both the page select and the write succeed; the first
    // two arguments are not used.
    return count != 0 && !selectPage(page).failed() && !access_->writeRegisters(reg, data, count).failed();
}

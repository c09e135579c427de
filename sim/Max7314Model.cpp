/*
 * Models the port expander on the RegisterChipModel register array. onRead and onWrite filter
 * access to the registers. pinsLocked merges direction, driven levels and outside levels into one
 * 16-bit pin word. Reads of the input registers, peek and pinLevel all answer from that word,
 * while the outside-level setters and queries take the mutex themselves.
 */
#include "Max7314Model.hpp"

namespace {

constexpr uint8_t InputLevels = 0x00;
constexpr uint8_t OutputLevels = 0x02;
constexpr uint8_t PortConfiguration = 0x06;

} // namespace

Max7314Model::Max7314Model() : RegisterChipModel(RegisterCount)
{
    // Power-up state: every output bit is 1 and every pin is an input.
    registers_[OutputLevels] = registers_[OutputLevels + 1] = 0xFF;
    registers_[PortConfiguration] = registers_[PortConfiguration + 1] = 0xFF;
}

uint16_t Max7314Model::pinsLocked() const
{
    const uint16_t inputs =
        static_cast<uint16_t>(registers_[PortConfiguration] | registers_[PortConfiguration + 1] << 8);
    const uint16_t driven =
        static_cast<uint16_t>(registers_[OutputLevels] | registers_[OutputLevels + 1] << 8);
    // For example, configuration 0xFFFE makes pin 0 an output; with output levels 0xFFFF and
    // outside levels 0x0000, the word is 0x0001.
    return static_cast<uint16_t>((external_ & inputs) | (driven & ~inputs));
}

uint8_t Max7314Model::onRead(uint8_t reg)
{
    if (reg == InputLevels || reg == InputLevels + 1) {
        // Register 0 gives pins 0-7 and register 1 gives pins 8-15.
        return static_cast<uint8_t>(pinsLocked() >> (8 * (reg - InputLevels)));
    }
    return registers_[reg];
}

void Max7314Model::onWrite(uint8_t reg, uint8_t value)
{
    // Writes to the input registers are dropped, keeping them read only; every other register
    // stores the byte as given.
    if (reg != InputLevels && reg != InputLevels + 1) {
        registers_[reg] = value;
    }
}

void Max7314Model::setExternalLevel(uint8_t pin, bool level)
{
    std::lock_guard hold(mutex_);
    // Only the low four bits of pin are used, so pin 16 addresses pin 0.
    const uint16_t bit = static_cast<uint16_t>(1u << (pin & 15));
    external_ = level ? static_cast<uint16_t>(external_ | bit) : static_cast<uint16_t>(external_ & ~bit);
}

void Max7314Model::setExternalLevels(uint16_t levels)
{
    std::lock_guard hold(mutex_);
    external_ = levels;
}

bool Max7314Model::externalLevel(uint8_t pin) const
{
    std::lock_guard hold(mutex_);
    return ((external_ >> (pin & 15)) & 1u) != 0;
}

bool Max7314Model::peek(uint32_t offset, uint8_t* buffer, size_t length)
{
    std::lock_guard hold(mutex_);
    // The check is split in two so that offset + length cannot overflow. For example, offset 0x17
    // with length 2 is refused.
    if (offset > registers_.size() || length > registers_.size() - offset) {
        return false;
    }
    const uint16_t pins = pinsLocked();
    for (size_t i = 0; i < length; ++i) {
        const size_t reg = offset + i;
        buffer[i] = reg == InputLevels || reg == InputLevels + 1u
                        ? static_cast<uint8_t>(pins >> (8 * (reg - InputLevels)))
                        : registers_[reg];
    }
    return true;
}

bool Max7314Model::pinLevel(uint8_t pin) const
{
    std::lock_guard hold(mutex_);
    return ((pinsLocked() >> (pin & 15)) & 1u) != 0;
}

bool Max7314Model::isOutput(uint8_t pin) const
{
    std::lock_guard hold(mutex_);
    // For example, pin 9 tests bit 1 of register 0x07; a clear bit means output.
    return ((registers_[PortConfiguration + (pin & 15) / 8] >> (pin % 8)) & 1u) == 0;
}

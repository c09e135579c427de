/*
 * Drives a 16-pin I2C port expander through an I2cDevice, mapping each pin number 0-15 to one byte
 * register of a register pair and a bit within it. Single-pin writes go through the device's
 * modifyRegister. Whole-port writes go through modifyPair, which reads both registers of a pair,
 * merges the masked bits and writes them back while holding the device lock. Every failed bus
 * result passes through fromBus, so callers see BusFailed pushed onto the transfer's error. A pin
 * of 16 or more is refused with PinOutOfRange before any bus traffic.
 */
#include "hardware/Max7314.hpp"

namespace {

// Pins 0-7 use the pair's first register and pins 8-15 the next one. Pin 10 gives firstRegister +
// 1, and bitOf gives 1 << 2 = 0x04.
uint8_t registerOf(uint8_t firstRegister, uint8_t pin)
{
    return static_cast<uint8_t>(firstRegister + pin / 8);
}

uint8_t bitOf(uint8_t pin)
{
    return static_cast<uint8_t>(1u << (pin % 8));
}

ErrorCode fromBus(ErrorCode result)
{
    // Only a failed result gains BusFailed; a success passes through unchanged.
    return result.failed() ? result.push(Max7314::BusFailed) : result;
}

} // namespace

const I2cTransferOptions Max7314::transferOptions = {0, 1000, 400000, 1};

Max7314::Max7314(I2cDevice* device) : device_(device)
{
}

Max7314::~Max7314() = default;

ErrorCode Max7314::init()
{
    // Written in order: configuration first, then master intensity, then the eight output
    // intensity registers, each set to 0xFF.
    const I2cRegisterEntry sequence[] = {
        {Configuration, 0x0C},       {MasterIntensity, 0x0F},     {OutputIntensity + 0, 0xFF},
        {OutputIntensity + 1, 0xFF}, {OutputIntensity + 2, 0xFF}, {OutputIntensity + 3, 0xFF},
        {OutputIntensity + 4, 0xFF}, {OutputIntensity + 5, 0xFF}, {OutputIntensity + 6, 0xFF},
        {OutputIntensity + 7, 0xFF},
    };
    for (const I2cRegisterEntry& entry : sequence) {
        const ErrorCode result = device_->writeRegister(entry.reg, entry.value);
        if (result.failed()) {
            return fromBus(result);
        }
    }
    return ErrorCode::success;
}

ErrorCode Max7314::readPin(uint8_t firstRegister, uint8_t pin, bool& set)
{
    if (pin >= PinCount) {
        return ErrorCode(PinOutOfRange);
    }
    uint8_t value = 0;
    // Reads only the one register that holds the pin, then isolates the pin's bit.
    const ErrorCode result = fromBus(device_->readRegister(registerOf(firstRegister, pin), value));
    if (!result.failed()) {
        set = (value & bitOf(pin)) != 0;
    }
    return result;
}

ErrorCode Max7314::readPair(uint8_t firstRegister, uint16_t& word)
{
    uint8_t bytes[2] = {};
    // Both registers come back in one multi-register read. The first byte holds pins 0-7 and
    // becomes the low byte of the word.
    const ErrorCode result = fromBus(device_->readRegisters(firstRegister, bytes, sizeof bytes));
    if (!result.failed()) {
        word = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    }
    return result;
}

ErrorCode Max7314::modifyPair(uint8_t firstRegister, uint16_t mask, uint16_t bits)
{
    // If the lock fails, nothing was acquired, so the function returns without calling unlock.
    const ErrorCode locked = device_->lock();
    if (locked.failed()) {
        return fromBus(locked);
    }
    uint8_t bytes[2] = {};
    ErrorCode result = device_->readRegisters(firstRegister, bytes, sizeof bytes);
    if (!result.failed()) {
        uint16_t word = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
        // Example: old 0x00F0, mask 0x0011 and bits 0x0001 give 0x00E1.
        word = static_cast<uint16_t>((word & ~mask) | (bits & mask));
        bytes[0] = static_cast<uint8_t>(word);
        bytes[1] = static_cast<uint8_t>(word >> 8);
        result = device_->writeRegisters(firstRegister, bytes, sizeof bytes);
    }
    // Unlocked whether the read or the write failed, so an error never leaves the bus held.
    device_->unlock();
    return fromBus(result);
}

ErrorCode Max7314::setPinDirection(uint8_t pin, bool output)
{
    if (pin >= PinCount) {
        return ErrorCode(PinOutOfRange);
    }
    const uint8_t bit = bitOf(pin);
    // A set configuration bit means input, so output clears the bit and input sets it.
    return fromBus(device_->modifyRegister(registerOf(PortConfiguration, pin), bit, output ? 0 : bit));
}

ErrorCode Max7314::setDirections(uint16_t mask, bool output)
{
    // Passing 0xFFFF turns every masked pin into an input; passing 0 clears the masked bits,
    // making those pins outputs.
    return modifyPair(PortConfiguration, mask, output ? 0 : 0xFFFF);
}

ErrorCode Max7314::getPinDirection(uint8_t pin, uint32_t& direction)
{
    bool input = false;
    const ErrorCode result = readPin(PortConfiguration, pin, input);
    if (!result.failed()) {
        // Inverts the configuration bit: a set bit (input) reports 0 and a clear bit (output)
        // reports 1.
        direction = input ? 0 : 1;
    }
    return result;
}

ErrorCode Max7314::readInput(uint8_t pin, bool& level)
{
    return readPin(InputLevels, pin, level);
}

ErrorCode Max7314::readInputs(uint16_t& levels)
{
    return readPair(InputLevels, levels);
}

ErrorCode Max7314::readOutput(uint8_t pin, bool& level)
{
    return readPin(OutputLevels, pin, level);
}

ErrorCode Max7314::readOutputs(uint16_t& levels)
{
    return readPair(OutputLevels, levels);
}

ErrorCode Max7314::writeOutput(uint8_t pin, bool level)
{
    if (pin >= PinCount) {
        return ErrorCode(PinOutOfRange);
    }
    const uint8_t bit = bitOf(pin);
    return fromBus(device_->modifyRegister(registerOf(OutputLevels, pin), bit, level ? bit : 0));
}

ErrorCode Max7314::writeOutputs(uint16_t mask, uint16_t levels)
{
    return modifyPair(OutputLevels, mask, levels);
}

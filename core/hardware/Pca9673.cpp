/*
 * Driver for a 16-pin expander with no registers. The chip is only written and read as one 16-bit
 * word, low byte first. Every direction or level change updates outputMask_ or latch_ under
 * mutex_, and then rewrites the whole word through writePortLocked. Input reads go to the chip;
 * direction and output reads come from the kept state. Bus errors come back with BusFailed pushed
 * on top.
 */
#include "hardware/Pca9673.hpp"

#include "Lock/ScopedLock.hpp"

namespace {

uint16_t bit(uint8_t pin)
{
    return static_cast<uint16_t>(1u << pin);
}

ErrorCode fromBus(ErrorCode result)
{
    return result.failed() ? result.push(Pca9673::BusFailed) : result;
}

} // namespace

const I2cTransferOptions Pca9673::transferOptions = {0, 1000, 1000000, 0};

Pca9673::Pca9673(I2cDevice* device) : device_(device)
{
}

Pca9673::~Pca9673() = default;

ErrorCode Pca9673::writePortLocked()
{
    // Input pins are written 1 and driven pins get their latch bit. For example, mask 0x0001 and
    // latch 0xFFFE give 0xFFFE, which drives pin 0 low and releases the rest.
    const uint16_t word = static_cast<uint16_t>(~outputMask_ | latch_);
    const uint8_t bytes[2] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
    return fromBus(device_->writeRegisters(0, bytes, sizeof bytes));
}

ErrorCode Pca9673::init()
{
    ScopedLock hold(mutex_);
    // Resets the kept state as well, so the state matches the 0xFFFF that is written.
    outputMask_ = 0;
    latch_ = 0xFFFF;
    return writePortLocked();
}

ErrorCode Pca9673::setPinDirection(uint8_t pin, bool output)
{
    if (pin >= PinCount) {
        return ErrorCode(PinOutOfRange);
    }
    return setDirections(bit(pin), output);
}

ErrorCode Pca9673::setDirections(uint16_t mask, bool output)
{
    ScopedLock hold(mutex_);
    // Only bits in mask change; the other pins keep their direction.
    outputMask_ =
        output ? static_cast<uint16_t>(outputMask_ | mask) : static_cast<uint16_t>(outputMask_ & ~mask);
    return writePortLocked();
}

ErrorCode Pca9673::getPinDirection(uint8_t pin, uint32_t& direction)
{
    if (pin >= PinCount) {
        return ErrorCode(PinOutOfRange);
    }
    ScopedLock hold(mutex_);
    direction = (outputMask_ & bit(pin)) != 0 ? 1 : 0;
    return ErrorCode::success;
}

ErrorCode Pca9673::readInput(uint8_t pin, bool& level)
{
    if (pin >= PinCount) {
        return ErrorCode(PinOutOfRange);
    }
    uint16_t levels = 0;
    // Reads the whole port and then picks the bit, so it costs one bus transfer like readInputs.
    const ErrorCode result = readInputs(levels);
    if (!result.failed()) {
        level = (levels & bit(pin)) != 0;
    }
    return result;
}

ErrorCode Pca9673::readInputs(uint16_t& levels)
{
    ScopedLock hold(mutex_);
    uint8_t bytes[2] = {};
    const ErrorCode result = fromBus(device_->readRegisters(0, bytes, sizeof bytes));
    if (!result.failed()) {
        const uint16_t word = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
        // Clears driven pins, because the chip reports their own driven level rather than an
        // input.
        levels = static_cast<uint16_t>(word & ~outputMask_);
    }
    return result;
}

ErrorCode Pca9673::readOutput(uint8_t pin, bool& level)
{
    if (pin >= PinCount) {
        return ErrorCode(PinOutOfRange);
    }
    uint16_t levels = 0;
    // Reads the kept state only, so it cannot fail and the result is always success.
    readOutputs(levels);
    level = (levels & bit(pin)) != 0;
    return ErrorCode::success;
}

ErrorCode Pca9673::readOutputs(uint16_t& levels)
{
    ScopedLock hold(mutex_);
    // For example, mask 0x0003 and latch 0xFFFE read as 0xFFFE: pin 0 driven low, pin 1 high,
    // inputs 1.
    levels = static_cast<uint16_t>(latch_ | ~outputMask_);
    return ErrorCode::success;
}

ErrorCode Pca9673::writeOutput(uint8_t pin, bool level)
{
    if (pin >= PinCount) {
        return ErrorCode(PinOutOfRange);
    }
    return writeOutputs(bit(pin), level ? bit(pin) : 0);
}

ErrorCode Pca9673::writeOutputs(uint16_t mask, uint16_t levels)
{
    ScopedLock hold(mutex_);
    // Changes only masked bits; for example, latch 0xFFFF, mask 0x0004, levels 0 give 0xFFFB. Bits
    // of input pins are kept as well and apply once the pin becomes an output.
    latch_ = static_cast<uint16_t>((latch_ & ~mask) | (levels & mask));
    return writePortLocked();
}

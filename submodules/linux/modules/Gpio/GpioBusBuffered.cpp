/*
 * Keeps a cached view of an inner GPIO bus. Input reads answer from inputs_, which sync() fills;
 * output reads answer from written_, the word last sent; writes only change pending_. sync()
 * refreshes inputs_ and sends pending_ when it differs from written_, so many writes cost one bus
 * transfer. Direction, mode and option calls pass straight through, and setOutput and setOutputs
 * also record the driven level through noteDriven. Every word is masked with existing_, so bits of
 * absent pins stay zero.
 */
#include "Gpio/GpioBusBuffered.hpp"

namespace {

uint32_t bit(uint8_t pin)
{
    return uint32_t{1} << pin;
}

} // namespace

// existing_ is built from pinCount_, which is declared first and so is initialised first. For 8
// pins, bit(8) - 1 gives 0xFF. For 32 pins, a shift by 32 would be out of range for a 32-bit
// value, so the all-ones word is used directly.
GpioBusBuffered::GpioBusBuffered(uint8_t pinCount, GpioBus* inner)
    : pinCount_(pinCount > MaxPins ? MaxPins : pinCount), inner_(inner),
      existing_(pinCount_ >= MaxPins ? 0xFFFFFFFFu : bit(pinCount_) - 1)
{
}

void GpioBusBuffered::noteDriven(uint32_t mask, uint32_t levels)
{
    mask &= existing_;
    pending_ = (pending_ & ~mask) | (levels & mask);
    written_ = (written_ & ~mask) | (levels & mask);
}

ErrorCode GpioBusBuffered::setInput(uint8_t pin)
{
    return inner_->setInput(pin);
}

ErrorCode GpioBusBuffered::setInputs(uint32_t mask)
{
    return inner_->setInputs(mask);
}

ErrorCode GpioBusBuffered::setOutput(uint8_t pin, bool level)
{
    const ErrorCode result = inner_->setOutput(pin, level);
    // exists() guards bit(), because a pin of 32 or more would shift out of range.
    if (!result.failed() && exists(pin)) {
        noteDriven(bit(pin), level ? bit(pin) : 0);
    }
    return result;
}

ErrorCode GpioBusBuffered::setOutputs(uint32_t mask, uint32_t levels)
{
    const ErrorCode result = inner_->setOutputs(mask, levels);
    if (!result.failed()) {
        noteDriven(mask, levels);
    }
    return result;
}

ErrorCode GpioBusBuffered::getDirection(uint8_t pin, uint32_t& direction)
{
    return inner_->getDirection(pin, direction);
}

ErrorCode GpioBusBuffered::setPinMode(uint8_t pin, uint32_t mode)
{
    return inner_->setPinMode(pin, mode);
}

ErrorCode GpioBusBuffered::setPinsMode(uint32_t mask, uint32_t mode)
{
    return inner_->setPinsMode(mask, mode);
}

ErrorCode GpioBusBuffered::setPinOption(uint8_t pin, uint32_t option)
{
    return inner_->setPinOption(pin, option);
}

ErrorCode GpioBusBuffered::setPinsOption(uint32_t mask, uint32_t option)
{
    return inner_->setPinsOption(mask, option);
}

ErrorCode GpioBusBuffered::readInput(uint8_t pin, bool& level)
{
    if (!exists(pin)) {
        return ErrorCode(PinOutOfRange);
    }
    // Answers from the last sync(); before the first one, every input reads low.
    level = (inputs_ & bit(pin)) != 0;
    return ErrorCode::success;
}

ErrorCode GpioBusBuffered::readInputs(uint32_t& levels)
{
    levels = inputs_;
    return ErrorCode::success;
}

ErrorCode GpioBusBuffered::readOutput(uint8_t pin, bool& level)
{
    if (!exists(pin)) {
        return ErrorCode(PinOutOfRange);
    }
    // Reports written_, which is what the inner bus last received, not a level queued by
    // writeOutput and not yet synced.
    level = (written_ & bit(pin)) != 0;
    return ErrorCode::success;
}

ErrorCode GpioBusBuffered::readOutputs(uint32_t& levels)
{
    levels = written_;
    return ErrorCode::success;
}

ErrorCode GpioBusBuffered::writeOutput(uint8_t pin, bool level)
{
    if (!exists(pin)) {
        return ErrorCode(PinOutOfRange);
    }
    pending_ = level ? (pending_ | bit(pin)) : (pending_ & ~bit(pin));
    return ErrorCode::success;
}

ErrorCode GpioBusBuffered::writeOutputs(uint32_t levels)
{
    pending_ = levels & existing_;
    return ErrorCode::success;
}

ErrorCode GpioBusBuffered::writeOutputsMasked(uint32_t mask, uint32_t levels)
{
    mask &= existing_;
    pending_ = (pending_ & ~mask) | (levels & mask);
    return ErrorCode::success;
}

ErrorCode GpioBusBuffered::sync()
{
    uint32_t levels = 0;
    ErrorCode result = inner_->readInputs(levels);
    if (!result.failed()) {
        inputs_ = levels & existing_;
    }
    // Example: pending_ 0x05 against written_ 0x01 sends 0x05. On a failed write, written_ keeps
    // its old value, so the next sync() sends the word again.
    if (pending_ != written_) {
        const ErrorCode written = inner_->writeOutputs(pending_);
        if (!written.failed()) {
            written_ = pending_;
        } else if (!result.failed()) {
            result = written;
        }
    }
    return result;
}

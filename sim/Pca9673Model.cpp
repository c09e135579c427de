/*
 * Models the register-less expander as an I2cTargetModel. write fills the 16-bit latch a byte at a
 * time, low then high, and read answers the latch ANDed with the outside levels. stop restarts the
 * byte pairing, while a continued write keeps its pairing position. peek and poke let tests reach
 * the port word and the latch without bus traffic, and every method takes the one mutex.
 */
#include "Pca9673Model.hpp"

#include "BoundedHistory.hpp"

bool Pca9673Model::write(const uint8_t* data, size_t length, bool continued)
{
    std::lock_guard hold(mutex_);
    // A chip that is not responding fails reads and writes without changing state.
    if (!responding_) {
        return false;
    }
    if (!continued) {
        // A new transfer restarts with the low byte. A continued one keeps its position, so a low
        // and high pair split across transfers still forms one word.
        byteIndex_ = 0;
    }
    for (size_t i = 0; i < length; ++i, ++byteIndex_) {
        if (byteIndex_ % 2 == 0) {
            // The low byte reaches the latch at once, before its high byte arrives.
            latch_ = static_cast<uint16_t>((latch_ & 0xFF00) | data[i]);
        } else {
            latch_ = static_cast<uint16_t>((latch_ & 0x00FF) | data[i] << 8);
            // Only completed pairs are recorded. For example, three bytes record one word and
            // leave the third in the low half of the latch.
            appendBounded(written_, latch_);
        }
    }
    return true;
}

bool Pca9673Model::read(uint8_t* buffer, size_t length)
{
    std::lock_guard hold(mutex_);
    if (!responding_) {
        return false;
    }
    // For example, latch 0x00FF with outside levels 0xFFF0 reads 0x00F0.
    const uint16_t levels = latch_ & external_;
    for (size_t i = 0; i < length; ++i) {
        // Longer reads repeat the low and high bytes in turn.
        buffer[i] = static_cast<uint8_t>(i % 2 == 0 ? levels : levels >> 8);
    }
    // Counts read calls, not bytes.
    ++reads_;
    return true;
}

void Pca9673Model::stop()
{
    std::lock_guard hold(mutex_);
    byteIndex_ = 0;
}

bool Pca9673Model::peek(uint32_t offset, uint8_t* buffer, size_t length)
{
    std::lock_guard hold(mutex_);
    // Only offsets 0 and 1 exist, so length 2 at offset 1 is refused.
    if (offset > 2 || length > 2 - offset) {
        return false;
    }
    const uint16_t levels = latch_ & external_;
    for (size_t i = 0; i < length; ++i) {
        buffer[i] = static_cast<uint8_t>(levels >> (8 * (offset + i)));
    }
    return true;
}

bool Pca9673Model::poke(uint32_t offset, const uint8_t* data, size_t length)
{
    std::lock_guard hold(mutex_);
    if (offset > 2 || length > 2 - offset) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        const unsigned shift = 8 * static_cast<unsigned>(offset + i);
        // For example, offset 1 with byte 0x12 turns latch 0xFFFF into 0x12FF, and no written word
        // is recorded.
        latch_ =
            static_cast<uint16_t>((latch_ & ~(0xFFu << shift)) | static_cast<unsigned>(data[i]) << shift);
    }
    return true;
}

void Pca9673Model::setExternalLevel(uint8_t pin, bool level)
{
    std::lock_guard hold(mutex_);
    const uint16_t bit = static_cast<uint16_t>(1u << (pin & 15));
    external_ = level ? static_cast<uint16_t>(external_ | bit) : static_cast<uint16_t>(external_ & ~bit);
}

void Pca9673Model::setExternalLevels(uint16_t levels)
{
    std::lock_guard hold(mutex_);
    external_ = levels;
}

bool Pca9673Model::externalLevel(uint8_t pin) const
{
    std::lock_guard hold(mutex_);
    return ((external_ >> (pin & 15)) & 1u) != 0;
}

void Pca9673Model::setResponding(bool responding)
{
    std::lock_guard hold(mutex_);
    responding_ = responding;
}

uint16_t Pca9673Model::latch() const
{
    std::lock_guard hold(mutex_);
    return latch_;
}

bool Pca9673Model::pinLevel(uint8_t pin) const
{
    std::lock_guard hold(mutex_);
    return (((latch_ & external_) >> (pin & 15)) & 1u) != 0;
}

std::vector<uint16_t> Pca9673Model::writtenWords() const
{
    std::lock_guard hold(mutex_);
    return written_;
}

size_t Pca9673Model::readCount() const
{
    std::lock_guard hold(mutex_);
    return reads_;
}

void Pca9673Model::clearHistory()
{
    std::lock_guard hold(mutex_);
    // Only the history resets; the latch, the outside levels and the byte position stay.
    written_.clear();
    reads_ = 0;
}

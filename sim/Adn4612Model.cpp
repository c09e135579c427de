/*
 * Models the crosspoint chip's SPI register protocol for tests. The adapter brackets each message
 * with select and deselect and feeds its bytes through exchange, which decodes a command byte and
 * a register byte, then data bytes that read or write registers while the pointer advances. Writes
 * pass through writeLocked, which applies the reset, update and dropped-write rules. latchLocked
 * copies map 0 into the active routing that activeInput and route report. One mutex guards all
 * state, and the *Locked helpers expect it to be held.
 */
#include "Adn4612Model.hpp"

#include "BoundedHistory.hpp"

namespace {

constexpr uint8_t writeCommand = 0x02;
constexpr uint8_t readCommand = 0x03;
constexpr uint8_t regReset = 0x00;
constexpr uint8_t regStatusLow = 0x8C;
constexpr uint8_t regStatusHigh = 0x9C;
constexpr uint8_t regMap0 = 0xB0;
constexpr uint8_t regUpdate = 0xDF;

} // namespace

Adn4612Model::Adn4612Model() = default;

void Adn4612Model::select()
{
    std::lock_guard lock(mutex_);
    // A new message restarts decoding at the command byte and clears the garble flag, so one bad
    // message does not spoil the next.
    position_ = 0;
    command_ = 0;
    pointer_ = 0;
    badMessage_ = false;
}

void Adn4612Model::exchange(const uint8_t* tx, uint8_t* rx, size_t length, const SpiWireSegment& segment)
{
    std::lock_guard lock(mutex_);
    // Only the low two bits of mode are the SPI mode. Once set, the flag holds until the next
    // select, so every later segment of the message is ignored.
    if ((segment.mode & 0x03) != requiredMode || segment.speedHz > maxClockHz) {
        badMessage_ = true;
    }
    if (badMessage_) {
        return; // the adapter's 0xFF stays in rx
    }
    // position_ counts across all exchange calls of one message, so the command and register bytes
    // may arrive in separate segments. The 8-bit pointer wraps from 0xFF to 0x00. A null tx sends
    // zeros, rx is written only for data bytes of a read, and data bytes under any other command
    // are ignored.
    for (size_t i = 0; i < length; ++i, ++position_) {
        const uint8_t byte = tx != nullptr ? tx[i] : 0;
        if (position_ == 0) {
            command_ = byte;
        } else if (position_ == 1) {
            pointer_ = byte;
        } else if (command_ == writeCommand) {
            writeLocked(pointer_++, byte);
        } else if (command_ == readCommand) {
            rx[i] = readLocked(pointer_++);
        }
    }
}

void Adn4612Model::deselect()
{
    std::lock_guard lock(mutex_);
    if (badMessage_) {
        // Counted at deselect, so a message split over several segments counts once.
        ++garbled_;
    }
}

uint8_t Adn4612Model::readLocked(uint8_t reg) const
{
    switch (reg) {
    case regStatusLow:
        // With only receiver 7 driven, noSignal_ is 0x0F7F: the low register reads 0xC0 | 0x3F =
        // 0xFF, and the high register reads 0xC0 | 0x3D = 0xFD, whose clear bit 1 is receiver 7.
        return static_cast<uint8_t>(junk_ | (noSignal_ & 0x3F));
    case regStatusHigh:
        return static_cast<uint8_t>(junk_ | ((noSignal_ >> 6) & 0x3F));
    default:
        // Every other register reads back its stored byte; writes never store 0xDF, so it reads 0
        // unless poked.
        return registers_[reg];
    }
}

void Adn4612Model::writeLocked(uint8_t reg, uint8_t value)
{
    // Recorded before the drop check, so the history also holds writes that changed nothing.
    appendBounded(writes_, Write{reg, value});
    auto dropped = dropped_.find(reg);
    if (dropped != dropped_.end() && dropped->second > 0) {
        --dropped->second;
        return;
    }
    switch (reg) {
    case regStatusLow:
    case regStatusHigh:
        // Writes to the status registers are ignored, since their values are computed on read.
        return;
    case regReset:
        if ((value & 1) != 0) {
            resetLocked();
        }
        // The reset also clears register 0x00 and the active routing, so the written value is
        // stored afterwards.
        registers_[reg] = value;
        return;
    case regUpdate:
        if ((value & 1) != 0) {
            latchLocked();
        }
        // The update register is not stored.
        return;
    default:
        registers_[reg] = value;
    }
}

void Adn4612Model::resetLocked()
{
    for (uint8_t& reg : registers_) {
        reg = 0;
    }
    for (uint8_t& input : active_) {
        input = 0;
    }
}

void Adn4612Model::latchLocked()
{
    // For t = 5 the pair is register 0xB2, and because t is odd the high nibble is used. A value
    // of 0x3A at 0xB0 routes receiver 10 to transmitter 0 and receiver 3 to transmitter 1.
    for (unsigned t = 0; t < portCount; ++t) {
        const uint8_t pair = registers_[regMap0 + t / 2];
        active_[t] = static_cast<uint8_t>((t % 2 == 0 ? pair : pair >> 4) & 0x0F);
    }
    ++latches_;
}

void Adn4612Model::latch()
{
    std::lock_guard lock(mutex_);
    latchLocked();
}

unsigned Adn4612Model::activeInput(unsigned transmitter) const
{
    std::lock_guard lock(mutex_);
    return transmitter < portCount ? active_[transmitter] : 0;
}

bool Adn4612Model::transmitterEnabled(unsigned transmitter) const
{
    if (transmitter >= portCount) {
        return false;
    }
    std::lock_guard lock(mutex_);
    // Transmitters 8-11 use bits 0-3 of register 0x03.
    const uint8_t reg = transmitter < 8 ? registers_[0x02] : registers_[0x03];
    return (reg & (1u << (transmitter % 8))) != 0;
}

int Adn4612Model::route(unsigned transmitter) const
{
    return transmitterEnabled(transmitter) ? static_cast<int>(activeInput(transmitter)) : -1;
}

bool Adn4612Model::receiverEnabled(unsigned receiver) const
{
    if (receiver >= portCount) {
        return false;
    }
    std::lock_guard lock(mutex_);
    // Receivers 6-11 use bits 0-5 of register 0x96; bits 6-7 of both registers are ignored.
    const uint8_t reg = receiver < 6 ? registers_[0x86] : registers_[0x96];
    return (reg & (1u << (receiver % 6))) != 0;
}

void Adn4612Model::setSignal(unsigned receiver, bool present)
{
    if (receiver >= portCount) {
        return;
    }
    std::lock_guard lock(mutex_);
    const auto bit = static_cast<uint16_t>(1u << receiver);
    // A cleared bit means a source drives the receiver.
    noSignal_ = present ? static_cast<uint16_t>(noSignal_ & ~bit) : static_cast<uint16_t>(noSignal_ | bit);
}

void Adn4612Model::setStatusJunk(uint8_t bits)
{
    std::lock_guard lock(mutex_);
    junk_ = static_cast<uint8_t>(bits & 0xC0);
}

uint8_t Adn4612Model::peek(uint8_t reg) const
{
    std::lock_guard lock(mutex_);
    return readLocked(reg);
}

void Adn4612Model::poke(uint8_t reg, uint8_t value)
{
    std::lock_guard lock(mutex_);
    // Stores the byte directly, with no history, reset, latch or drop rule; a poked status
    // register still reads its computed value.
    registers_[reg] = value;
}

void Adn4612Model::dropWrites(uint8_t reg, unsigned count)
{
    std::lock_guard lock(mutex_);
    // Replaces any count still left for reg; a count of 0 ends dropping.
    dropped_[reg] = count;
}

std::vector<Adn4612Model::Write> Adn4612Model::writes() const
{
    std::lock_guard lock(mutex_);
    return writes_;
}

unsigned Adn4612Model::latchCount() const
{
    std::lock_guard lock(mutex_);
    return latches_;
}

unsigned Adn4612Model::garbledMessages() const
{
    std::lock_guard lock(mutex_);
    return garbled_;
}

void Adn4612Model::clearHistory()
{
    std::lock_guard lock(mutex_);
    // Only the records are cleared; registers, routing and pending drops stay.
    writes_.clear();
    latches_ = 0;
    garbled_ = 0;
}

/*
 * Emulates the crosspoint chip's SPI protocol as a SpiTargetModel. select starts a message,
 * exchange collects its bits and answers read bits as they are clocked, and deselect either
 * commits write bytes to the register pages or logs the completed read bytes. A nested Companion
 * target passes its byte to companionClocked, which clears the flag deselect sets after each valid
 * primary message; a primary select that finds the flag still set counts a protocol error.
 * writeLocked carries the register side effects and readLocked computes the page and
 * loss-of-signal bytes. Every public method takes the one mutex, and the Locked helpers expect it
 * held.
 */
#include "M21x48Model.hpp"

#include <algorithm>

#include "BoundedHistory.hpp"
#include "SimGpioDriver.hpp"

// One byte per primary message: what matters is that it comes, in mode 3.
class M21x48Model::Companion : public SpiTargetModel {
public:
    explicit Companion(M21x48Model& chip) : chip_(chip) {}
    void exchange(const uint8_t*, uint8_t* rx, size_t length, const SpiWireSegment& segment) override
    {
        // The companion always answers zeros; only the segment's mode, clock and word size matter
        // to the chip.
        std::fill_n(rx, length, 0);
        chip_.companionClocked(segment);
    }

private:
    M21x48Model& chip_;
};

// The companion refers back to this model by reference, so its callbacks need the model alive.
M21x48Model::M21x48Model(Kind kind) : kind_(kind), companion_(std::make_shared<Companion>(*this))
{
    // No lock is taken because no other thread can reach the object yet.
    powerUpLocked();
}

void M21x48Model::powerUpLocked()
{
    // All 256 pages are cleared, then the chip code, both intermediate configurations and the
    // active routing get their power-up values.
    for (auto& page : pages_) {
        page.fill(0);
    }
    pages_[0][1] = codeOf(kind_);
    // Only the first PinCount registers of pages 3 and 5 hold routing, one input per output pin,
    // where NoInput means unconnected.
    std::fill_n(pages_[3].begin(), PinCount, NoInput);
    std::fill_n(pages_[5].begin(), PinCount, NoInput);
    active_.fill(NoInput);
    page_ = 0;
}

void M21x48Model::attachUpdateLine(SimGpioDriver& driver, unsigned line)
{
    driver.addEdgeListener(line, [this](unsigned, bool level, std::chrono::nanoseconds) {
        // Only rising edges apply page 3. The lambda captures this, so the driver must not fire it
        // after the model is gone.
        if (level) {
            std::lock_guard hold(mutex_);
            applyLocked(3);
        }
    });
}

uint8_t M21x48Model::routedInput(uint8_t outputPin) const
{
    std::lock_guard hold(mutex_);
    // Out-of-range pins answer NoInput instead of indexing past the array.
    return outputPin < PinCount ? active_[outputPin] : NoInput;
}

void M21x48Model::setSignal(uint8_t inputPin, bool present)
{
    std::lock_guard hold(mutex_);
    if (inputPin < PinCount) {
        signal_[inputPin] = present;
    }
}

void M21x48Model::setTemperatureCode(uint16_t code)
{
    std::lock_guard hold(mutex_);
    temperatureCode_ = code;
}

M21x48Model::Kind M21x48Model::kind() const
{
    std::lock_guard hold(mutex_);
    return kind_;
}

void M21x48Model::setKind(Kind kind)
{
    std::lock_guard hold(mutex_);
    kind_ = kind;
    // Only page 0 register 1 changes. powerUpLocked rewrites that register from kind_, which is
    // why the new kind survives a soft reset.
    pages_[0][1] = codeOf(kind_);
}

bool M21x48Model::transmitterOn(uint8_t outputPin) const
{
    // The transmitter field sits elsewhere in the register on each kind.
    constexpr uint8_t OutputControlPage = 14;
    std::lock_guard hold(mutex_);
    // For example, 0x10 in the pin's page 14 register is on for an M21148 but off for an M21048.
    // Garbage masks every value to zero.
    const uint8_t mask = kind_ == Kind::M21148 ? 0x70 : kind_ == Kind::M21048 ? 0x06 : 0x00;
    return outputPin < PinCount && (pages_[OutputControlPage][outputPin] & mask) != 0;
}

bool M21x48Model::standby() const
{
    std::lock_guard hold(mutex_);
    return (pages_[0][3] & 0x01) != 0;
}

uint8_t M21x48Model::currentPage() const
{
    std::lock_guard hold(mutex_);
    return page_;
}

unsigned M21x48Model::resetCount() const
{
    std::lock_guard hold(mutex_);
    return resets_;
}

uint8_t M21x48Model::peek(uint8_t page, uint8_t reg) const
{
    std::lock_guard hold(mutex_);
    // Both indexes are 8-bit, so any pair lies inside the array. Unlike a wire read, peek shows
    // the stored byte, not the computed page or loss-of-signal value.
    return pages_[page][reg];
}

void M21x48Model::poke(uint8_t page, uint8_t reg, uint8_t value)
{
    std::lock_guard hold(mutex_);
    pages_[page][reg] = value;
}

void M21x48Model::dropWrites(uint8_t page, uint8_t reg, bool drop)
{
    std::lock_guard hold(mutex_);
    if (drop) {
        // writeLocked still logs a dropped write as an access, but the register stays unchanged.
        dropped_.insert({page, reg});
    } else {
        dropped_.erase({page, reg});
    }
}

void M21x48Model::corruptReads(unsigned count)
{
    std::lock_guard hold(mutex_);
    corruptReads_ = count;
}

void M21x48Model::setMaxClockHz(uint32_t hz)
{
    std::lock_guard hold(mutex_);
    maxClockHz_ = hz;
}

unsigned M21x48Model::protocolErrors() const
{
    std::lock_guard hold(mutex_);
    return protocolErrors_;
}

std::vector<M21x48Model::Access> M21x48Model::accesses() const
{
    std::lock_guard hold(mutex_);
    return accesses_;
}

std::vector<M21x48Model::Access> M21x48Model::writes() const
{
    std::lock_guard hold(mutex_);
    std::vector<Access> result;
    std::copy_if(accesses_.begin(), accesses_.end(), std::back_inserter(result),
                 [](const Access& access) { return access.write; });
    return result;
}

void M21x48Model::clearAccesses()
{
    std::lock_guard hold(mutex_);
    accesses_.clear();
}

bool M21x48Model::checkSegmentLocked(const SpiWireSegment& segment, uint32_t mode)
{
    // Mode bits above the low four are ignored. For example, a 3 MHz segment fails against the
    // default 2.5 MHz limit.
    const bool good =
        (segment.mode & 0x0F) == mode && segment.speedHz <= maxClockHz_ && segment.bitsPerWord == 8;
    if (!good) {
        ++protocolErrors_;
    }
    return good;
}

void M21x48Model::companionClocked(const SpiWireSegment& segment)
{
    std::lock_guard hold(mutex_);
    // A bad companion segment leaves the flag set, so the next primary select counts an error as
    // well.
    if (checkSegmentLocked(segment, CompanionMode)) {
        awaitingCompanion_ = false;
    }
}

void M21x48Model::select()
{
    std::lock_guard hold(mutex_);
    // The message still proceeds after counting the error.
    if (awaitingCompanion_) {
        ++protocolErrors_;
    }
    // exchange runs once per segment and adds to the same bit buffer, so per-message state is
    // reset only here.
    messageValid_ = true;
    reading_ = false;
    bits_.clear();
    readData_.clear();
}

uint8_t M21x48Model::readLocked(uint8_t reg, size_t index) const
{
    uint8_t value = pages_[page_][reg];
    // Register 0xFF answers the current page on every page, not the stored byte.
    if (reg == 0xFF) {
        value = page_;
    } else if (page_ == 0 && reg >= 0x50 && reg < 0x56) {
        value = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
            // For example, register 0x51 bit 2 is input pin 10, and it reads 1 (loss of signal)
            // while that pin has no signal.
            const unsigned pin = (reg - 0x50u) * 8 + bit;
            value = static_cast<uint8_t>(value | (signal_[pin] ? 0 : 1u << bit));
        }
    }
    // index counts bytes within this read, so the first corruptReads_ bytes of each read come back
    // inverted until deselect uses up the count.
    return index < corruptReads_ ? static_cast<uint8_t>(~value) : value;
}

void M21x48Model::applyLocked(uint8_t page)
{
    // Only the first PinCount registers of the page are routing; the rest are not copied.
    std::copy_n(pages_[page].begin(), PinCount, active_.begin());
}

void M21x48Model::writeLocked(uint8_t reg, uint8_t value)
{
    // Logged before any filtering, so dropped and read-only writes appear in the history too.
    appendBounded(accesses_, Access{true, page_, reg, value});
    if (reg == 0xFF) {
        // The page register is never stored, because readLocked derives it from page_.
        page_ = value;
        return;
    }
    if (dropped_.count({page_, reg}) != 0) {
        return;
    }
    if (page_ == 0) {
        switch (reg) {
        case 0:
            if (value == 0xAA) {
                ++resets_;
                powerUpLocked();
            }
            return;
        case 1: // the chip code is read-only
            return;
        case 4:
            if (value == 0x55) {
                applyLocked(3);
            } else if (value == 0xD5) {
                applyLocked(5);
            }
            return;
        case 0x10:
            // Sampling happens only when bit 0 goes from 0 to 1, compared with the stored value
            // before the store below, so writing 1 twice samples once.
            if ((value & 1) != 0 && (pages_[0][0x10] & 1) == 0) {
                pages_[0x21][1] = static_cast<uint8_t>(temperatureCode_ >> 8);
                pages_[0x21][2] = static_cast<uint8_t>(temperatureCode_);
            }
            break;
        default:
            break;
        }
    }
    // Every write not returned above lands in the current page, including register 0x10 after
    // sampling.
    pages_[page_][reg] = value;
}

void M21x48Model::exchange(const uint8_t* tx, uint8_t* rx, size_t length, const SpiWireSegment& segment)
{
    std::lock_guard hold(mutex_);
    // The chip drives 0 whenever it is not answering a read, including in ignored messages.
    std::fill_n(rx, length, 0);
    // Once any segment is rejected, the rest of the message is ignored and deselect commits
    // nothing.
    if (!messageValid_ || !checkSegmentLocked(segment, PrimaryMode)) {
        messageValid_ = false;
        return;
    }
    for (size_t i = 0; i < length; ++i) {
        const size_t first = bits_.size();
        const uint8_t byte = tx != nullptr ? tx[i] : 0;
        for (int bit = 7; bit >= 0; --bit) {
            bits_.push_back(((byte >> bit) & 1) != 0);
        }
        // Command and address are complete at the tenth bit, which arrives in the second byte. The
        // first < 10 test makes this decode run only once per message.
        if (first < 10 && bits_.size() >= 10) {
            reading_ = bits_[0] && bits_[1];
            readRegister_ = 0;
            for (size_t b = 2; b < 10; ++b) {
                readRegister_ = static_cast<uint8_t>((readRegister_ << 1) | (bits_[b] ? 1 : 0));
            }
        }
        // Writes and the first byte of a read answer zeros.
        if (!reading_ || bits_.size() < 10) {
            continue;
        }
        // The answer starts one bit after the address.
        uint8_t out = 0;
        for (size_t p = first; p < first + 8; ++p) {
            out = static_cast<uint8_t>(out << 1);
            // Bits up to index 10 carry no data; the answer's first bit is the twelfth, p = 11.
            if (p < 11) {
                continue;
            }
            // For example, p = 19 is the top bit of byte 1, so readData_ must hold two bytes. Each
            // register is fetched as soon as the clock reaches its first bit.
            const size_t index = (p - 11) / 8;
            while (readData_.size() <= index) {
                readData_.push_back(
                    readLocked(static_cast<uint8_t>(readRegister_ + readData_.size()), readData_.size()));
            }
            const uint8_t data = readData_[index];
            out = static_cast<uint8_t>(out | ((data >> (7 - (p - 11) % 8)) & 1));
        }
        rx[i] = out;
    }
}

void M21x48Model::deselect()
{
    std::lock_guard hold(mutex_);
    if (!messageValid_) {
        return;
    }
    // Every valid primary message sets this, read or write, and only a good companion segment
    // clears it.
    awaitingCompanion_ = true;
    if (reading_) {
        // Only whole bytes count as read; the chip runs one register ahead of the clock.
        const size_t complete = bits_.size() >= 11 ? std::min((bits_.size() - 11) / 8, readData_.size()) : 0;
        for (size_t i = 0; i < complete; ++i) {
            appendBounded(accesses_,
                          Access{false, page_, static_cast<uint8_t>(readRegister_ + i), readData_[i]});
        }
        // Only completed bytes use up the corruption count, and the count never goes below zero.
        corruptReads_ -= static_cast<unsigned>(std::min<size_t>(complete, corruptReads_));
        return;
    }
    // A write needs ten command and address bits starting with 1 then 0. Shorter or differently
    // coded messages change nothing.
    if (bits_.size() < 10 || !bits_[0] || bits_[1]) {
        return;
    }
    uint8_t reg = 0;
    for (size_t b = 2; b < 10; ++b) {
        reg = static_cast<uint8_t>((reg << 1) | (bits_[b] ? 1 : 0));
    }
    // A trailing partial byte is discarded. For example, 3 bytes give 24 bits, and one register is
    // written from bits 10 to 17.
    for (size_t start = 10; start + 8 <= bits_.size(); start += 8) {
        uint8_t value = 0;
        for (size_t b = start; b < start + 8; ++b) {
            value = static_cast<uint8_t>((value << 1) | (bits_[b] ? 1 : 0));
        }
        writeLocked(reg, value);
        // The page register is written alone; data runs only onto the following registers.
        if (reg == 0xFF) {
            break;
        }
        ++reg;
    }
}

std::shared_ptr<SpiTargetModel> M21x48Model::companion()
{
    // Every call returns the same Companion, created in the constructor.
    return companion_;
}

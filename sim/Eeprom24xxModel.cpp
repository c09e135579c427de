/*
 * Simulates an I2C EEPROM with two address bytes, a page write latch and acknowledge polling,
 * optionally backed by a file. A bus driver calls write and read for message segments and stop at
 * the end. write fills the address pointer and then the latch, and stop programs the latch into
 * memory, arms busyLeft_ and saves. While busy, each new start fails like an unanswered poll.
 * stop, setImage, erase and poke save through replaceFileAtomically.
 */
#include "Eeprom24xxModel.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "AtomicFile.hpp"

namespace {

constexpr uint8_t erased = 0xFF;
constexpr uint8_t addressBytes = 2;

} // namespace

Eeprom24xxModel::Eeprom24xxModel(std::string backingFile)
    : backingFile_(std::move(backingFile)), memory_(size, erased)
{
}

std::string Eeprom24xxModel::load()
{
    std::lock_guard lock(mutex_);
    // Memory is reset to erased first, so no path keeps old content; no backing file or a missing
    // file means a blank chip, not an error.
    std::fill(memory_.begin(), memory_.end(), erased);
    if (backingFile_.empty()) {
        return "";
    }
    const int fd = ::open(backingFile_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? "" : backingFile_ + ": " + std::strerror(errno);
    }
    size_t loaded = 0;
    std::string error;
    // Reads up to size bytes and retries interrupted reads. A shorter file leaves the rest erased,
    // and a longer file's tail is ignored.
    while (loaded < size) {
        const ssize_t n = ::read(fd, memory_.data() + loaded, size - loaded);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = backingFile_ + ": " + std::strerror(errno);
            break;
        }
        if (n == 0) {
            break;
        }
        loaded += static_cast<size_t>(n);
    }
    ::close(fd);
    if (!error.empty()) {
        // A read error discards the partial load, so the chip is left blank rather than half
        // loaded.
        std::fill(memory_.begin(), memory_.end(), erased);
    } else {
        std::fill(memory_.begin() + static_cast<std::ptrdiff_t>(loaded), memory_.end(), erased);
    }
    return error;
}

std::string Eeprom24xxModel::setImage(const std::vector<uint8_t>& image)
{
    std::lock_guard lock(mutex_);
    // An image larger than the chip is cut at size; a shorter one is padded with 0xFF.
    const size_t kept = std::min(image.size(), size);
    std::copy_n(image.begin(), kept, memory_.begin());
    std::fill(memory_.begin() + static_cast<std::ptrdiff_t>(kept), memory_.end(), erased);
    return saveLocked();
}

std::string Eeprom24xxModel::erase()
{
    return setImage({});
}

void Eeprom24xxModel::setBusyPolls(unsigned polls)
{
    std::lock_guard lock(mutex_);
    busyPolls_ = polls;
    // Lowering the count also shortens a busy period in progress; raising it takes effect from the
    // next programmed write.
    busyLeft_ = std::min(busyLeft_, polls);
}

unsigned Eeprom24xxModel::busyPolls() const
{
    std::lock_guard lock(mutex_);
    return busyPolls_;
}

unsigned Eeprom24xxModel::pageViolations() const
{
    std::lock_guard lock(mutex_);
    return pageViolations_;
}

unsigned Eeprom24xxModel::saveFailures() const
{
    std::lock_guard lock(mutex_);
    return saveFailures_;
}

std::vector<uint8_t> Eeprom24xxModel::image() const
{
    std::lock_guard lock(mutex_);
    return memory_;
}

bool Eeprom24xxModel::startLocked()
{
    // Latched data that no stop ended is dropped, as a repeated start does on the chip.
    dataBytes_ = 0;
    addressBytesSeen_ = 0;
    // After a programmed write each start fails busyLeft_ times: with busyPolls 2, the first two
    // starts after stop fail and the third succeeds.
    if (busyLeft_ > 0) {
        --busyLeft_;
        return false;
    }
    return true;
}

bool Eeprom24xxModel::write(const uint8_t* data, size_t length, bool continued)
{
    std::lock_guard lock(mutex_);
    // A continued segment belongs to the same message, so no start happens and the count of
    // address bytes seen carries over.
    if (!continued && !startLocked()) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (addressBytesSeen_ < addressBytes) {
            // Address bytes arrive high byte first: 0x12 then 0x34 sets the pointer to 0x1234.
            pointer_ = static_cast<uint16_t>(addressBytesSeen_ == 0 ? data[i] << 8 : pointer_ | data[i]);
            if (++addressBytesSeen_ == addressBytes) {
                writeStart_ = pointer_;
            }
            continue;
        }
        // Data wraps within the page latch, so bytes past the page end overwrite positions at the
        // page's start.
        latch_[(writeStart_ + dataBytes_) % pageSize] = data[i];
        ++dataBytes_;
    }
    return true;
}

bool Eeprom24xxModel::read(uint8_t* buffer, size_t length)
{
    std::lock_guard lock(mutex_);
    // A read starts at the address set by an earlier address-only write, or at the end of the last
    // read or write.
    if (!startLocked()) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        buffer[i] = memory_[pointer_++]; // wraps at 64 KiB with the 16-bit pointer
    }
    return true;
}

void Eeprom24xxModel::stop()
{
    std::lock_guard lock(mutex_);
    addressBytesSeen_ = 0;
    if (dataBytes_ == 0) {
        return; // no write to program: an acknowledge poll, a read, an address only
    }
    // For example, pageSize + 2 bytes from a page start: first is 0 and all pageSize positions are
    // written, the last two bytes having replaced positions 0 and 1. A violation is counted, and
    // the pointer ends at pageBase + 2.
    const size_t pageBase = writeStart_ - writeStart_ % pageSize;
    const size_t first = writeStart_ % pageSize;
    // More than a page of data overwrites the latch: every latch position is then written.
    const size_t written = std::min(dataBytes_, pageSize);
    for (size_t i = 0; i < written; ++i) {
        const size_t position = (first + i) % pageSize;
        memory_[pageBase + position] = latch_[position];
    }
    if (first + dataBytes_ > pageSize) {
        ++pageViolations_;
    }
    // The pointer continues after the last byte, wrapping within the same page.
    pointer_ = static_cast<uint16_t>(pageBase + (first + dataBytes_) % pageSize);
    dataBytes_ = 0;
    // Each programmed write starts a new busy period; a save failure is only counted and logged.
    busyLeft_ = busyPolls_;
    saveLocked();
}

bool Eeprom24xxModel::peek(uint32_t offset, uint8_t* buffer, size_t length)
{
    std::lock_guard lock(mutex_);
    // Two comparisons keep offset + length from overflowing; a zero length at offset size is
    // accepted.
    if (offset > size || length > size - offset) {
        return false;
    }
    std::copy_n(memory_.begin() + offset, length, buffer);
    return true;
}

bool Eeprom24xxModel::poke(uint32_t offset, const uint8_t* data, size_t length)
{
    std::lock_guard lock(mutex_);
    if (offset > size || length > size - offset) {
        return false;
    }
    std::copy_n(data, length, memory_.begin() + offset);
    // Memory keeps the new bytes even if saving fails; false then reports only the failed save.
    return saveLocked().empty();
}

std::string Eeprom24xxModel::saveLocked()
{
    // Without a backing file the image lives only in memory.
    if (backingFile_.empty()) {
        return "";
    }
    std::string error = replaceFileAtomically(backingFile_, memory_.data(), memory_.size());
    if (!error.empty()) {
        ++saveFailures_;
        std::fprintf(stderr, "sim EEPROM: cannot save %s\n", error.c_str());
    }
    return error;
}

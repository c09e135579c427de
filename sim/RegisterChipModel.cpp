/*
 * Implements the register chip. write and read handle one byte at a time under mutex_: each byte
 * is checked for refusal, recorded as an Access in history_ through appendBounded, passed to the
 * overridable onWrite or onRead hook, and then pointer_ advances modulo the register count. peek
 * and poke work on registers_ directly, with no hook, no refusal check and no history entry.
 * refuseRegister and setResponding change what later transfers see.
 */
#include "RegisterChipModel.hpp"

#include <algorithm>

#include "BoundedHistory.hpp"

RegisterChipModel::RegisterChipModel(size_t registerCount)
    : registers_(registerCount == 0 || registerCount > 256 ? 256 : registerCount, 0)
{
}

bool RegisterChipModel::refusedLocked(uint8_t reg) const
{
    // When the chip is not responding, every register counts as refused, so a data loop stops at
    // its first byte.
    return !responding_ || refused_.count(reg) != 0;
}

void RegisterChipModel::advanceLocked()
{
    // Wraps at the end: with 16 registers, pointer 15 moves to 0.
    pointer_ = static_cast<uint8_t>((pointer_ + 1u) % registers_.size());
}

bool RegisterChipModel::write(const uint8_t* data, size_t length, bool continued)
{
    std::lock_guard hold(mutex_);
    if (!responding_) {
        return false;
    }
    size_t i = 0;
    // Without continued, the first byte sets the pointer (reduced modulo the register count)
    // instead of being stored. pointer_ keeps the new value even when the refusal check below
    // fails. A zero-length write changes nothing and returns true.
    if (!continued && length > 0) {
        pointer_ = static_cast<uint8_t>(data[0] % registers_.size());
        if (refusedLocked(pointer_)) {
            return false;
        }
        i = 1;
    }
    for (; i < length; ++i) {
        if (refusedLocked(pointer_)) {
            return false;
        }
        // The entry is logged before onWrite, so a refused byte leaves no entry but an accepted
        // one is logged whatever the hook does with it.
        appendBounded(history_, Access{true, pointer_, data[i]});
        onWrite(pointer_, data[i]);
        advanceLocked();
    }
    return true;
}

bool RegisterChipModel::read(uint8_t* buffer, size_t length)
{
    std::lock_guard hold(mutex_);
    for (size_t i = 0; i < length; ++i) {
        if (refusedLocked(pointer_)) {
            return false;
        }
        buffer[i] = onRead(pointer_);
        appendBounded(history_, Access{false, pointer_, buffer[i]});
        advanceLocked();
    }
    // With length 0 the result is just whether the chip responds; for any other length, a refusal
    // has already returned false.
    return responding_;
}

uint8_t RegisterChipModel::onRead(uint8_t reg)
{
    return registers_[reg];
}

void RegisterChipModel::onWrite(uint8_t reg, uint8_t value)
{
    registers_[reg] = value;
}

uint8_t RegisterChipModel::peek(uint8_t reg) const
{
    std::lock_guard hold(mutex_);
    return registers_[reg % registers_.size()];
}

void RegisterChipModel::poke(uint8_t reg, uint8_t value)
{
    std::lock_guard hold(mutex_);
    registers_[reg % registers_.size()] = value;
}

bool RegisterChipModel::peek(uint32_t offset, uint8_t* buffer, size_t length)
{
    std::lock_guard hold(mutex_);
    // The check is written as a subtraction so that offset + length cannot overflow. An offset
    // equal to the size with length 0 passes and copies nothing.
    if (offset > registers_.size() || length > registers_.size() - offset) {
        return false;
    }
    std::copy_n(registers_.begin() + offset, length, buffer);
    return true;
}

bool RegisterChipModel::poke(uint32_t offset, const uint8_t* data, size_t length)
{
    std::lock_guard hold(mutex_);
    if (offset > registers_.size() || length > registers_.size() - offset) {
        return false;
    }
    std::copy_n(data, length, registers_.begin() + offset);
    return true;
}

void RegisterChipModel::refuseRegister(uint8_t reg, bool refused)
{
    std::lock_guard hold(mutex_);
    if (refused) {
        refused_.insert(reg);
    } else {
        refused_.erase(reg);
    }
}

void RegisterChipModel::setResponding(bool responding)
{
    std::lock_guard hold(mutex_);
    responding_ = responding;
}

std::vector<RegisterChipModel::Access> RegisterChipModel::history() const
{
    std::lock_guard hold(mutex_);
    return history_;
}

std::vector<RegisterChipModel::Access> RegisterChipModel::writes() const
{
    std::lock_guard hold(mutex_);
    std::vector<Access> result;
    for (const Access& access : history_) {
        if (access.write) {
            result.push_back(access);
        }
    }
    return result;
}

void RegisterChipModel::clearHistory()
{
    std::lock_guard hold(mutex_);
    history_.clear();
}

/*
 * Sets one of six line bits per ioctl request and reports changes. Under the mutex, ioctl either
 * spends a failure queued by failRequests or stores the bit, records the request and copies the
 * listeners of a line whose level changed. Those listeners run after the lock is released, and
 * every query takes the same mutex.
 */
#include "SimGpioDriver.hpp"

#include <cerrno>
#include <cstdint>

#include "BoundedHistory.hpp"

void SimGpioDriver::addEdgeListener(unsigned line, EdgeListener listener)
{
    // An out-of-range line is ignored without error, so a listener added for it is never called.
    if (line >= lineCount) {
        return;
    }
    std::lock_guard lock(mutex_);
    listeners_[line].push_back(std::move(listener));
}

void SimGpioDriver::failRequests(int error, unsigned count)
{
    std::lock_guard lock(mutex_);
    failError_ = error;
    failCount_ = count;
}

bool SimGpioDriver::level(unsigned line) const
{
    std::lock_guard lock(mutex_);
    return line < lineCount && (levels_ & (1u << line)) != 0;
}

std::vector<GpioLevelRecord> SimGpioDriver::history() const
{
    std::lock_guard lock(mutex_);
    return history_;
}

void SimGpioDriver::clearHistory()
{
    std::lock_guard lock(mutex_);
    history_.clear();
}

int SimGpioDriver::ioctl(unsigned long request, void* argument)
{
    if (request < firstRequest || request >= firstRequest + lineCount) {
        return DeviceModel::ioctl(request, argument);
    }
    const auto line = static_cast<unsigned>(request - firstRequest);
    // The level travels in the pointer's value, not through it: any non-zero argument, for example
    // 1, drives the line high.
    const bool level = reinterpret_cast<intptr_t>(argument) != 0;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();

    std::vector<EdgeListener> listeners;
    {
        std::lock_guard lock(mutex_);
        if (failCount_ > 0) {
            --failCount_;
            errno = failError_;
            return -1;
        }
        const uint32_t bit = 1u << line;
        // Only a real change reaches listeners, while driving a high line high again is still
        // recorded in the history.
        const bool changed = ((levels_ & bit) != 0) != level;
        levels_ = level ? (levels_ | bit) : (levels_ & ~bit);
        appendBounded(history_, GpioLevelRecord{line, level, now});
        if (changed) {
            listeners = listeners_[line];
        }
    }
    for (const EdgeListener& listener : listeners) {
        listener(line, level, now);
    }
    return 0;
}

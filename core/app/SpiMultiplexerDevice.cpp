#include "app/SpiMultiplexerDevice.hpp"

#include <cerrno>
#include <chrono>

#include "Lock/ScopedLock.hpp"
#include "Log/LogPool.hpp"

namespace {

constexpr int logError = 3;

} // namespace

SpiMultiplexerDevice::SpiMultiplexerDevice(Log* log) : log_(log)
{
}

void SpiMultiplexerDevice::lock()
{
    mutex_.lock();
}

void SpiMultiplexerDevice::unlock()
{
    mutex_.unlock();
}

uint32_t SpiMultiplexerDevice::getSelectedChannel()
{
    ScopedLock hold(mutex_);
    return selected_;
}

void SpiMultiplexerDevice::settle()
{
    // A sleep this short overshoots by the scheduler's slack (often several times the pause,
    // milliseconds on a loaded system), and a batch of switches changes channel hundreds of
    // times: spin on the monotonic clock instead.
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
    while (std::chrono::steady_clock::now() < end) {
    }
}

void SpiMultiplexerDevice::select(uint32_t channel)
{
    if (!isOpen()) {
        return;
    }
    ScopedLock hold(mutex_);
    if (channel == selected_) {
        return;
    }
    if (ioctl(selectRequest, static_cast<unsigned long>(channel)) < 0) {
        const int error = errno;
        selected_ = noChannel;
        if (!refusalLogged_) {
            refusalLogged_ = true;
            Log* log = log_ != nullptr ? log_ : getCoreLog();
            log->log(logError, "HW", static_cast<uint32_t>(error),
                     "SpiMultiplexerDevice: selecting channel %u failed", channel);
        }
        return;
    }
    settle();
    selected_ = channel;
}

#include "Thread/WatchdogTimer.hpp"

#include "Lock/ScopedLock.hpp"
#include "MonotonicTimer/Timer.hpp"

WatchdogTimer::WatchdogTimer(const Timer* clock, uint32_t timeoutMs)
    : clock_(clock), timeoutMs_(timeoutMs), lastKickMs_(clock->getMilliseconds())
{
}

void WatchdogTimer::kick()
{
    const uint32_t now = clock_->getMilliseconds();
    ScopedWriteLock hold(lock_);
    const uint32_t interval = now - lastKickMs_;
    if (interval > maxIntervalMs_) {
        maxIntervalMs_ = interval;
    }
    lastKickMs_ = now;
}

bool WatchdogTimer::isExpired() const
{
    ScopedReadLock hold(lock_);
    // Read under the lock: a kick that lands first can then never lie in our future, which
    // would wrap the difference into a huge value.
    const uint32_t now = clock_->getMilliseconds();
    return now - lastKickMs_ > timeoutMs_;
}

uint32_t WatchdogTimer::getMaxInterval() const
{
    ScopedReadLock hold(lock_);
    return maxIntervalMs_;
}

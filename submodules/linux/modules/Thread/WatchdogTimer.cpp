#include "Thread/WatchdogTimer.hpp"

#include <cstdint>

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
    grantedMs_ = 0;
}

void WatchdogTimer::grant(uint32_t ms)
{
    ScopedWriteLock hold(lock_);
    grantedMs_ = ms > UINT32_MAX - grantedMs_ ? UINT32_MAX : grantedMs_ + ms;
}

bool WatchdogTimer::isExpired() const
{
    ScopedReadLock hold(lock_);
    // Read under the lock: a kick that lands first can then never lie in our future, which
    // would wrap the difference into a huge value.
    const uint32_t now = clock_->getMilliseconds();
    return static_cast<uint64_t>(now - lastKickMs_) > static_cast<uint64_t>(timeoutMs_) + grantedMs_;
}

uint32_t WatchdogTimer::getMaxInterval() const
{
    ScopedReadLock hold(lock_);
    return maxIntervalMs_;
}

uint32_t WatchdogTimer::getGrantedMs() const
{
    ScopedReadLock hold(lock_);
    return grantedMs_;
}

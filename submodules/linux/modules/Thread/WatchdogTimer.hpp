#pragma once

#include <cstdint>

#include "Lock/Lock.hpp"

class Timer;

// Expires when no kick came for longer than the time-out. Readings are 32-bit milliseconds
// compared by unsigned subtraction, so the wrap of the counter does no harm. A thread about to
// wait a known time (a switch delay, a lock held for one) is granted that time on top of the
// time-out; grants add up and the next kick ends them.
class WatchdogTimer {
public:
    // The clock is not owned; the first interval counts from construction.
    WatchdogTimer(const Timer* clock, uint32_t timeoutMs);
    virtual ~WatchdogTimer() = default;
    WatchdogTimer(const WatchdogTimer&) = delete;
    WatchdogTimer& operator=(const WatchdogTimer&) = delete;

    virtual void kick();
    // Any thread may grant; the owner's next kick takes the grant back.
    virtual void grant(uint32_t ms);
    // Exactly timeoutMs since the last kick is not yet expired.
    virtual bool isExpired() const;
    uint32_t getMaxInterval() const;
    // What the grants since the last kick add up to.
    uint32_t getGrantedMs() const;

private:
    mutable ReadWriteLock lock_;
    const Timer* clock_;
    uint32_t timeoutMs_;
    uint32_t lastKickMs_;
    uint32_t maxIntervalMs_ = 0;
    uint32_t grantedMs_ = 0;
};

#pragma once

#include "MonotonicTimer/Timer.hpp"

// Timer on CLOCK_MONOTONIC. One process-wide instance; every clock user keeps a pointer to it.
class MonotonicTimer : public Timer {
public:
    static MonotonicTimer* getInstance();

    int getClockId() const override;
    uint32_t getSeconds() const override;      // 0 when the clock cannot be read
    uint32_t getMilliseconds() const override; // 0 when the clock cannot be read
    void sleep(uint32_t ms) const override;
    timespec getDeadline(uint32_t ms) const override;

    // The deadline arithmetic on a given reading; getDeadline applies it to now.
    static timespec addMilliseconds(timespec base, uint32_t ms);
};

// A deadline on a clock, restarted by hand.
struct DeadlineTimer {
    const Timer* clock;
    uint32_t intervalMs;
    uint32_t deadlineMs;

    void restart();            // deadline = now + interval
    void sleepUntilDeadline(); // sleeps deadline - now when that is positive
};

#pragma once

#include <cstdint>
#include <ctime>

// A clock: the one time base of every time-out, watchdog and deadline.
class Timer {
public:
    virtual ~Timer() = default;
    virtual int getClockId() const = 0;
    // Whole seconds.
    virtual uint32_t getSeconds() const = 0;
    // Milliseconds, wrapping every ~49.7 days: compare readings by unsigned subtraction.
    virtual uint32_t getMilliseconds() const = 0;
    virtual void sleep(uint32_t ms) const = 0;
    // now + ms on the same clock, nanoseconds normalised below one second.
    virtual timespec getDeadline(uint32_t ms) const = 0;
};

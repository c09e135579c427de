/*
 * Reads CLOCK_MONOTONIC through one shared instance and builds sleeps and deadlines on it.
 * Millisecond readings are 32-bit and wrap. So sleep and DeadlineTimer take the time left as the
 * signed difference of two readings, which stays right across the wrap while the gap is under
 * about 24.8 days.
 */
#include "MonotonicTimer/MonotonicTimer.hpp"

#include <cerrno>

MonotonicTimer* MonotonicTimer::getInstance()
{
    // Built on the first call; C++ runs this initialisation once, even when callers race.
    static MonotonicTimer instance;
    return &instance;
}

int MonotonicTimer::getClockId() const
{
    return CLOCK_MONOTONIC;
}

uint32_t MonotonicTimer::getSeconds() const
{
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        return 0;
    }
    return static_cast<uint32_t>(now.tv_sec);
}

// Example: tv_sec 5000000 and tv_nsec 250000000 give 5000000250 ms, which truncates to 705032954.
uint32_t MonotonicTimer::getMilliseconds() const
{
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        return 0;
    }
    // Truncation to 32 bits is intended: readings are compared by unsigned subtraction.
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

void MonotonicTimer::sleep(uint32_t ms) const
{
    // nanosleep rather than usleep: usleep is not defined for a second or more.
    const uint32_t deadline = getMilliseconds() + ms;
    uint32_t remaining = ms;
    for (;;) {
        // remaining 2500 becomes a request of 2 s and 500000000 ns.
        timespec request{static_cast<time_t>(remaining / 1000u),
                         static_cast<long>(remaining % 1000u) * 1000000L};
        if (nanosleep(&request, nullptr) == 0 || errno != EINTR) {
            return;
        }
        // After a signal, the rest comes from the deadline, not from the cut-short request: with
        // deadline 10 and a reading of 4294967290 across the wrap, left is 16.
        const int32_t left = static_cast<int32_t>(deadline - getMilliseconds());
        if (left <= 0) {
            return;
        }
        remaining = static_cast<uint32_t>(left);
    }
}

timespec MonotonicTimer::addMilliseconds(timespec base, uint32_t ms)
{
    // Example: base {1 s, 900000000 ns} plus 1250 ms: nanoseconds reach 1150000000 and carry to {2
    // s, 150000000 ns}, then the whole seconds give {3 s, 150000000 ns}.
    base.tv_nsec += static_cast<long>(ms % 1000u) * 1000000L;
    if (base.tv_nsec > 999999999L) {
        base.tv_sec += base.tv_nsec / 1000000000L;
        base.tv_nsec %= 1000000000L;
    }
    base.tv_sec += ms / 1000u;
    return base;
}

timespec MonotonicTimer::getDeadline(uint32_t ms) const
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return addMilliseconds(now, ms);
}

void DeadlineTimer::restart()
{
    deadlineMs = clock->getMilliseconds() + intervalMs;
}

void DeadlineTimer::sleepUntilDeadline()
{
    const int32_t left = static_cast<int32_t>(deadlineMs - clock->getMilliseconds());
    if (left > 0) {
        clock->sleep(static_cast<uint32_t>(left));
    }
}

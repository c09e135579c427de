/*
 * Implements Event with one pthread mutex guarding flags_ and one condition variable clocked by
 * the monotonic timer, so deadlines from getDeadline are measured on the same clock. set() ORs
 * bits in and signals. Each wait call loops under the mutex until its test holds, then returns the
 * whole flag word and clears it. waitAll and waitAny share waitFor, which uses the event's own
 * per-wait time-out; waitAnyFor uses one deadline for the whole call.
 */
#include "Lock/Event.hpp"

#include <cerrno>

#include "MonotonicTimer/MonotonicTimer.hpp"

namespace {
// A function, not a file-scope pointer: events may be built during static initialisation.
const Timer* eventClock()
{
    return MonotonicTimer::getInstance();
}
} // namespace

Event::Event(uint32_t timeoutMs) : timeoutMs_(timeoutMs)
{
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    // Must come before pthread_cond_init, because the clock is fixed when the condition is
    // created.
    pthread_condattr_setclock(&attributes, static_cast<clockid_t>(eventClock()->getClockId()));
    pthread_cond_init(&condition_, &attributes);
    pthread_condattr_destroy(&attributes);
    pthread_mutex_init(&mutex_, nullptr);
}

Event::~Event()
{
    pthread_cond_destroy(&condition_);
    pthread_mutex_destroy(&mutex_);
}

void Event::set(uint32_t mask)
{
    pthread_mutex_lock(&mutex_);
    flags_ |= mask;
    pthread_cond_signal(&condition_);
    pthread_mutex_unlock(&mutex_);
}

void Event::clear(uint32_t mask)
{
    pthread_mutex_lock(&mutex_);
    flags_ &= ~mask;
    pthread_mutex_unlock(&mutex_);
}

uint32_t Event::waitAll(uint32_t mask)
{
    return waitFor([mask](uint32_t flags) { return (flags & mask) == mask; });
}

uint32_t Event::waitAny(uint32_t mask)
{
    return waitFor([mask](uint32_t flags) { return (flags & mask) != 0; });
}

uint32_t Event::waitAnyFor(uint32_t mask, uint32_t timeoutMs)
{
    const timespec deadline = eventClock()->getDeadline(timeoutMs);
    pthread_mutex_lock(&mutex_);
    // Any failure of the wait ends it as a time-out would; the flags decide the result.
    while ((flags_ & mask) == 0 && pthread_cond_timedwait(&condition_, &mutex_, &deadline) == 0) {
    }
    // Example: flags_ 0x6 with mask 0x2 returns 0x6 and clears every bit, including 0x4, which the
    // caller did not ask for.
    const uint32_t flags = (flags_ & mask) != 0 ? flags_ : 0;
    if (flags != 0) {
        flags_ = 0;
    }
    pthread_mutex_unlock(&mutex_);
    return flags;
}

template <typename Satisfied> uint32_t Event::waitFor(Satisfied satisfied)
{
    pthread_mutex_lock(&mutex_);
    // The loop tests again after each wake-up, since a signal may come for bits this wait does not
    // need.
    while (!satisfied(flags_)) {
        if (!waitSignal()) {
            pthread_mutex_unlock(&mutex_);
            return 0;
        }
    }
    const uint32_t flags = flags_;
    flags_ = 0;
    pthread_mutex_unlock(&mutex_);
    return flags;
}

bool Event::waitSignal()
{
    if (timeoutMs_ == 0) {
        pthread_cond_wait(&condition_, &mutex_);
        return true;
    }
    // A fresh deadline per wait: the time-out bounds the quiet time between wake-ups.
    const timespec deadline = eventClock()->getDeadline(timeoutMs_);
    return pthread_cond_timedwait(&condition_, &mutex_, &deadline) != ETIMEDOUT;
}

/*
 * Keeps the process's one boot clock: get returns the installed clock, or else a function-local
 * real one, and sleepUs runs the virtual wait and then adds the time to slept_.
 */
#include "app/BootClock.hpp"

#include <cerrno>
#include <ctime>

namespace {

std::atomic<BootClock*> installed{nullptr};

} // namespace

void BootClock::sleepUs(uint64_t us)
{
    wait(us);
    slept_.fetch_add(us);
}

void BootClock::wait(uint64_t us)
{
    // Example: 1500000 us becomes 1 second and 500000000 nanoseconds.
    timespec left{static_cast<time_t>(us / 1000000u), static_cast<long>(us % 1000000u) * 1000L};
    // A signal cuts the wait short; the rest is slept.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

BootClock& BootClock::get()
{
    static BootClock real;
    BootClock* clock = installed.load();
    return clock != nullptr ? *clock : real;
}

void BootClock::install(BootClock* clock)
{
    installed.store(clock);
}

#include "TimerService/TimerFile.hpp"

#include <sys/timerfd.h>

#include "MonotonicTimer/MonotonicTimer.hpp"
#include "System/SystemCalls.hpp"

namespace {

// Read once: timers may be created from static initialisers, so no namespace-scope copy.
int timerClockId()
{
    static const int clockId = MonotonicTimer::getInstance()->getClockId();
    return clockId;
}

timespec fromMilliseconds(uint32_t ms)
{
    return timespec{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
}

} // namespace

int TimerFile::create()
{
    const int fd = timerfd_create(timerClockId(), TFD_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    adopt(fd);
    return 0;
}

int TimerFile::start(uint32_t periodMs, bool periodic)
{
    itimerspec setting{};
    if (periodic) {
        // An all-zero value would disarm: 1 ns is the earliest expiry there is.
        setting.it_value.tv_nsec = 1;
        setting.it_interval = fromMilliseconds(periodMs);
    } else {
        setting.it_value = fromMilliseconds(periodMs);
    }
    return timerfd_settime(fd_, 0, &setting, nullptr);
}

int TimerFile::stop()
{
    const itimerspec disarmed{};
    return timerfd_settime(fd_, 0, &disarmed, nullptr);
}

int TimerFile::readExpirations(uint64_t* count)
{
    if (fd_ < 0 || count == nullptr) {
        return -1;
    }
    return static_cast<int>(sys().read(fd_, count, sizeof *count));
}

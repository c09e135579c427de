/*
 * Simulates the wall clock and the hardware clock without touching the host's. The wall time is
 * the host's CLOCK_REALTIME plus one process-wide offset in nanoseconds, and /dev/rtc0 is a model
 * that only stores and answers the fields it was given. settimeofday moves the offset, and
 * realtime and offsetSeconds read it. installSimClock registers the clock model and the rtc and
 * clock commands that show both.
 */
#include "SimClock.hpp"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>

#include "DeviceRouter.hpp"
#include "SimControl.hpp"

namespace {

// Atomic so that setting it and reading it from different threads needs no lock.
std::atomic<int64_t> offsetNs{0};

int64_t hostNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

int SimClock::settimeofday(const struct timeval* time)
{
    if (time == nullptr || time->tv_usec < 0 || time->tv_usec >= 1000000 || time->tv_sec < 0) {
        errno = EINVAL;
        return -1;
    }
    // The offset is the requested time minus the host's time now. For example, set to 1500 s while
    // the host reads 1000 s, the offset becomes 500e9 ns, and realtime later answers the host's
    // time plus 500 s.
    offsetNs.store(static_cast<int64_t>(time->tv_sec) * 1000000000 + time->tv_usec * 1000 - hostNs());
    return 0;
}

int SimClock::realtime(struct timespec* now)
{
    if (now == nullptr) {
        errno = EFAULT;
        return -1;
    }
    const int64_t ns = hostNs() + offsetNs.load();
    now->tv_sec = static_cast<time_t>(ns / 1000000000);
    now->tv_nsec = static_cast<long>(ns % 1000000000);
    return 0;
}

int64_t SimClock::offsetSeconds()
{
    // Division truncates toward zero, so an offset of -1.5 s answers -1.
    return offsetNs.load() / 1000000000;
}

bool SimRtcModel::isValid(const rtc_time& time)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int year = time.tm_year + 1900;
    if (year < 1970 || time.tm_mon < 0 || time.tm_mon > 11 || time.tm_hour < 0 || time.tm_hour > 23 ||
        time.tm_min < 0 || time.tm_min > 59 || time.tm_sec < 0 || time.tm_sec > 59) {
        return false;
    }
    // Leap years follow the Gregorian rule: 2000 and 2024 give February (tm_mon 1) 29 days, while
    // 2100 gives it only 28.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int last = days[time.tm_mon] + (time.tm_mon == 1 && leap ? 1 : 0);
    return time.tm_mday >= 1 && time.tm_mday <= last;
}

int SimRtcModel::ioctl(unsigned long request, void* argument)
{
    // A null argument fails with EFAULT before the request is looked at, unknown requests
    // included.
    if (argument == nullptr) {
        errno = EFAULT;
        return -1;
    }
    std::lock_guard lock(mutex_);
    if (request == RTC_SET_TIME) {
        const rtc_time& time = *static_cast<const rtc_time*>(argument);
        // Refusal is checked before validity, so while refusing even out-of-range fields fail with
        // EIO. The stored fields change only on a successful set.
        if (refusing_) {
            errno = EIO;
            return -1;
        }
        if (!isValid(time)) {
            errno = EINVAL;
            return -1;
        }
        time_ = time;
        set_ = true;
        return 0;
    }
    // A read before any set answers the zeroed fields that time_ starts with.
    if (request == RTC_RD_TIME) {
        *static_cast<rtc_time*>(argument) = time_;
        return 0;
    }
    errno = ENOTTY;
    return -1;
}

void SimRtcModel::setRefusing(bool refuse)
{
    std::lock_guard lock(mutex_);
    refusing_ = refuse;
}

std::string SimRtcModel::fieldsText() const
{
    std::lock_guard lock(mutex_);
    if (!set_) {
        return "unset";
    }
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time_.tm_year + 1900, time_.tm_mon + 1,
                  time_.tm_mday, time_.tm_hour, time_.tm_min, time_.tm_sec);
    return text;
}

std::string installSimClock(SimControl& control)
{
    auto rtc = std::make_shared<SimRtcModel>();
    DeviceRouter::instance().registerDevice("/dev/rtc0", rtc);
    control.registerCommand(
        "rtc",
        [rtc](const SimControl::Arguments& arguments) -> std::string {
            if (arguments.empty()) {
                return "OK " + rtc->fieldsText();
            }
            if (arguments.size() == 2 && arguments[0] == "refuse" &&
                (arguments[1] == "on" || arguments[1] == "off")) {
                rtc->setRefusing(arguments[1] == "on");
                return "OK";
            }
            return "ERR usage: rtc [refuse on|off]";
        },
        "[refuse on|off]: the hardware clock's fields as last set, or make it refuse every set (EIO)");
    control.registerCommand(
        "clock",
        [](const SimControl::Arguments& arguments) -> std::string {
            if (!arguments.empty()) {
                return "ERR usage: clock";
            }
            timespec now{};
            SimClock::realtime(&now);
            return "OK " + std::to_string(static_cast<long long>(now.tv_sec)) + " " +
                   std::to_string(static_cast<long long>(SimClock::offsetSeconds()));
        },
        "OK <seconds since 1970 of the daemon's clock> <its offset from the host's>");
    return "";
}

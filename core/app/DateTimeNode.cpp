/*
 * Builds the DATETIME node from two read-only properties and one method. The properties render the
 * local time and the monotonic uptime only when asked. A one-second timer on the given
 * TimerService calls onTimer, which notifies both properties so subscribers get fresh values.
 * setTime parses the text and opens the RTC device under rtcLock_. It then sets the system clock
 * from mktime's result and writes the parsed calendar fields to the hardware clock, closing the
 * device afterwards. The destructor removes the timer only when adding it succeeded.
 */
#include "app/DateTimeNode.hpp"

#include <linux/rtc.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "FileDescriptor/DeviceFile.hpp"
#include "Lock/ScopedLock.hpp"
#include "Log/Log.hpp"
#include "Log/LogPool.hpp"
#include "MonotonicTimer/MonotonicTimer.hpp"
#include "System/SystemCalls.hpp"
#include "nodes/Property.hpp"

namespace {

// The local time as the daemon's clock shows it.
class PropertyDateTime : public Property {
public:
    PropertyDateTime() : Property("CurrentTime")
    {
        setDescription("[<ISO 8601 date-time format>] Current router time");
    }
    bool isReadOnly() override { return true; }
    // Writes are always refused; setTime is the node's only way to change the time.
    Qx3ErrorCode setFromString(const char*, uint32_t) override { return Qx3Error::accessDenied; }
    Qx3ErrorCode toString(char* buffer, uint32_t size) override
    {
        if (size == 0) {
            return Qx3Error::internalError;
        }
        timespec now{};
        tm local{};
        // Any failing step leaves an empty string, so a reader never gets half-written or stale
        // text.
        if (sys().realtime(&now) != 0 || localtime_r(&now.tv_sec, &local) == nullptr ||
            std::strftime(buffer, size, "%FT%T", &local) == 0) {
            buffer[0] = '\0';
            return Qx3Error::internalError;
        }
        return Qx3Error::success;
    }
};

// Time since the node was made, on the monotonic clock: setting the time does not move it.
class PropertyUptime : public Property {
public:
    explicit PropertyUptime(const Timer& clock)
        : Property("Uptime"), clock_(clock), start_(clock.getSeconds())
    {
        setDescription("The uptime of the core software");
    }
    bool isReadOnly() override { return true; }
    Qx3ErrorCode setFromString(const char*, uint32_t) override { return Qx3Error::accessDenied; }
    Qx3ErrorCode toString(char* buffer, uint32_t size) override
    {
        // Example: 90061 seconds gives 1 day, 25 % 24 = 1 hour, 1501 % 60 = 1 minute and 1 second,
        // so it prints "1 days 01:01:01".
        const uint32_t elapsed = clock_.getSeconds() - start_;
        const int written = std::snprintf(buffer, size, "%u days %02u:%02u:%02u", elapsed / 86400,
                                          elapsed / 3600 % 24, elapsed / 60 % 60, elapsed % 60);
        // snprintf returns the length it needed, so a result of size or more means the text was
        // cut, and that counts as failure.
        return written > 0 && static_cast<uint32_t>(written) < size ? Qx3Error::success
                                                                    : Qx3Error::internalError;
    }

private:
    const Timer& clock_;
    const uint32_t start_;
};

} // namespace

DateTimeNode::DateTimeNode(DeviceFile* rtc, const Timer* monotonic, TimerService& timers, Log* log)
    : Qx3Node("DATETIME"), rtc_(rtc != nullptr ? rtc : new DeviceFile()),
      currentTime_(std::make_shared<PropertyDateTime>()),
      uptime_(std::make_shared<PropertyUptime>(monotonic != nullptr ? *monotonic
                                                                    : *MonotonicTimer::getInstance())),
      setTime_(std::make_shared<ObjectMethod<DateTimeNode>>("setTime", this, &DateTimeNode::callSetTime, 1)),
      timers_(timers), log_(log)
{
    setTime_->setDescription("[<ISO 8601 date-time format>] The new router time");
    addProperty(currentTime_);
    addProperty(uptime_);
    addMethod(setTime_);
    setDescription("Node for handling system time and uptime");
    // Records whether addTimer returned 0, so that the destructor removes only a timer that was
    // actually registered.
    refreshing_ = timers_.addTimer(this, 1000) == 0;
}

DateTimeNode::~DateTimeNode()
{
    if (refreshing_) {
        timers_.removeTimer(this);
    }
    removeMethod(setTime_);
    rtc_->close();
}

Log* DateTimeNode::log()
{
    // The choice is made on every call, so a null log_ always falls back to the core log.
    return log_ != nullptr ? log_ : getCoreLog();
}

void DateTimeNode::onTimer()
{
    currentTime_->notify();
    uptime_->notify();
}

Qx3ErrorCode DateTimeNode::callSetTime(ArgumentList& arguments, char*, uint32_t)
{
    // Only the first argument is used.
    return arguments.count() == 0 ? Qx3Error::illegalParameterCount : setTime(arguments.at(0));
}

Qx3ErrorCode DateTimeNode::setTime(const char* text)
{
    if (text == nullptr) {
        return Qx3Error::invalidValue;
    }
    tm parsed{};
    if (strptime(text, "%Y-%m-%dT%H:%M:%S", &parsed) == nullptr) {
        return Qx3Error::invalidValue;
    }
    ScopedLock lock(rtcLock_);
    // The device is opened before anything is set, so a missing device leaves both clocks
    // untouched.
    if (rtc_->open(rtcPath) != 0) {
        log()->log(3, "RTC", static_cast<uint32_t>(errno), "Failed to open /dev/rtc0");
        return Qx3Error::internalError;
    }
    // The hardware clock keeps the local fields as given.
    rtc_time fields{};
    fields.tm_sec = parsed.tm_sec;
    fields.tm_min = parsed.tm_min;
    fields.tm_hour = parsed.tm_hour;
    fields.tm_mday = parsed.tm_mday;
    fields.tm_mon = parsed.tm_mon;
    fields.tm_year = parsed.tm_year;
    // Let mktime decide whether summer time applies on that day.
    tm local = parsed;
    local.tm_isdst = -1;
    // -1 is also a valid result (one second before the epoch), so errno is cleared first and only
    // -1 with errno set counts as failure.
    errno = 0;
    const time_t seconds = mktime(&local);
    if (seconds == static_cast<time_t>(-1) && errno != 0) {
        return Qx3Error::invalidValue;
    }
    const timeval clock{seconds, 0};
    if (sys().settimeofday(&clock) != 0) {
        log()->log(3, "RTC", static_cast<uint32_t>(errno), "Failed to set time of day");
        return Qx3Error::internalError;
    }
    if (rtc_->ioctl(RTC_SET_TIME, &fields) != 0) {
        // errno is saved before close, which may overwrite it.
        const int error = errno;
        rtc_->close();
        log()->log(3, "RTC", static_cast<uint32_t>(error), "Failed to set RTC");
        return Qx3Error::internalError;
    }
    rtc_->close();
    return Qx3Error::success;
}

#pragma once

#include <linux/rtc.h>
#include <sys/time.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "DeviceModel.hpp"

class SimControl;

// The simulated wall clock: the host's CLOCK_REALTIME plus an offset that settimeofday moves.
// The host's clock is never touched.
class SimClock {
public:
    static int settimeofday(const struct timeval* time);
    static int realtime(struct timespec* now);
    static int64_t offsetSeconds();
};

// /dev/rtc0: keeps the fields last written with RTC_SET_TIME (checked as the kernel checks
// them: EINVAL for a field out of range or a day the month lacks) and answers them to
// RTC_RD_TIME. A refusal fault fails every set with EIO.
class SimRtcModel : public DeviceModel {
public:
    int ioctl(unsigned long request, void* argument) override;
    void setRefusing(bool refuse);
    // "<year>-<month>-<day> <hh>:<mm>:<ss>" of the stored fields, or "unset".
    std::string fieldsText() const;
    static bool isValid(const rtc_time& time);

private:
    mutable std::mutex mutex_;
    rtc_time time_{};
    bool set_ = false;
    bool refusing_ = false;
};

// Registers /dev/rtc0 and the control commands "rtc" and "clock". Empty on success.
std::string installSimClock(SimControl& control);

#pragma once

#include <ctime>
#include <memory>

#include "Lock/Lock.hpp"
#include "TimerService/TimerService.hpp"
#include "nodes/Method.hpp"
#include "nodes/Qx3Node.hpp"

class DeviceFile;
class Log;
class Timer;

// /MANAGEMENT/DATETIME: the local time and the daemon's uptime, both sent to subscribers once a
// second, and setTime, which sets the system clock and the hardware clock /dev/rtc0.
class DateTimeNode : public Qx3Node, public TimerService::CallbackInterface {
public:
    static constexpr const char* rtcPath = "/dev/rtc0";

    // rtc: owned; null makes a closed one. monotonic: the uptime's clock (the process's when
    // null). timers: where the once-a-second refresh runs.
    explicit DateTimeNode(DeviceFile* rtc, const Timer* monotonic = nullptr,
                          TimerService& timers = *TimerService::getInstance(), Log* log = nullptr);
    ~DateTimeNode() override;

    // text: local time "YYYY-MM-DDThh:mm:ss", anything after the seconds ignored. 0; 4 when the
    // text is no such time (also a day the calendar lacks: nothing is changed); 10 when a
    // system call failed (the hardware clock refusing answers 10 after the clock was set).
    Qx3ErrorCode setTime(const char* text);
    void onTimer() override;

private:
    Qx3ErrorCode callSetTime(ArgumentList& arguments, char* result, uint32_t resultSize);
    Log* log();

    Mutex rtcLock_; // one setTime at a time on the device
    std::unique_ptr<DeviceFile> rtc_;
    std::shared_ptr<Property> currentTime_;
    std::shared_ptr<Property> uptime_;
    std::shared_ptr<ObjectMethod<DateTimeNode>> setTime_;
    TimerService& timers_;
    Log* log_;
    bool refreshing_ = false;
};

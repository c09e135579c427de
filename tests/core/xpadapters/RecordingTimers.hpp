/*
 * Replaces the timer service with a list of registrations and no thread, so tests can check the
 * callback and its period and call onTimer() themselves.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "TimerService/TimerService.hpp"

// A timer service whose thread never runs: it only records who is registered, so a test calls
// onTimer itself.
class RecordingTimers : public TimerService {
public:
    // A callback already listed is refused with -1 and keeps its first period; otherwise it is
    // appended and 0 returned.
    int addTimer(CallbackInterface* callback, uint32_t periodMs) override
    {
        for (const Entry& entry : registered) {
            if (entry.callback == callback) {
                return -1;
            }
        }
        registered.push_back({callback, periodMs});
        return 0;
    }
    // Removes every entry for the callback; unknown callbacks leave the list unchanged.
    void removeTimer(CallbackInterface* callback) override
    {
        std::erase_if(registered, [callback](const Entry& entry) { return entry.callback == callback; });
    }
    // True only when the callback is listed with exactly this period.
    bool isRegistered(CallbackInterface* callback, uint32_t periodMs) const
    {
        for (const Entry& entry : registered) {
            if (entry.callback == callback && entry.periodMs == periodMs) {
                return true;
            }
        }
        return false;
    }

    struct Entry {
        CallbackInterface* callback;
        uint32_t periodMs;
    };
    // Public so tests can check that it is empty after standby or destruction.
    std::vector<Entry> registered;
};

#pragma once

#include <cstdint>
#include <vector>

#include "TimerService/TimerService.hpp"

// A timer service whose clock the test moves: tick(ms) advances it and runs every callback due
// by then, in deadline order (registration order among equal deadlines). A callback is first
// due at its registration, as the real service calls it at once; each next deadline is counted
// from the last one, so a long tick runs a callback once per period it covers. The thread is
// never started. Callbacks may add or remove timers, also their own.
class ManualTimerService : public TimerService {
public:
    int addTimer(CallbackInterface* callback, uint32_t periodMs) override;
    void removeTimer(CallbackInterface* callback) override;

    void tick(uint64_t ms);
    uint64_t now() const { return nowMs_; }
    bool isRegistered(const CallbackInterface* callback) const;
    size_t count() const { return entries_.size(); }

private:
    struct Entry {
        CallbackInterface* callback;
        uint32_t periodMs;
        uint64_t deadlineMs;
        uint64_t order;
    };

    std::vector<Entry> entries_;
    uint64_t nowMs_ = 0;
    uint64_t nextOrder_ = 0;
};

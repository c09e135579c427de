/*
 * Keeps a simulated clock and a list of timers, each with its next deadline and a registration
 * number. tick repeatedly picks the earliest due timer, moves the clock to its deadline, advances
 * that deadline and then calls it, so a callback sees now() at its own deadline.
 */
#include "ManualTimerService.hpp"

#include <algorithm>

int ManualTimerService::addTimer(CallbackInterface* callback, uint32_t periodMs)
{
    // A callback can hold only one timer; a second registration returns -1.
    if (isRegistered(callback)) {
        return -1;
    }
    // The first deadline is the current time, so the next tick of any length, even 0, runs it.
    entries_.push_back(Entry{callback, periodMs, nowMs_, nextOrder_++});
    return 0;
}

void ManualTimerService::removeTimer(CallbackInterface* callback)
{
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [callback](const Entry& entry) { return entry.callback == callback; }),
                   entries_.end());
}

bool ManualTimerService::isRegistered(const CallbackInterface* callback) const
{
    return std::any_of(entries_.begin(), entries_.end(),
                       [callback](const Entry& entry) { return entry.callback == callback; });
}

void ManualTimerService::tick(uint64_t ms)
{
    const uint64_t target = nowMs_ + ms;
    for (;;) {
        // The earliest due entry; among equal deadlines the first registered.
        const Entry* due = nullptr;
        for (const Entry& entry : entries_) {
            if (entry.deadlineMs <= target &&
                (due == nullptr || entry.deadlineMs < due->deadlineMs ||
                 (entry.deadlineMs == due->deadlineMs && entry.order < due->order))) {
                due = &entry;
            }
        }
        if (due == nullptr) {
            break;
        }
        // Worked: a timer with period 100 added at 0 is run by tick(250) at 0, 100 and 200; its
        // deadline ends at 300 and the clock at 250.
        nowMs_ = std::max(nowMs_, due->deadlineMs);
        // Copied out because the callback may change entries_, which would leave due dangling.
        CallbackInterface* callback = due->callback;
        const uint64_t order = due->order;
        // Moved on before the call, so a callback that removes or re-adds itself is safe.
        for (Entry& entry : entries_) {
            if (entry.order == order) {
                // Period 0 pushes the deadline out by half the range, so the timer stays
                // registered without falling due again.
                entry.deadlineMs += entry.periodMs == 0 ? UINT64_MAX / 2 : entry.periodMs;
            }
        }
        callback->onTimer();
    }
    nowMs_ = target;
}

#include "TimerService/TimerService.hpp"

#include <algorithm>

#include "Lock/ScopedLock.hpp"

TimerService* TimerService::getInstance()
{
    static TimerService instance;
    return &instance;
}

TimerService::TimerService() : Thread("TimerService")
{
    // Without it a stop waits for the pass under way, as long as the select time-out.
    (void)descriptors_.enableWake();
}

TimerService::~TimerService()
{
    ScopedLock hold(lock_);
    timers_.clear();
    retired_.clear();
}

int TimerService::addTimer(CallbackInterface* callback, uint32_t periodMs)
{
    ScopedLock hold(lock_);
    const auto found = std::find_if(timers_.begin(), timers_.end(),
                                    [callback](const Entry& entry) { return entry.callback == callback; });
    if (found != timers_.end()) {
        return -1;
    }
    std::unique_ptr<TimerFile> timer = createTimerFile();
    if (timer == nullptr) {
        return -1;
    }
    if (descriptors_.add(*timer) != 0) {
        // Beyond the fd_set: select could never wait on it.
        return -1;
    }
    // Armed last: the first expiry is at once, seen at the service thread's next pass.
    // start cannot fail on the descriptor just created.
    timer->start(periodMs, true);
    timers_.push_back(Entry{std::move(timer), callback});
    return 0;
}

std::unique_ptr<TimerFile> TimerService::createTimerFile()
{
    auto timer = std::make_unique<TimerFile>();
    if (timer->create() != 0) {
        return nullptr;
    }
    return timer;
}

void TimerService::removeTimer(CallbackInterface* callback)
{
    ScopedLock hold(lock_);
    const auto found = std::find_if(timers_.begin(), timers_.end(),
                                    [callback](const Entry& entry) { return entry.callback == callback; });
    if (found == timers_.end()) {
        return;
    }
    descriptors_.remove(*found->timer);
    found->timer->stop();
    if (selecting_) {
        retired_.push_back(std::move(found->timer));
    }
    timers_.erase(found); // closes the descriptor unless it was parked
}

void TimerService::onStopRequested()
{
    // The wake descriptor is shared by the snapshot the thread waits on, and never changes.
    descriptors_.wake();
}

void TimerService::run()
{
    while (isRunning()) {
        {
            ScopedLock hold(lock_);
            waiting_ = descriptors_;
            selecting_ = true;
        }
        const int ready = waiting_.select();

        ScopedLock hold(lock_);
        selecting_ = false;
        retired_.clear();
        if (ready < 1) {
            continue;
        }
        for (Entry& entry : timers_) {
            // Entries added during the wait are not in the snapshot; removed ones are gone.
            if (!waiting_.isReady(*entry.timer)) {
                continue;
            }
            // Missed periods are not made up: the count only empties the descriptor. A failed
            // read still calls, since the timer was ready.
            uint64_t expirations = 0;
            entry.timer->readExpirations(&expirations);
            entry.callback->onTimer();
        }
    }
}

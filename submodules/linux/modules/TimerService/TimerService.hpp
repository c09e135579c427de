#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Lock/Lock.hpp"
#include "Thread/Thread.hpp"
#include "TimerService/DescriptorSet.hpp"
#include "TimerService/TimerFile.hpp"

// The process-wide thread "TimerService" that calls registered callbacks at their own
// periods: once right after addTimer, then every period, at most once per pass however
// many periods went by; a stop ends the wait at once. Callbacks run on the service thread with the service
// lock held, one after the other, so a callback must not call addTimer or removeTimer.
class TimerService : public Thread {
public:
    class CallbackInterface {
    public:
        virtual ~CallbackInterface() = default;
        virtual void onTimer() = 0;
    };

    // Created on first use, already during static initialisation; lives until the process
    // exits. The application starts and stops its thread.
    static TimerService* getInstance();

    TimerService();
    // Closes every remaining timer; callbacks are not touched. Stop the thread first.
    ~TimerService() override;

    // 0; -1 when the callback is already registered (its period stays) or no timer
    // descriptor can be made. The callback is not owned.
    virtual int addTimer(CallbackInterface* callback, uint32_t periodMs);
    // Once it returns the callback is never called again. Unknown callbacks are ignored.
    virtual void removeTimer(CallbackInterface* callback);

protected:
    void run() override;
    void onStopRequested() override;
    // The timer of a new entry, created and not yet armed; null when none can be made. Tests
    // hand out timers that they fire themselves.
    virtual std::unique_ptr<TimerFile> createTimerFile();

private:
    static constexpr uint32_t kSelectTimeoutMs = 1000;

    struct Entry {
        std::unique_ptr<TimerFile> timer;
        CallbackInterface* callback;
    };

    Mutex lock_;
    // In registration order. Under lock_.
    std::vector<Entry> timers_;
    // Every entry's timer descriptor. Under lock_.
    DescriptorSet descriptors_{kSelectTimeoutMs};
    // The service thread's snapshot of descriptors_ for one select, taken under lock_ so the
    // wait never sees a change half made; only the service thread touches it.
    DescriptorSet waiting_{kSelectTimeoutMs};
    // Under lock_: true while the thread waits on the snapshot. Timers removed meanwhile are
    // parked in retired_ and closed after the wait, never under a running select.
    bool selecting_ = false;
    std::vector<std::unique_ptr<TimerFile>> retired_;
};

#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "Lock/Lock.hpp"
#include "TimerService/TimerService.hpp"
#include "hardware/health/BuzzLogic.hpp"

class Gpio;
class Log;

// The control unit's buzzer on a GPIO line: plays its queue one 100 ms unit per tick of the
// timer service. The node's methods queue Morse text and patterns; other parts of the daemon
// queue a short confirmation beep after a change they applied.
//
// The queue holds at most maxQueuedUnits (two minutes of sound): a text that does not fit whole
// is refused and nothing of it is queued; a beep that does not fit is dropped (logged once
// until the queue has room again). A disabled buzzer stays silent while its queue runs down.
//
// play runs on the callers' threads, onTimer on the timer thread; both take the mutex for the
// queue. The enabled flag and the line state are single values.
class EzrBuzzer : public TimerService::CallbackInterface {
public:
    static constexpr uint32_t UnitMs = 100;
    static constexpr size_t maxQueuedUnits = 1200;

    // The process-wide buzzer on line (not owned; it outlives the buzzer), registered with the
    // process-wide timer service. Made once by the boot and kept to the end of the process; a
    // second call changes nothing.
    static EzrBuzzer* createInstance(Gpio* line);
    // Null before createInstance.
    static EzrBuzzer* instance();

    // line and timers: not owned, outlive the buzzer. log: the dropped-beep line; null is the
    // core log.
    explicit EzrBuzzer(Gpio* line, TimerService& timers = *TimerService::getInstance(), Log* log = nullptr);
    ~EzrBuzzer() override;
    EzrBuzzer(const EzrBuzzer&) = delete;
    EzrBuzzer& operator=(const EzrBuzzer&) = delete;

    void setEnabled(bool enabled) { enabled_.store(enabled); }
    bool isEnabled() const { return enabled_.load(); }
    // Queues the text's units behind what is queued; false when they do not all fit (nothing
    // queued then).
    bool play(const std::string& text, bool morse);
    // "1100" and "111100": 200 or 400 ms of sound, then 200 ms of silence.
    void playShortBeep() { playInternal("1100"); }
    void playLongBeep() { playInternal("111100"); }
    void onTimer() override;

    size_t queuedUnits();
    bool outputState() const { return output_.load(); }

private:
    bool queue(const std::string& units);
    void playInternal(const char* pattern);

    Gpio* line_;
    TimerService& timers_;
    Log* log_;
    BuzzLogic logic_; // guarded by mutex_
    std::atomic<bool> output_{false};
    std::atomic<bool> enabled_{true};
    bool dropLogged_ = false; // guarded by mutex_
    Mutex mutex_;
};

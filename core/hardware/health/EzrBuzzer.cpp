/*
 * Holds the process-wide buzzer and drives its line. Callers on any thread turn text into units
 * and queue them under the mutex. The timer service calls onTimer once per 100 ms unit, which
 * takes the front unit and writes the line only when the level changes.
 */
#include "hardware/health/EzrBuzzer.hpp"

#include "Gpio/Gpio.hpp"
#include "Lock/ScopedLock.hpp"
#include "Log/Log.hpp"
#include "Log/LogPool.hpp"

namespace {

// Set by createInstance and read by instance; atomic, so other threads see the stored pointer.
std::atomic<EzrBuzzer*> processBuzzer{nullptr};

} // namespace

EzrBuzzer* EzrBuzzer::createInstance(Gpio* line)
{
    if (processBuzzer.load() == nullptr) {
        // Never deleted: callers anywhere in the daemon may still beep at shutdown.
        processBuzzer.store(new EzrBuzzer(line, *TimerService::getInstance()));
    }
    return processBuzzer.load();
}

EzrBuzzer* EzrBuzzer::instance()
{
    return processBuzzer.load();
}

EzrBuzzer::EzrBuzzer(Gpio* line, TimerService& timers, Log* log) : line_(line), timers_(timers), log_(log)
{
    // Registers with the UnitMs period, so each onTimer call takes one unit from the queue.
    timers_.addTimer(this, UnitMs);
}

EzrBuzzer::~EzrBuzzer()
{
    timers_.removeTimer(this);
}

bool EzrBuzzer::queue(const std::string& units)
{
    ScopedLock hold(mutex_);
    // Whole or nothing: with 1190 units queued, 20 more would make 1210, over 1200, so none are
    // queued.
    if (logic_.queued() + units.size() > maxQueuedUnits) {
        return false;
    }
    logic_.append(units);
    // Once a queue succeeds, the next refused beep is logged again.
    dropLogged_ = false;
    return true;
}

bool EzrBuzzer::play(const std::string& text, bool morse)
{
    return queue(morse ? logic_.morseUnits(text) : BuzzLogic::patternUnits(text));
}

void EzrBuzzer::playInternal(const char* pattern)
{
    if (queue(pattern)) {
        return;
    }
    bool first = false;
    {
        ScopedLock hold(mutex_);
        first = !dropLogged_;
        dropLogged_ = true;
    }
    if (first) {
        Log* log = log_ != nullptr ? log_ : getCoreLog();
        log->log(2, "HW", 0, "Buzzer queue full: beeps dropped");
    }
}

size_t EzrBuzzer::queuedUnits()
{
    ScopedLock hold(mutex_);
    return logic_.queued();
}

void EzrBuzzer::onTimer()
{
    bool unit = false;
    {
        ScopedLock hold(mutex_);
        unit = logic_.nextBit();
    }
    if (!enabled_.load()) {
        unit = false;
    }
    // The line is written only on a change of level, so a run of equal units costs no write.
    if (unit != output_.load() && line_ != nullptr) {
        // Only a level that reached the line counts: a failed write is tried again next unit.
        if (!line_->write(unit).failed()) {
            output_.store(unit);
        }
    }
}

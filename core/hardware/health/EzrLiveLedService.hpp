#pragma once

#include <atomic>
#include <cstdint>

#include "TimerService/TimerService.hpp"

class EzrStmpeLiveLed;
class StandbyRequestInterface;

// The live LED: one second dark, one second lit in normal operation; a slow ramp up and down
// in standby; dark while any watched thread has stopped kicking its watchdog. Written to the
// sysfs LED each 100 ms tick; on the i.MX6 control unit also through the STMPE expander.
// Runs only on the timer thread.
class EzrLiveLedService : public TimerService::CallbackInterface {
public:
    static constexpr uint32_t PeriodMs = 100;
    static constexpr const char* ledFile = "/sys/class/leds/live/brightness";
    static constexpr const char* v12LedFile = "/sys/class/leds/live-v12/brightness";

    // timers: not owned, outlives the service. Registers at once: the service holds no state
    // that the first tick could find unbuilt.
    explicit EzrLiveLedService(TimerService& timers = *TimerService::getInstance());
    ~EzrLiveLedService() override;
    EzrLiveLedService(const EzrLiveLedService&) = delete;
    EzrLiveLedService& operator=(const EzrLiveLedService&) = delete;

    void setV12Led(bool on) { v12Led_.store(on); }
    // Not owned; null means never in standby.
    void setStandbyNode(StandbyRequestInterface* node) { standby_.store(node); }
    // The expander driver for the V12 path; null is the process's own (made on first use).
    void setExpander(EzrStmpeLiveLed* expander) { expander_.store(expander); }
    void onTimer() override;

    // The level of a step (0-19) of the blink.
    static int levelOf(uint32_t step, bool standby);

protected:
    virtual bool isAnyThreadTimedOut();

private:
    TimerService& timers_;
    uint32_t step_ = 0;
    std::atomic<StandbyRequestInterface*> standby_{nullptr};
    std::atomic<bool> v12Led_{false};
    std::atomic<EzrStmpeLiveLed*> expander_{nullptr};
};

/*
 * Each 100 ms tick advances a 20-step cycle, takes the step's level for the standby state, forces
 * it to 0 when a thread has timed out, and writes it to the LED file or switches the expander LED,
 * then to the V12 LED file.
 */
#include "hardware/health/EzrLiveLedService.hpp"

#include <cstdio>

#include "Thread/ThreadRegistry.hpp"
#include "hardware/health/EzrStmpeLiveLed.hpp"
#include "hardware/health/StandbyRequestInterface.hpp"
#include "hardware/health/SysfsNumber.hpp"

EzrLiveLedService::EzrLiveLedService(TimerService& timers) : timers_(timers)
{
    timers_.addTimer(this, PeriodMs);
}

EzrLiveLedService::~EzrLiveLedService()
{
    timers_.removeTimer(this);
}

bool EzrLiveLedService::isAnyThreadTimedOut()
{
    return ThreadRegistry::getInstance()->isAnyThreadTimedOut();
}

int EzrLiveLedService::levelOf(uint32_t step, bool standby)
{
    if (standby) {
        // In standby the level ramps 0 to 100 over steps 0 to 10 and back down to 10 by step 19;
        // e.g. step 15 gives 50.
        return step <= 10 ? static_cast<int>(10 * step) : static_cast<int>(200 - 10 * step);
    }
    return step < 10 ? 0 : 100;
}

void EzrLiveLedService::onTimer()
{
    step_ = (step_ + 1) % 20;
    StandbyRequestInterface* node = standby_.load();
    const bool standby = node != nullptr && node->isStandbyRequested();
    int level = levelOf(step_, standby);
    if (isAnyThreadTimedOut()) {
        level = 0;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%d", level);
    if (!v12Led_.load()) {
        (void)sysfsNumber::writeText(ledFile, text);
    } else {
        EzrStmpeLiveLed* expander = expander_.load();
        EzrStmpeLiveLed& led = expander != nullptr ? *expander : EzrStmpeLiveLed::instance();
        // The expander LED is only on or off, so in standby it is lit at steps 9 to 11 (levels 90,
        // 100, 90).
        if (level >= 90) {
            led.liveLedOn();
        } else {
            led.liveLedOff();
        }
    }
    (void)sysfsNumber::writeText(v12LedFile, text);
}

#include "crosspoint/adapters/EzrCrosspoint.hpp"

EzrCrosspoint::EzrCrosspoint(TimerService& timers) : timers_(timers)
{
}

EzrCrosspoint::~EzrCrosspoint()
{
    stopPolling();
}

void EzrCrosspoint::startPolling()
{
    // -1 only when already registered (its period stays) or out of timer descriptors; neither
    // leaves anything for us to undo.
    (void)timers_.addTimer(this, PollPeriodMs);
}

void EzrCrosspoint::stopPolling()
{
    timers_.removeTimer(this);
}

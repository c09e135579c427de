#include "crosspoint/adapters/EzrCrosspoint.hpp"

#include "Lock/ScopedLock.hpp"
#include "crosspoint/PhysicalCrosspoint.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"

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

void EzrCrosspoint::rewriteSwitchConfiguration(const std::function<void()>& rewrite)
{
    ScopedLock engine(PhysicalCrosspointManager::crosspointLock);
    PhysicalCrosspoint* video = PhysicalCrosspointManager::instance().getPhysicalCrosspoint(LayerType_video);
    if (video == nullptr) {
        rewrite();
        return;
    }
    ScopedLock layer(video->getMutex());
    rewrite();
}

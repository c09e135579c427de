/*
 * Takes crosspoint mutexes so that a thread about to wait first has its watchdog granted the
 * longest switch delay of any high-speed layer.
 */
#include "crosspoint/ScopedCrosspointLock.hpp"

#include "Thread/Thread.hpp"
#include "crosspoint/HighSpeedLayer.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"

uint32_t switchDelayInForceMs()
{
    uint32_t longest = 0;
    const PhysicalCrosspointManager& manager = PhysicalCrosspointManager::instance();
    for (uint32_t type = 0; type < static_cast<uint32_t>(LayerType_none); ++type) {
        // Layers that are not high-speed, or absent, give null and are skipped.
        const auto* layer =
            dynamic_cast<const HighSpeedLayer*>(manager.getLayer(static_cast<LayerType>(type)));
        if (layer != nullptr) {
            const uint32_t delay = layer->getSwitchDelayMs();
            longest = delay > longest ? delay : longest;
        }
    }
    return longest;
}

void lockCrosspoint(RecursiveMutex& mutex)
{
    // A zero answer from tryLock returns without a grant; only threads that must wait get one.
    if (mutex.tryLock() == 0) {
        return;
    }
    Thread::grantCurrentThread(switchDelayInForceMs());
    (void)mutex.lock();
}

ScopedCrosspointLock::ScopedCrosspointLock(RecursiveMutex& mutex) : mutex_(mutex)
{
    lockCrosspoint(mutex_);
}

ScopedCrosspointLock::~ScopedCrosspointLock()
{
    (void)mutex_.unlock();
}

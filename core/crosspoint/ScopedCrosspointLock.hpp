#pragma once

#include <cstdint>

#include "Lock/Lock.hpp"

// Holds a crosspoint lock (the engine's or a layer's) for a scope. A thread that finds it
// taken may wait out a whole switch with its delay: its watchdog is granted that delay
// before it blocks, and its next kick ends the grant.
class ScopedCrosspointLock {
public:
    explicit ScopedCrosspointLock(RecursiveMutex& mutex);
    ~ScopedCrosspointLock();
    ScopedCrosspointLock(const ScopedCrosspointLock&) = delete;
    ScopedCrosspointLock& operator=(const ScopedCrosspointLock&) = delete;

private:
    RecursiveMutex& mutex_;
};

// Takes the lock as ScopedCrosspointLock does, for holds that do not follow a scope.
void lockCrosspoint(RecursiveMutex& mutex);

// The longest switch delay in force on the switching layers, in ms (0 before a room set one).
uint32_t switchDelayInForceMs();

#pragma once

// Whether the device was asked to stand by (the POWER node answers it). Read from the timer
// thread without a lock: one byte.
class StandbyRequestInterface {
public:
    virtual ~StandbyRequestInterface() = default;
    virtual bool isStandbyRequested() = 0;
};

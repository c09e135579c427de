#pragma once

// The room's switch delay (XpSwitchDelayMs), asked once per video update.
class XpSwitchWaitTimeGetter {
public:
    virtual ~XpSwitchWaitTimeGetter() = default;
    virtual int getSwitchWaitTimeMs() = 0;
};

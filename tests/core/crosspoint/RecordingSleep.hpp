#pragma once

#include <atomic>
#include <string>

#include "CallJournal.hpp"
#include "crosspoint/XpSwitchWaitTimeGetter.hpp"

// The room's switch delay, settable.
class FixedSwitchDelay : public XpSwitchWaitTimeGetter {
public:
    int getSwitchWaitTimeMs() override { return milliseconds.load(); }
    std::atomic<int> milliseconds{210};
};

// Stands in for the wait: journals "sleep 210000" (microseconds) instead of sleeping.
inline auto recordingSleep(CallJournal& journal)
{
    return [&journal](uint32_t microseconds) { journal.add("sleep " + std::to_string(microseconds)); };
}

/*
 * Prints a status flag, and up to two extra flags, as one value text. It names itself from its
 * place among the status measurements of its chain, and reports whether the state moved since it
 * was last asked. Every flag is read through an atomic load.
 */
#include "hardware/health/StatusMeasurement.hpp"

#include <cstdio>

namespace {

const char* text(bool value)
{
    return value ? "true" : "false";
}

} // namespace

StatusMeasurement::StatusMeasurement(const std::atomic<bool>* state, const char* name,
                                     const std::atomic<bool>* firstExtra,
                                     const std::atomic<bool>* secondExtra, uint8_t extraPresence)
    : Measurement(MeasurementStatus), state_(state), name_(name != nullptr ? name : ""),
      firstExtra_(firstExtra), secondExtra_(secondExtra), extraPresence_(extraPresence)
{
}

bool StatusMeasurement::state() const
{
    return state_ != nullptr ? state_->load() : fallback_.load();
}

size_t StatusMeasurement::printValue(char* out, size_t size)
{
    if (out == nullptr || size == 0) {
        return 0;
    }
    // An extra flag counts only when its presence bit is set and its pointer is non-null. With
    // presence 0x01, both pointers set and all flags false, the text is "false [false][]".
    const bool first = (extraPresence_ & FirstExtraPresent) != 0 && firstExtra_ != nullptr;
    const bool second = (extraPresence_ & SecondExtraPresent) != 0 && secondExtra_ != nullptr;
    std::snprintf(out, size, "%s [%s][%s]", text(state()), first ? text(firstExtra_->load()) : "",
                  second ? text(secondExtra_->load()) : "");
    return 0;
}

size_t StatusMeasurement::printName(char* out, size_t size)
{
    if (out == nullptr || size == 0) {
        return 0;
    }
    const int n = std::snprintf(out, size, "Status%d_%s", indexOfKind(), name_.c_str());
    if (n < 0) {
        out[0] = '\0';
        return 0;
    }
    // On a cut, snprintf returns the full length. For the first status in a chain named "Fan" with
    // size 8, it returns 11 but writes "Status0", so 7 is returned.
    return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}

bool StatusMeasurement::hasChanged()
{
    const bool now = state();
    // lastReported_ starts false, so the first call reports a change only when the state is true.
    return lastReported_.exchange(now) != now;
}

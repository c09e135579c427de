#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "hardware/health/Measurement.hpp"

// A yes/no state shown as a measurement: the bool the owner keeps (or, without one, a stored
// fallback), with up to two extra flags printed beside it. Named "Status<n>_<name>".
//
// The owner writes its flags whole on its own thread; the printers read them on any thread.
class StatusMeasurement : public Measurement {
public:
    // Which extra flags are present.
    static constexpr uint8_t FirstExtraPresent = 0x01;
    static constexpr uint8_t SecondExtraPresent = 0x02;

    // state: not owned, may be null (the fallback then counts). The extra flags are not owned
    // either; each is read only when its presence bit is set in extraPresence.
    StatusMeasurement(const std::atomic<bool>* state, const char* name,
                      const std::atomic<bool>* firstExtra = nullptr,
                      const std::atomic<bool>* secondExtra = nullptr, uint8_t extraPresence = 0);

    // "true" or "false", a blank, then "[<first extra>][<second extra>]" with an absent flag
    // left empty. Returns 0 whatever it wrote.
    size_t printValue(char* out, size_t size) override;
    size_t printName(char* out, size_t size) override;
    // Whether the state differs from the one last reported; records it as reported.
    bool hasChanged() override;

    bool state() const;
    // The state counted while no flag is given.
    void setFallback(bool value) { fallback_.store(value); }

private:
    const std::atomic<bool>* state_;
    std::atomic<bool> fallback_{false};
    std::string name_;
    const std::atomic<bool>* firstExtra_;
    const std::atomic<bool>* secondExtra_;
    uint8_t extraPresence_;
    std::atomic<bool> lastReported_{false};
};

#pragma once

#include <cstdint>

// Where a measurement reads its sensor: one reading per channel. A reading that could not be
// taken is NaN ("unknown"), never a made-up number.
class AnalogMeasurementAccessInterface {
public:
    virtual ~AnalogMeasurementAccessInterface() = default;
    virtual float readValue(uint32_t channel) = 0;
    virtual uint32_t getChannelCount() = 0;
    // The source tag of the measurements' log lines.
    virtual const char* getSourceName() { return "HEALTH"; }
};

#pragma once

#include <cstdint>

#include "nodes/PropertyText.hpp"

class Measurement;

// A read-only text property showing one measurement (not owned), named after it. Its text is
// the measurement's value text, written into the caller's buffer at each read.
class PropertyMeasurement : public PropertyText {
public:
    static constexpr int32_t capacity = 100;

    explicit PropertyMeasurement(Measurement* measurement);

    // 7: the value comes from the sensor.
    Qx3ErrorCode setFromString(const char* text, uint32_t length) override;
    Qx3ErrorCode setValue(const char* text) override;
    Qx3ErrorCode toString(char* buffer, uint32_t size) override;
    Qx3ErrorCode getValue(char* buffer, uint32_t size) override;

private:
    Measurement* measurement_;
};

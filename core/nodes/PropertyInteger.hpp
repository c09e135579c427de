#pragma once

#include <cstdint>

#include "nodes/Property.hpp"

// A signed 32-bit number, as "%d" text (or "0x%08X" with the hexadecimal flag). Text after
// the number is ignored ("12abc" is 12); text without a number, or a number outside 32 bits,
// is refused with 4.
class PropertyInteger : public Property {
public:
    PropertyInteger(const char* name, int32_t initial) : Property(name), value_(initial) {}

    void setHexadecimal(bool hexadecimal) { hexadecimal_ = hexadecimal; }

    Qx3ErrorCode setFromString(const char* text, uint32_t length) override;
    Qx3ErrorCode toString(char* buffer, uint32_t size) override;

    virtual Qx3ErrorCode getValue(int32_t& value);
    // Notifies only when the value changes.
    virtual Qx3ErrorCode setValue(int32_t value);

    int32_t value();

private:
    int32_t value_; // guarded by lock_
    bool hexadecimal_ = false;
};

// An integer within [minimum, maximum], both inclusive; starts at the minimum.
class PropertyLimitedInteger : public PropertyInteger {
public:
    PropertyLimitedInteger(const char* name, int32_t minimum, int32_t maximum)
        : PropertyInteger(name, minimum), minimum_(minimum), maximum_(maximum)
    {
    }

    Qx3ErrorCode getValue(int32_t& value) override;
    // 4 and no change outside the range.
    Qx3ErrorCode setValue(int32_t value) override;

    int32_t getMinimum() const { return minimum_; }
    int32_t getMaximum() const { return maximum_; }

private:
    int32_t minimum_;
    int32_t maximum_;
};

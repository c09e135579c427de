#pragma once

#include "nodes/Property.hpp"

// A 32-bit float, read as "%f" text and printed with two decimals ("%.2f").
class PropertyFloat : public Property {
public:
    explicit PropertyFloat(const char* name) : Property(name) {}

    Qx3ErrorCode setFromString(const char* text, uint32_t length) override;
    Qx3ErrorCode toString(char* buffer, uint32_t size) override;

    virtual Qx3ErrorCode getValue(float& value);
    // Notifies when the new value compares unequal, so NaN always notifies.
    virtual Qx3ErrorCode setValue(float value);

    float value();

private:
    float value_ = 0.0f; // guarded by lock_
};

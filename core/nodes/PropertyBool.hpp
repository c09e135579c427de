#pragma once

#include "nodes/Property.hpp"

// true/false. Text "true", "false", "1" and "0" in any case; printed "true" or "false".
class PropertyBool : public Property {
public:
    explicit PropertyBool(const char* name) : Property(name) {}

    // 0 and value set, or 4 for any other text.
    static Qx3ErrorCode parse(const char* text, bool& value);

    Qx3ErrorCode setFromString(const char* text, uint32_t length) override;
    // 10 when the word does not fit the buffer.
    Qx3ErrorCode toString(char* buffer, uint32_t size) override;

    virtual Qx3ErrorCode getValue(bool& value);
    // Notifies only when the value changes.
    virtual Qx3ErrorCode setValue(bool value);

    bool value();

private:
    bool value_ = false; // guarded by lock_
};

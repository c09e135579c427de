#pragma once

#include <string>

#include "nodes/Property.hpp"

// Unbounded text. Neither a SET nor setValue notifies.
class PropertyString : public Property {
public:
    // initial may be null (empty).
    PropertyString(const char* name, const char* initial);

    // Takes the text up to its first NUL or its first length characters, whichever ends first.
    Qx3ErrorCode setFromString(const char* text, uint32_t length) override;
    // The value cut to size - 1 characters.
    Qx3ErrorCode toString(char* buffer, uint32_t size) override;

    Qx3ErrorCode getValue(std::string& value);
    Qx3ErrorCode setValue(const std::string& value);
    // The stored string itself, unguarded: for the owner's thread only.
    const std::string& value() const { return value_; }

private:
    std::string value_; // guarded by lock_
};

// A password or key: its text form is one '*' per character, so the value never leaves the
// device through listings, answers, notifications or logs. Code reads it with getValue.
class PropertySecretText : public PropertyString {
public:
    PropertySecretText(const char* name, const char* initial) : PropertyString(name, initial) {}

    Qx3ErrorCode toString(char* buffer, uint32_t size) override;
};

#pragma once

#include <atomic>
#include <string>

#include "nodes/Property.hpp"
#include "nodes/PropertyFormattedText.hpp"

// Counts the change reports of the property it listens to.
class CountingListener : public Property {
public:
    CountingListener() : Property("listener") {}

    void notify() override { ++count; }
    Qx3ErrorCode setFromString(const char*, uint32_t) override { return Qx3Error::success; }
    Qx3ErrorCode toString(char* buffer, uint32_t size) override
    {
        copyBounded(buffer, size, "");
        return Qx3Error::success;
    }

    std::atomic<int> count{0};
};

// A room-name style text: letters, digits and blanks only.
class NameText : public PropertyFormattedText {
public:
    explicit NameText(const char* name) : PropertyFormattedText(name, "%s") {}
    bool validate(const char* text, uint32_t) override { return matchesRegex(text, "^[A-Za-z0-9 ]*$"); }
};

// The property's text form through a protocol-sized buffer.
inline std::string textOf(Property& property)
{
    char buffer[Property::textBufferSize] = {};
    property.toString(buffer, sizeof buffer);
    return buffer;
}

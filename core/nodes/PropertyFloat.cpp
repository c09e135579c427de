/*
 * Converts a float property to and from text and keeps its value under lock_. setFromString parses
 * with strtof and passes the number to setValue, which notifies only on change. toString prints
 * two decimals, so reading back a printed value can lose precision; for example, 0.125 prints as
 * 0.12 or 0.13 depending on rounding.
 */
#include "nodes/PropertyFloat.hpp"

#include <cstdio>
#include <cstdlib>

#include "Lock/ScopedLock.hpp"

Qx3ErrorCode PropertyFloat::setFromString(const char* text, uint32_t)
{
    if (text == nullptr) {
        return Qx3Error::invalidValue;
    }
    // strtof accepts what "%f" accepts: white space, sign, exponent, inf and nan.
    char* end = nullptr;
    const float parsed = std::strtof(text, &end);
    // Only text with no number at the start is refused. Characters after the number are ignored,
    // so "1.5V" sets 1.5.
    if (end == text) {
        return Qx3Error::invalidValue;
    }
    return setValue(parsed);
}

Qx3ErrorCode PropertyFloat::toString(char* buffer, uint32_t size)
{
    if (buffer == nullptr || size == 0) {
        return Qx3Error::internalError;
    }
    float current = 0.0f;
    const Qx3ErrorCode result = getValue(current);
    // snprintf cuts the text to size - 1 characters. The getter's result is returned either way.
    std::snprintf(buffer, size, "%.2f", static_cast<double>(current));
    return result;
}

Qx3ErrorCode PropertyFloat::getValue(float& value)
{
    ScopedLock guard(lock_);
    value = value_;
    return Qx3Error::success;
}

Qx3ErrorCode PropertyFloat::setValue(float value)
{
    ScopedLock guard(lock_);
    if (value != value_) {
        value_ = value;
        notify();
    }
    return Qx3Error::success;
}

float PropertyFloat::value()
{
    float current = 0.0f;
    getValue(current);
    return current;
}

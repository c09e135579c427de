/*
 * Parses and prints an integer property, in decimal or, when hexadecimal_ is set, as "0x" followed
 * by eight upper-case hexadecimal digits. setFromString picks the parser and passes the number to
 * setValue, which notifies under lock_ only on change. PropertyLimitedInteger refuses values
 * outside its bounds before they reach that store.
 */
#include "nodes/PropertyInteger.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Lock/ScopedLock.hpp"

namespace {

// "%d": leading white space and a sign, digits up to the first other character.
bool parseDecimal(const char* text, int32_t& value)
{
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(text, &end, 10);
    // ERANGE and the int32 bounds both refuse numbers out of range: "2147483648" fails while
    // "-2147483648" passes. Text after the digits is ignored.
    if (end == text || errno == ERANGE || number < INT32_MIN || number > INT32_MAX) {
        return false;
    }
    value = static_cast<int32_t>(number);
    return true;
}

// "0x%08X": the prefix exactly, then up to eight hexadecimal digits.
bool parseHexadecimal(const char* text, int32_t& value)
{
    // The prefix must be a lower-case "0x", so "0X10" is refused.
    if (text[0] != '0' || text[1] != 'x') {
        return false;
    }
    uint32_t number = 0;
    int digits = 0;
    // At most eight digits are read and any further ones are ignored, so "0x123456789" gives
    // 0x12345678.
    for (const char* p = text + 2; digits < 8; ++p, ++digits) {
        const char c = *p;
        uint32_t nibble = 0;
        if (c >= '0' && c <= '9') {
            nibble = static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            nibble = static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            nibble = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            break;
        }
        number = (number << 4) | nibble;
    }
    if (digits == 0) {
        return false;
    }
    // Values from 0x80000000 upward wrap to negative numbers, so "0xFFFFFFFF" stores -1.
    value = static_cast<int32_t>(number);
    return true;
}

} // namespace

Qx3ErrorCode PropertyInteger::setFromString(const char* text, uint32_t)
{
    if (text == nullptr) {
        return Qx3Error::invalidValue;
    }
    int32_t parsed = 0;
    const bool ok = hexadecimal_ ? parseHexadecimal(text, parsed) : parseDecimal(text, parsed);
    if (!ok) {
        return Qx3Error::invalidValue;
    }
    return setValue(parsed);
}

Qx3ErrorCode PropertyInteger::toString(char* buffer, uint32_t size)
{
    if (buffer == nullptr || size == 0) {
        return Qx3Error::internalError;
    }
    int32_t current = 0;
    const Qx3ErrorCode result = getValue(current);
    if (hexadecimal_) {
        // The cast prints a negative value as its two's-complement bits, so -1 prints as
        // "0xFFFFFFFF" and parses back to -1.
        std::snprintf(buffer, size, "0x%08X", static_cast<uint32_t>(current));
    } else {
        std::snprintf(buffer, size, "%d", current);
    }
    return result;
}

Qx3ErrorCode PropertyInteger::getValue(int32_t& value)
{
    ScopedLock guard(lock_);
    value = value_;
    return Qx3Error::success;
}

Qx3ErrorCode PropertyInteger::setValue(int32_t value)
{
    ScopedLock guard(lock_);
    if (value != value_) {
        value_ = value;
        notify();
    }
    return Qx3Error::success;
}

int32_t PropertyInteger::value()
{
    int32_t current = 0;
    getValue(current);
    return current;
}

Qx3ErrorCode PropertyLimitedInteger::getValue(int32_t& value)
{
    return PropertyInteger::getValue(value);
}

Qx3ErrorCode PropertyLimitedInteger::setValue(int32_t value)
{
    // The bounds are inclusive. A refused value keeps the old one and sends no notification.
    if (value < minimum_ || value > maximum_) {
        return Qx3Error::invalidValue;
    }
    return PropertyInteger::setValue(value);
}

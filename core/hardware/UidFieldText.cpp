#include "hardware/UidFieldText.hpp"

#include "String/TextRoutines.hpp"

namespace UidFieldText {

namespace {

bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Beyond every limit used here; a longer number stops growing so that it cannot wrap.
constexpr long numberCeiling = 0x1000000;

// A number as scanf's %d starts it (blanks, a sign, decimal digits); the cursor moves past it.
// False without digits. The value is kept whole (no wrap into a byte): the caller tests the
// range.
bool scanDecimal(const char*& cursor, long& value)
{
    const char* c = cursor;
    while (isBlank(*c)) {
        ++c;
    }
    const bool negative = *c == '-';
    if (*c == '-' || *c == '+') {
        ++c;
    }
    if (*c < '0' || *c > '9') {
        return false;
    }
    long number = 0;
    for (; *c >= '0' && *c <= '9'; ++c) {
        number = number < numberCeiling ? number * 10 + (*c - '0') : number;
    }
    value = negative ? -number : number;
    cursor = c;
    return true;
}

// A number as scanf's %x starts it (blanks, an optional 0x, hex digits); no sign: a byte of a
// MAC address is never negative.
bool scanHex(const char*& cursor, long& value)
{
    const char* c = cursor;
    while (isBlank(*c)) {
        ++c;
    }
    if (c[0] == '0' && (c[1] == 'x' || c[1] == 'X') && hexDigitValue(c[2]) >= 0) {
        c += 2;
    }
    if (hexDigitValue(*c) < 0) {
        return false;
    }
    long number = 0;
    for (; hexDigitValue(*c) >= 0; ++c) {
        number = number < numberCeiling ? number * 16 + hexDigitValue(*c) : number;
    }
    value = number;
    cursor = c;
    return true;
}

} // namespace

bool isFieldCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == ' ' || c == '.' || c == ':' || c == ',' || c == ';';
}

bool scanNumbers(const char* text, char separator, bool hex, long max, uint8_t* out, int count)
{
    const char* cursor = text;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && *cursor++ != separator) {
            return false;
        }
        long value = 0;
        if (!(hex ? scanHex(cursor, value) : scanDecimal(cursor, value)) || value < 0 || value > max) {
            return false;
        }
        out[i] = static_cast<uint8_t>(value);
    }
    return true;
}

bool parseUsbId(const char* text, uint16_t& id)
{
    if (text[0] != '0' || (text[1] != 'x' && text[1] != 'X') || text[2] == '\0') {
        return false;
    }
    long value = 0;
    for (const char* c = text + 2; *c != '\0'; ++c) {
        const int digit = hexDigitValue(*c);
        if (digit < 0) {
            return false;
        }
        value = value * 16 + digit;
        if (value > 0xFFFF) {
            return false;
        }
    }
    id = static_cast<uint16_t>(value);
    return true;
}

} // namespace UidFieldText

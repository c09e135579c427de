/*
 * Parses a signed decimal into 32 bits and saturates any value that does not fit.
 */
#include "protocols/dispatch/DecimalNumber.hpp"

#include <cctype>
#include <limits>

bool readDecimal(const char*& text, int32_t& value)
{
    const char* at = text;
    while (isspace(static_cast<unsigned char>(*at))) {
        ++at;
    }
    const bool negative = *at == '-';
    if (*at == '-' || *at == '+') {
        ++at;
    }
    // A lone sign fails here, and text is untouched because only the local cursor moved.
    if (!isdigit(static_cast<unsigned char>(*at))) {
        return false;
    }
    // One past INT32_MAX is INT32_MIN's magnitude; the value stops growing beyond it.
    constexpr int64_t ceiling = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t magnitude = 0;
    for (; isdigit(static_cast<unsigned char>(*at)); ++at) {
        // Digits past the ceiling are still consumed but no longer grow the value, so int64 cannot
        // overflow. Example: "3000000000" reads as INT32_MAX, and "-2147483648" reaches the
        // ceiling exactly and reads as INT32_MIN.
        if (magnitude <= ceiling) {
            magnitude = magnitude * 10 + (*at - '0');
        }
    }
    if (negative) {
        value = magnitude >= ceiling ? std::numeric_limits<int32_t>::min() : static_cast<int32_t>(-magnitude);
    } else {
        value = magnitude >= ceiling ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(magnitude);
    }
    text = at;
    return true;
}

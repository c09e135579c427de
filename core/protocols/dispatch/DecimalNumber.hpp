#pragma once

#include <cstdint>

// Reads a decimal number at text the way a "%d" conversion does (leading white space, an
// optional sign, at least one digit), but a number that does not fit 32 bits is never cut to
// one that does: it reads as INT32_MAX (INT32_MIN when negative), which no port has. On
// success text is moved behind the last digit; false (text unchanged) when no digit follows.
bool readDecimal(const char*& text, int32_t& value);

#pragma once

#include <cstddef>
#include <cstdint>

// Numbers in sysfs attribute files ("45000\n"). A file holds at most maxBytes; one that holds
// more is not an attribute we know.
namespace sysfsNumber {

constexpr size_t maxBytes = 16;

// Blanks, decimal digits without a sign (at most 32 bits), blanks; false for anything else,
// including no digit at all. out is written only on success.
bool parseUnsigned(const char* bytes, size_t length, uint32_t& out);

// Reads the file (path under the root) and parses it; false when it cannot be opened or read,
// holds more than maxBytes or no number.
bool readUnsigned(const char* path, uint32_t& out);

// Replaces the file's text with text ("%d" of a level): opened for reading and writing,
// created when missing, then cut to the text, as a regular file standing in for the attribute
// would otherwise keep the tail of a longer old value. False on any failure.
bool writeText(const char* path, const char* text);

} // namespace sysfsNumber

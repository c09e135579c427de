/*
 * Checks that bytes are well-formed UTF-8, or repairs them by replacing each byte that starts no
 * well-formed sequence with U+FFFD, resuming at the next byte.
 */
#include "protocols/tcp/Utf8Text.hpp"

#include <cstdint>

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD

// The length of the well-formed sequence at bytes[0], or 0 when there is none.
size_t sequenceLength(const unsigned char* bytes, size_t available)
{
    const unsigned char lead = bytes[0];
    if (lead < 0x80) {
        return 1;
    }
    size_t length = 0;
    // The range the second byte must lie in rules out overlong forms, surrogates and values
    // above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 are left out because they could only start overlong two-byte forms; F5 and above
    // start nothing.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // Worked bounds: E0 needs A0..BF next, so the overlong E0 80 80 fails; ED stops at 9F,
        // excluding the surrogates from U+D800; F0 needs at least 90, and F4 stops at 8F, so F4 90
        // 80 80 (above U+10FFFF) fails.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input is not well-formed.
    if (available < length || bytes[1] < low || bytes[1] > high) {
        return 0;
    }
    for (size_t i = 2; i < length; ++i) {
        if (bytes[i] < 0x80 || bytes[i] > 0xBF) {
            return 0;
        }
    }
    return length;
}

} // namespace

bool isWellFormedUtf8(const char* bytes, size_t length)
{
    const auto* at = reinterpret_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < length;) {
        const size_t step = sequenceLength(at + i, length - i);
        if (step == 0) {
            return false;
        }
        i += step;
    }
    return true;
}

std::string toWellFormedUtf8(const char* bytes, size_t length)
{
    const auto* at = reinterpret_cast<const unsigned char*>(bytes);
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length;) {
        const size_t step = sequenceLength(at + i, length - i);
        if (step == 0) {
            // Only one byte is replaced per failure, so the truncated tail E2 82 becomes two
            // U+FFFD: E2 fails for want of bytes, then 82 is no lead byte.
            out += kReplacement;
            ++i;
        } else {
            out.append(bytes + i, step);
            i += step;
        }
    }
    return out;
}

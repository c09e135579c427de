/*
 * Encodes and decodes standard padded base64 with one 64-character alphabet and a 256-entry
 * reverse table built at compile time. Both coders check the output size first, so a refusal
 * writes nothing. Encoding packs three bytes into a 24-bit group and emits four 6-bit indices.
 * Decoding reverses this four characters at a time.
 */
#include "String/Base64.hpp"

#include <array>

namespace {
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t invalid = -1;

// Every byte starts as invalid, and only the 64 alphabet characters get their index, so '=' and
// any other byte decode as invalid.
constexpr std::array<int8_t, 256> makeDecodeTable()
{
    std::array<int8_t, 256> table{};
    for (auto& entry : table) {
        entry = invalid;
    }
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
    }
    return table;
}
constexpr std::array<int8_t, 256> decodeTable = makeDecodeTable();

int8_t sextet(char c)
{
    return decodeTable[static_cast<unsigned char>(c)];
}
} // namespace

size_t base64EncodedSize(size_t length)
{
    // Rounds 4/3 of the input up to a multiple of 4 and adds the NUL; for example, 5 bytes give
    // 5*4/3 = 6, then 6+3 = 9, masked to 8, plus 1 = 9.
    return ((length * 4 / 3 + 3) & ~static_cast<size_t>(3)) + 1;
}

size_t base64DecodedSize(size_t length)
{
    // The maximum for an unpadded text, for example 8 characters give 6 bytes; each '=' shortens
    // the real result by one.
    return length / 4 * 3;
}

ssize_t base64Encode(const uint8_t* input, size_t length, char* output, size_t outputSize)
{
    if (outputSize < base64EncodedSize(length)) {
        return -1;
    }
    char* out = output;
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const uint32_t group = input[i] << 16 | input[i + 1] << 8 | input[i + 2];
        *out++ = alphabet[group >> 18 & 0x3F];
        *out++ = alphabet[group >> 12 & 0x3F];
        *out++ = alphabet[group >> 6 & 0x3F];
        *out++ = alphabet[group & 0x3F];
    }
    // Encodes a tail of 1 or 2 bytes in a zero-filled group; for example, the single byte 0x4D
    // gives indices 19 and 16, so "TQ==".
    const size_t rest = length - i;
    if (rest > 0) {
        const uint32_t group = input[i] << 16 | (rest == 2 ? input[i + 1] << 8 : 0);
        *out++ = alphabet[group >> 18 & 0x3F];
        *out++ = alphabet[group >> 12 & 0x3F];
        *out++ = rest == 2 ? alphabet[group >> 6 & 0x3F] : '=';
        *out++ = '=';
    }
    *out = '\0';
    return out - output;
}

ssize_t base64Decode(const char* input, size_t length, uint8_t* output, size_t outputSize)
{
    if (length % 4 != 0 || outputSize < base64DecodedSize(length)) {
        return -1;
    }
    uint8_t* out = output;
    for (size_t i = 0; i < length; i += 4) {
        const int8_t first = sextet(input[i]);
        const int8_t second = sextet(input[i + 1]);
        if (first == invalid || second == invalid) {
            return -1;
        }
        // Only the last one or two positions may hold '='. An '=' in the first two positions, or
        // in the third with no '=' after it, reaches sextet and fails as invalid.
        const bool twoPads = input[i + 2] == '=' && input[i + 3] == '=';
        const bool onePad = !twoPads && input[i + 3] == '=';
        const int8_t third = twoPads ? 0 : sextet(input[i + 2]);
        const int8_t fourth = (twoPads || onePad) ? 0 : sextet(input[i + 3]);
        if (third == invalid || fourth == invalid) {
            return -1;
        }
        // All four sextets are known non-negative here, so the casts cannot set high bits.
        const uint32_t group = static_cast<uint32_t>(first) << 18 | static_cast<uint32_t>(second) << 12 |
                               static_cast<uint32_t>(third) << 6 | static_cast<uint32_t>(fourth);
        *out++ = static_cast<uint8_t>(group >> 16);
        // One '=' leaves two bytes and two leave one. Either case ends the loop, so groups after a
        // padded one are not read.
        if (twoPads) {
            break;
        }
        *out++ = static_cast<uint8_t>(group >> 8);
        if (onePad) {
            break;
        }
        *out++ = static_cast<uint8_t>(group);
    }
    return out - output;
}

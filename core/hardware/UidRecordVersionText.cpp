// The version words of the identity record as texts and back.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "hardware/UidRecord.hpp"

namespace {

// Bit 31 of the word: set for the long form with letters, clear for the byte-wise short form.
constexpr uint32_t longFormBit = 0x80000000u;

// What snprintf really stored of its text.
int storedLength(int written, char* text, size_t size)
{
    // An encoding error leaves an empty text rather than whatever snprintf left.
    if (written < 0) {
        text[0] = '\0';
        return 0;
    }
    // snprintf returns the length it wanted; a cut text holds size - 1 characters, e.g. size 8 for
    // "1.2.3b4 r5" (10) gives 7. Both callers refuse size 0 before this.
    return static_cast<size_t>(written) < size ? written : static_cast<int>(size - 1);
}

uint32_t wordOf(const uint8_t bytes[4])
{
    // Little-endian, as the record stores it.
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

void storeWord(uint32_t word, uint8_t bytes[4])
{
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(word >> (8 * i));
    }
}

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Long form: major bits 23-26, minor 19-22, letters 14-18, 9-13 and 4-8 (0 for A), number 0-3.
char longFormLetter(uint32_t word, int shift)
{
    // Five bits added to 'A', so 0 is 'A' and 25 'Z'; larger values give the characters after 'Z'.
    return static_cast<char>('A' + ((word >> shift) & 0x1F));
}

} // namespace

int UidRecord::formatFirmwareVersion(char* text, size_t size, const uint8_t entry[8])
{
    // Nothing is written, not even a NUL, when there is no room.
    if (size == 0) {
        return 0;
    }
    if (entry[0] == 0xFF && entry[1] == 0xFF && entry[2] == 0xFF && entry[3] == 0xFF) {
        text[0] = '\0';
        return 0;
    }
    // Bytes 4-6 form a 24-bit revision; byte 7 is not shown.
    const int revision =
        static_cast<int>(static_cast<uint32_t>(entry[4]) | (static_cast<uint32_t>(entry[5]) << 8) |
                         (static_cast<uint32_t>(entry[6]) << 16));
    // Byte 3 is the major and byte 0 the build, so {4, 3, 2, 1, 5, 0, 0, 0} gives "1.2.3b4 r5"; a
    // revision of 0 drops the " r" part.
    const int written =
        revision != 0
            ? snprintf(text, size, "%d.%d.%db%d r%d", entry[3], entry[2], entry[1], entry[0], revision)
            : snprintf(text, size, "%d.%d.%db%d", entry[3], entry[2], entry[1], entry[0]);
    return storedLength(written, text, size);
}

ErrorCode UidRecord::parseFirmwareVersion(const char* text, uint8_t entry[8])
{
    if (text == nullptr) {
        return ErrorCode(3);
    }
    int major = 0;
    int minor = 0;
    int patch = 0;
    int build = 0;
    int revision = 0;
    // sscanf counts the numbers it stored before the first mismatch: "1.2.3" gives 3, "1.2.3b4" 4,
    // and empty text EOF, which is below 3.
    const int fields = sscanf(text, "%d.%d.%db%d r%d", &major, &minor, &patch, &build, &revision);
    if (fields < 3) {
        return ErrorCode(3);
    }
    if (fields < 4) {
        build = 0;
    }
    // A number the entry's byte cannot hold is refused, not cut to its low byte ("300" is not 44).
    for (const int number : {major, minor, patch, build}) {
        if (number < 0 || number > 255) {
            return ErrorCode(3);
        }
    }
    // The revision keeps its low 24 bits, the width of bytes 4-6; without " r" it is 0.
    const uint32_t masked = fields < 5 ? 0 : static_cast<uint32_t>(revision) & 0xFFFFFFu;
    // The entry is written only after every check, so refused text leaves it unchanged; "1.2.3b4
    // r5" stores {4, 3, 2, 1, 5, 0, 0, 0}, which formatFirmwareVersion turns back into the same
    // text.
    entry[0] = static_cast<uint8_t>(build);
    entry[1] = static_cast<uint8_t>(patch);
    entry[2] = static_cast<uint8_t>(minor);
    entry[3] = static_cast<uint8_t>(major);
    entry[4] = static_cast<uint8_t>(masked);
    entry[5] = static_cast<uint8_t>(masked >> 8);
    entry[6] = static_cast<uint8_t>(masked >> 16);
    entry[7] = 0;
    return ErrorCode::success;
}

int UidRecord::formatHwVersion(char* text, size_t size, const uint8_t word[4])
{
    if (size == 0) {
        return 0;
    }
    const uint32_t value = wordOf(word);
    int written = 0;
    if ((value & longFormBit) != 0) {
        const unsigned major = hwVersionMajor(word);
        const unsigned minor = hwVersionMinor(word);
        // In the long form a major and minor both 0 or both 15 mean unset and give an empty text.
        if ((major == 0 && minor == 0) || (major == 15 && minor == 15)) {
            text[0] = '\0';
            return 0;
        }
        // Major 1, minor 2, letters A, B, C and number 3 give "V12_ABC3".
        written = snprintf(text, size, "V%u%u_%c%c%c%u", major, minor, longFormLetter(value, 14),
                           longFormLetter(value, 9), longFormLetter(value, 4), value & 0xFu);
    } else if (word[3] == 0 && word[2] == 0) {
        // Short form with bytes 3 and 2 both 0: unset, so an empty text.
        text[0] = '\0';
        return 0;
    } else if (word[0] != 0) {
        // A letter in byte 0 (1 for 'A') follows the number: {1, 2, 0, 1} gives "V10_2A"; only the
        // low bits of each byte are printed.
        written = snprintf(text, size, "V%u%u_%u%c", word[3] & 15u, word[2] & 15u, word[1] & 31u,
                           static_cast<char>(0x40 + (word[0] & 31)));
    } else if (word[1] == 0) {
        // Neither number nor letter: {0, 0, 0, 1} gives "V10_0".
        written = snprintf(text, size, "V%u%u_0", word[3], word[2]);
    } else {
        written = snprintf(text, size, "V%u%u_%u", word[3], word[2], word[1]);
    }
    return storedLength(written, text, size);
}

ErrorCode UidRecord::parseHwVersion(const char* text, uint8_t word[4])
{
    if (text == nullptr || (text[0] != 'V' && text[0] != 'v')) {
        return ErrorCode(3);
    }
    int number = 0;
    char letters[3] = {};
    int closing = 0;
    const int fields =
        sscanf(text + 1, "%d_%c%c%c%d", &number, &letters[0], &letters[1], &letters[2], &closing);
    if (fields < 1) {
        return ErrorCode(3);
    }
    // The first number splits into its last digit as minor and the rest as major: "V12" is major
    // 1, minor 2.
    const uint8_t major = static_cast<uint8_t>(number / 10);
    const uint8_t minor = static_cast<uint8_t>(number % 10);
    // A digit after the '_' selects the short form; "V10_0" stores two fields and gives {0, 0, 0,
    // 1}, and "V10_2A" gives {1, 2, 0, 1}.
    if (fields >= 2 && isDigit(letters[0])) {
        // Short form: "V10_2A" is major 1, minor 0, number 2, letter A (1).
        const uint8_t value[4] = {static_cast<uint8_t>(fields >= 3 ? letters[1] - 0x40 : 0),
                                  static_cast<uint8_t>(letters[0] - '0'), minor, major};
        memcpy(word, value, sizeof(value));
        return ErrorCode::success;
    }
    uint32_t value =
        longFormBit | (static_cast<uint32_t>(major & 0xF) << 23) | (static_cast<uint32_t>(minor & 0xF) << 19);
    // Only the letters sscanf stored are checked, so "V12" alone becomes a long-form word whose
    // letters read as 'A' and whose number is 0.
    const int present = fields - 1 < 3 ? fields - 1 : 3;
    const int shifts[3] = {14, 9, 4};
    for (int i = 0; i < present; ++i) {
        if (!isLetter(letters[i])) {
            return ErrorCode(3);
        }
        // Clearing bit 5 maps a lowercase ASCII letter onto its uppercase one, so 'a' and 'A' both
        // give 0.
        const uint32_t letter = static_cast<uint32_t>((letters[i] & ~0x20) - 'A');
        value |= letter << shifts[i];
    }
    if (fields == 5) {
        // The closing number takes only 0-9, though its field has four bits.
        if (closing < 0 || closing > 9) {
            return ErrorCode(3);
        }
        value |= static_cast<uint32_t>(closing);
    }
    // "V12_ABC3" gives 0x80900223, stored as {0x23, 0x02, 0x90, 0x80}.
    storeWord(value, word);
    return ErrorCode::success;
}

uint8_t UidRecord::hwVersionMajor(const uint8_t word[4])
{
    const uint32_t value = wordOf(word);
    // Long form: bits 23-26; short form: the whole of byte 3.
    return (value & longFormBit) != 0 ? static_cast<uint8_t>((value >> 23) & 0xF) : word[3];
}

uint8_t UidRecord::hwVersionMinor(const uint8_t word[4])
{
    const uint32_t value = wordOf(word);
    // Long form: bits 19-22; short form: the whole of byte 2.
    return (value & longFormBit) != 0 ? static_cast<uint8_t>((value >> 19) & 0xF) : word[2];
}

/*
 * Tests UidRecord's static version-text helpers, which need no record. Hardware words and firmware
 * entries are built in record byte order, formatted, and where possible parsed back to the same
 * bytes. Unset words format as empty text. The parsers accept either letter case and fill absent
 * parts, and refuse malformed text with 3 while leaving the output untouched. Formatting into
 * buffers shorter than the text is checked to stay inside them and to report the length written.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "hardware/UidRecord.hpp"

namespace {

using Word = std::array<uint8_t, 4>;
using Entry = std::array<uint8_t, 8>;

// Little-endian, matching the record's byte order.
Word wordOf(uint32_t value)
{
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

// Long form: bit 31, major 23-26, minor 19-22, letters 14-18, 9-13 and 4-8 (A = 0), number 0-3.
constexpr uint32_t longForm(uint32_t major, uint32_t minor, char a, char b, char c, uint32_t number)
{
    return 0x80000000u | major << 23 | minor << 19 | static_cast<uint32_t>(a - 'A') << 14 |
           static_cast<uint32_t>(b - 'A') << 9 | static_cast<uint32_t>(c - 'A') << 4 | number;
}

std::string formatHw(const Word& word)
{
    char text[UidRecord::hwVersionTextSize];
    const int length = UidRecord::formatHwVersion(text, sizeof(text), word.data());
    // The returned length must match the text actually written.
    EXPECT_EQ(static_cast<size_t>(length), strlen(text));
    return text;
}

struct HwCase {
    Word word; // record byte order
    const char* text;
    uint8_t major;
    uint8_t minor;
};

// Every form of the hardware version word; each text parses back to its word.
TEST(HwVersionText, FormatsEveryFormAndParsesItBack)
{
    const HwCase cases[] = {
        {wordOf(longForm(1, 2, 'A', 'B', 'C', 3)), "V12_ABC3", 1, 2},
        {wordOf(longForm(15, 0, 'Z', 'A', 'Q', 9)), "V150_ZAQ9", 15, 0},
        {{1, 2, 0, 1}, "V10_2A", 1, 0},
        {{26, 31, 9, 3}, "V39_31Z", 3, 9},
        {{0, 2, 0, 1}, "V10_2", 1, 0},
        {{0, 0, 0, 1}, "V10_0", 1, 0},
        {{0, 0, 5, 0}, "V05_0", 0, 5},
    };
    for (const HwCase& c : cases) {
        EXPECT_EQ(formatHw(c.word), c.text);
        // Major and minor come from either form: the short word {26, 31, 9, 3} gives major 3 and
        // minor 9.
        EXPECT_EQ(UidRecord::hwVersionMajor(c.word.data()), c.major) << c.text;
        EXPECT_EQ(UidRecord::hwVersionMinor(c.word.data()), c.minor) << c.text;
        // The short form's number is read back as one digit.
        if ((c.word[3] & 0x80) != 0 || c.word[1] <= 9) {
            Word parsed{};
            ASSERT_FALSE(UidRecord::parseHwVersion(c.text, parsed.data()).failed()) << c.text;
            EXPECT_EQ(parsed, c.word) << c.text;
        }
    }
}

TEST(HwVersionText, UnsetWordsAreEmpty)
{
    // All zero, all 0xFF, the word {7, 3, 0, 0}, and long forms with major and minor both 0 or
    // both 15 all format as empty text.
    const Word unset[] = {
        {0, 0, 0, 0},
        {0xFF, 0xFF, 0xFF, 0xFF},
        {7, 3, 0, 0},
        wordOf(longForm(0, 0, 'B', 'C', 'D', 1)),
        wordOf(longForm(15, 15, 'B', 'C', 'D', 1)),
    };
    for (const Word& word : unset) {
        EXPECT_EQ(formatHw(word), "");
    }
}

struct ParseCase {
    const char* text;
    uint32_t result;
    Word word;
};

TEST(HwVersionText, ParsesEitherCaseAndRefusesWhatIsNoVersion)
{
    const Word abc3 = wordOf(longForm(1, 2, 'A', 'B', 'C', 3));
    const ParseCase cases[] = {
        {"v12_abc3", 0, abc3},
        {"V12_aBc3", 0, abc3},
        {"V12_AB", 0, wordOf(longForm(1, 2, 'A', 'B', 'A', 0))},
        {"V20", 0, wordOf(longForm(2, 0, 'A', 'A', 'A', 0))},
        {"V12_AB1", 3, {}},
        {"V12_ABC10", 3, {}},
        {"V12_A-C3", 3, {}},
        {"X12_ABC3", 3, {}},
        {"V_ABC3", 3, {}},
        {"", 3, {}},
        {nullptr, 3, {}},
    };
    for (const ParseCase& c : cases) {
        // Preset to 0xEE so a refusal is shown to leave the word untouched.
        Word word{0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(UidRecord::parseHwVersion(c.text, word.data()).getValue(), c.result)
            << (c.text ? c.text : "null");
        EXPECT_EQ(word, c.result == 0 ? c.word : (Word{0xEE, 0xEE, 0xEE, 0xEE}))
            << (c.text ? c.text : "null");
    }
}

std::string formatFirmware(const Entry& entry)
{
    char text[UidRecord::firmwareVersionTextSize];
    const int length = UidRecord::formatFirmwareVersion(text, sizeof(text), entry.data());
    EXPECT_EQ(static_cast<size_t>(length), strlen(text));
    return text;
}

struct FirmwareCase {
    Entry entry; // build, patch, minor, major, revision (24 bits), 0
    const char* text;
};

TEST(FirmwareVersionText, FormatsAndParsesBack)
{
    const FirmwareCase cases[] = {
        {{4, 1, 3, 2, 0, 0, 0, 0}, "2.3.1b4"},
        {{4, 1, 3, 2, 42, 0, 0, 0}, "2.3.1b4 r42"},
        {{0, 0, 0, 1, 0, 0, 0, 0}, "1.0.0b0"},
        {{255, 255, 255, 254, 0xFF, 0xFF, 0xFF, 0}, "254.255.255b255 r16777215"},
        {{255, 255, 0, 0, 0, 0, 0, 0}, "0.0.255b255"},
    };
    for (const FirmwareCase& c : cases) {
        EXPECT_EQ(formatFirmware(c.entry), c.text);
        Entry parsed{};
        ASSERT_FALSE(UidRecord::parseFirmwareVersion(c.text, parsed.data()).failed()) << c.text;
        EXPECT_EQ(parsed, c.entry) << c.text;
    }
    // An entry whose first four bytes are all 0xFF is unset and formats as empty text.
    EXPECT_EQ(formatFirmware({0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}), "");
    // Even a major of 255 would fit with its NUL, so the size bounds every entry.
    EXPECT_LE(strlen("255.255.255b255 r16777215") + 1, UidRecord::firmwareVersionTextSize);
}

struct FirmwareParseCase {
    const char* text;
    uint32_t result;
    Entry entry;
};

TEST(FirmwareVersionText, ParseFillsWhatIsAbsentWithZero)
{
    const FirmwareParseCase cases[] = {
        {"1.2.3", 0, {0, 3, 2, 1, 0, 0, 0, 0}},
        {"1.2.3b7", 0, {7, 3, 2, 1, 0, 0, 0, 0}},
        {"1.2.3b7 r16777217", 0, {7, 3, 2, 1, 1, 0, 0, 0}},
        {"1.2", 3, {}},
        {"300.1.1", 3, {}},
        {"1.2.3b256", 3, {}},
        {"1.-2.3", 3, {}},
        {"", 3, {}},
        {"abc", 3, {}},
        {nullptr, 3, {}},
    };
    for (const FirmwareParseCase& c : cases) {
        Entry entry{};
        // Filled with 0xEE so a successful parse is shown to set all eight bytes, including the
        // trailing 0.
        entry.fill(0xEE);
        EXPECT_EQ(UidRecord::parseFirmwareVersion(c.text, entry.data()).getValue(), c.result)
            << (c.text ? c.text : "null");
        if (c.result == 0) {
            EXPECT_EQ(entry, c.entry) << c.text;
        }
    }
}

// A formatter never writes past the size it is given, and always ends its text.
TEST(VersionText, FormattersStayInsideASmallBuffer)
{
    const Entry entry = {255, 255, 255, 254, 0xFF, 0xFF, 0xFF, 0};
    const Word word = wordOf(longForm(12, 13, 'X', 'Y', 'Z', 9));
    // Every size from 0 to 7 is shorter than both texts, so each call is cut off. The result is
    // size - 1 characters, 0 when size is 0, and text[size] is never written.
    for (size_t size = 0; size < 8; ++size) {
        char text[16];
        memset(text, '#', sizeof(text));
        const int firmware = UidRecord::formatFirmwareVersion(text, size, entry.data());
        EXPECT_EQ(static_cast<size_t>(firmware), size == 0 ? 0 : size - 1);
        EXPECT_EQ(text[size], '#');
        if (size > 0) {
            EXPECT_EQ(text[size - 1], '\0');
        }
        memset(text, '#', sizeof(text));
        const int hardware = UidRecord::formatHwVersion(text, size, word.data());
        EXPECT_EQ(static_cast<size_t>(hardware), size == 0 ? 0 : size - 1);
        EXPECT_EQ(text[size], '#');
    }
}

} // namespace

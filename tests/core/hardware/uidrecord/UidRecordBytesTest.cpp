// The record's bytes are outside input: whatever the EEPROM holds, every getter and formatter
// stays inside the caller's buffer and ends its texts.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "hardware/MemoryMappedRandomAccessStorage.hpp"
#include "hardware/UidRecord.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// The fill byte placed after each buffer; any write past the buffer's size changes it.
constexpr uint8_t guard = 0xA5;
constexpr size_t guardSize = 16;

// A buffer of exactly size bytes, followed by guard bytes that must survive.
struct Guarded {
    // Holds length + guardSize bytes, all preset to guard. The getter is told only length, so
    // bytes from size on must never change.
    explicit Guarded(size_t length) : bytes(length + guardSize, guard), size(length) {}
    char* text() { return reinterpret_cast<char*>(bytes.data()); }
    uint8_t* data() { return bytes.data(); }
    // Checks only the tail past size, because the getter may write anything inside its own buffer.
    bool intact() const
    {
        for (size_t i = size; i < bytes.size(); ++i) {
            if (bytes[i] != guard) {
                return false;
            }
        }
        return true;
    }
    // Searches only the first size bytes, so a NUL that landed in the guard tail does not count as
    // ending the text.
    bool terminated() const { return memchr(bytes.data(), 0, size) != nullptr; }
    Bytes bytes;
    size_t size;
};

// One getter run over arbitrary bytes. size is both the buffer length passed and the point where
// the guard starts.
struct Getter {
    const char* name;
    size_t size;
    bool text; // ends in NUL inside the buffer
    std::function<ErrorCode(UidRecord&, Guarded&)> call;
};

// The version getters are wrapped with their formatters, so the formatted text is checked, not the
// raw word.
std::vector<Getter> getters()
{
    std::vector<Getter> all = {
        {"ProductName", 40, true, [](UidRecord& r, Guarded& b) { return r.getProductName(b.text(), 40); }},
        {"DeviceLabel", 40, true, [](UidRecord& r, Guarded& b) { return r.getDeviceLabel(b.text(), 40); }},
        {"ProductSerialNumber", 32, true,
         [](UidRecord& r, Guarded& b) { return r.getProductSerialNumber(b.text(), 32); }},
        {"AccessorySerialNumber", 32, true,
         [](UidRecord& r, Guarded& b) { return r.getAccessorySerialNumber(b.text(), 32); }},
        {"ProductPartNumber", 9, true,
         [](UidRecord& r, Guarded& b) { return r.getProductPartNumber(b.text(), 9); }},
        {"AccessoryPartNumber", 9, true,
         [](UidRecord& r, Guarded& b) { return r.getAccessoryPartNumber(b.text(), 9); }},
        {"DateOfAssembly", 16, false,
         [](UidRecord& r, Guarded& b) { return r.getDateOfAssembly(b.text(), 16); }},
        {"LocationOfTest", 16, false,
         [](UidRecord& r, Guarded& b) { return r.getLocationOfTest(b.text(), 16); }},
        {"NetworkBlock", 128, false, [](UidRecord& r, Guarded& b) { return r.getNetworkBlock(b.data()); }},
        {"MacAddress", 6, false, [](UidRecord& r, Guarded& b) { return r.getMacAddress(b.data()); }},
        {"HwVersionText", UidRecord::hwVersionTextSize, true,
         [](UidRecord& r, Guarded& b) {
             uint8_t word[4];
             const ErrorCode result = r.getHwVersion(word);
             UidRecord::formatHwVersion(b.text(), UidRecord::hwVersionTextSize, word);
             return result;
         }},
    };
    for (uint8_t i = 0; i < UidRecord::addonHwVersionCount; ++i) {
        all.push_back(
            {"AddonHwVersionText", UidRecord::hwVersionTextSize, true, [i](UidRecord& r, Guarded& b) {
                 // Zeroed so the formatter still sees a defined word when the add-on read fails on
                 // a record older than 0x11.
                 uint8_t word[4] = {};
                 const ErrorCode result = r.getAddonHwVersion(word, i);
                 UidRecord::formatHwVersion(b.text(), UidRecord::hwVersionTextSize, word);
                 return result;
             }});
    }
    for (uint8_t i = 0; i < UidRecord::firmwareVersionCount; ++i) {
        all.push_back(
            {"FirmwareVersionText", UidRecord::firmwareVersionTextSize, true, [i](UidRecord& r, Guarded& b) {
                 uint8_t entry[8];
                 const ErrorCode result = r.getAdditionalFirmwareVersion(entry, i);
                 UidRecord::formatFirmwareVersion(b.text(), UidRecord::firmwareVersionTextSize, entry);
                 return result;
             }});
    }
    return all;
}

// Four uniform fills, then 64 random images from a fixed seed, so a failing image can be
// reproduced.
std::vector<Bytes> images()
{
    std::vector<Bytes> all = {Bytes(1024, 0x00), Bytes(1024, 0xFF), Bytes(1024, 'A'), Bytes(1024, 0x80)};
    std::mt19937 random(20240301);
    for (int i = 0; i < 64; ++i) {
        Bytes image(1024);
        for (uint8_t& byte : image) {
            byte = static_cast<uint8_t>(random());
        }
        // Both hardware-version layouts.
        image[3] = i % 2 == 0 ? 0x10 : 0x11;
        all.push_back(image);
    }
    return all;
}

TEST(UidRecordBytes, AnyRecordStaysInsideTheBuffers)
{
    const std::vector<Getter> all = getters();
    // Iterates by value: each image is a writable copy that the storage maps.
    for (Bytes image : images()) {
        MemoryMappedRandomAccessStorage storage(image.data(), 1024);
        UidRecord record(&storage);
        for (const Getter& getter : all) {
            Guarded buffer(getter.size);
            // Add-on versions of an older record fail; their buffer must stay whole all the same.
            getter.call(record, buffer);
            EXPECT_TRUE(buffer.intact()) << getter.name;
            if (getter.text) {
                EXPECT_TRUE(buffer.terminated()) << getter.name;
            }
        }
        // Run over every image only to exercise them on arbitrary bytes. Their results are not
        // checked.
        record.getProductPartNumberValue();
        record.getAccessoryPartNumberValue();
    }
}

// The text sizes hold every word and entry whole: nothing is ever cut.
TEST(UidRecordBytes, VersionTextSizesHoldEveryValue)
{
    std::mt19937 random(7);
    // 64 bytes is wider than the text sizes under test, so the returned length is the whole text
    // and is not cut down to them.
    char text[64];
    size_t longestHw = 0;
    size_t longestFirmware = 0;
    for (int i = 0; i < 200000; ++i) {
        const uint32_t value = static_cast<uint32_t>(random());
        // Little-endian split of value, the record's byte order.
        const uint8_t word[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                 static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
        longestHw =
            std::max(longestHw, static_cast<size_t>(UidRecord::formatHwVersion(text, sizeof(text), word)));
        // Reuses the word bytes in a rotated order, so the entry's fields vary independently of
        // the word's.
        const uint8_t entry[8] = {word[0], word[1], word[2], word[3], word[1], word[2], word[3], word[0]};
        longestFirmware =
            std::max(longestFirmware,
                     static_cast<size_t>(UidRecord::formatFirmwareVersion(text, sizeof(text), entry)));
    }
    // Hand-picked words added to the random ones, so the maximum does not depend on random
    // sampling.
    const uint8_t widest[4][4] = {
        {31, 255, 255, 127}, {0, 255, 255, 127}, {0xFF, 0xFF, 0xF7, 0xF7}, {31, 9, 9, 9}};
    for (const auto& word : widest) {
        longestHw =
            std::max(longestHw, static_cast<size_t>(UidRecord::formatHwVersion(text, sizeof(text), word)));
    }
    // The same bytes as the longest case in FirmwareVersionText, "254.255.255b255 r16777215".
    const uint8_t widestEntry[8] = {255, 255, 255, 255 - 1, 0xFF, 0xFF, 0xFF, 0};
    longestFirmware =
        std::max(longestFirmware,
                 static_cast<size_t>(UidRecord::formatFirmwareVersion(text, sizeof(text), widestEntry)));
    // Strictly less, because the text size must also hold the terminating NUL.
    EXPECT_LT(longestHw, UidRecord::hwVersionTextSize);
    EXPECT_LT(longestFirmware, UidRecord::firmwareVersionTextSize);
}

} // namespace

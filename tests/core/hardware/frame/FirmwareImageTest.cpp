/*
 * Tests firmware image entries: their digest and its hex text, their fixed byte layout and valid
 * flag, the validity check that rehashes an image read from a RandomAccessStorageInterface, and
 * the table that loads entries from the top of the image area. MemoryFlash holds the flash as a
 * byte vector whose offset 0 is flashBase. placeImage writes an image into it and returns an entry
 * that matches it. Each validity test then changes one thing and expects the entry to be refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hardware/FirmwareImageEntry.hpp"
#include "hardware/RandomAccessStorageInterface.hpp"

namespace {

// Absolute address of storage offset 0. Entries and placements use absolute addresses, and the
// validity check and table load are given this base as the storage's start.
constexpr uint32_t flashBase = 0x08000000;

// The microcontroller's flash as a storage starting at flashBase; reads from failFrom on fail.
class MemoryFlash : public RandomAccessStorageInterface {
public:
    // Starts as all 0xFF, the content of erased flash, so table slots that are never written read
    // as erased.
    explicit MemoryFlash(uint32_t size) : bytes_(size, 0xFF) {}

    uint32_t size() override { return static_cast<uint32_t>(bytes_.size()); }
    // Every call is counted, even a refused one, so a test can prove a check gave up before
    // reading. A read ending past failFrom fails with code 3 after the range check. For example,
    // failFrom 0x20800 lets a read of offsets 0x20000 to 0x207FF through but fails any read that
    // reaches 0x20800.
    ErrorCode read(uint32_t offset, uint8_t* buffer, uint32_t length) override
    {
        ++reads;
        if (!isInRange(offset, length)) {
            return ErrorCode(1);
        }
        if (offset + length > failFrom) {
            return ErrorCode(3);
        }
        std::memcpy(buffer, bytes_.data() + offset, length);
        return ErrorCode::success;
    }
    ErrorCode write(uint32_t offset, const uint8_t* data, uint32_t length) override
    {
        if (!isInRange(offset, length)) {
            return ErrorCode(1);
        }
        std::memcpy(bytes_.data() + offset, data, length);
        return ErrorCode::success;
    }
    ErrorCode fill(uint32_t offset, uint8_t byte, uint32_t length) override
    {
        if (!isInRange(offset, length)) {
            return ErrorCode(1);
        }
        std::memset(bytes_.data() + offset, byte, length);
        return ErrorCode::success;
    }

    // Takes an absolute address and turns it into an offset, so 0x08010000 becomes 0x10000.
    void place(uint32_t address, const std::vector<uint8_t>& data)
    {
        write(address - flashBase, data.data(), static_cast<uint32_t>(data.size()));
    }

    // Tests lower this to make reads fail part-way; at UINT32_MAX it does not come into play for
    // ranges inside this storage.
    uint32_t failFrom = UINT32_MAX;
    unsigned reads = 0;

private:
    std::vector<uint8_t> bytes_;
};

// Byte i is (i * 31 + seed) mod 256, so seed 7 gives 7, 38, 69 and so on. The seed keeps the
// images of different tests apart, and the odd step makes any 256 consecutive bytes distinct.
std::vector<uint8_t> imageOf(uint32_t length, uint8_t seed)
{
    std::vector<uint8_t> image(length);
    for (uint32_t i = 0; i < length; ++i) {
        image[i] = static_cast<uint8_t>(i * 31 + seed);
    }
    return image;
}

// An image placed in flash with an entry that describes it truly.
FirmwareImageEntry placeImage(MemoryFlash& flash, uint32_t address, const std::vector<uint8_t>& image)
{
    // The digest below is taken from the caller's vector, so it matches flash only until a test
    // rewrites the placed bytes.
    flash.place(address, image);
    FirmwareImageEntry entry;
    entry.startAddress = address;
    entry.length = static_cast<uint32_t>(image.size());
    entry.setDigestOf(image.data(), image.size());
    entry.setValid(true);
    return entry;
}

// The buffer is filled with '#' first, so any digit digestToHex leaves unwritten shows up in the
// compared text. The string ends at the first NUL, which must sit at index 40 for a 40-character
// expectation to match.
std::string hexOf(const uint8_t digest[FirmwareImageEntry::digestSize])
{
    char text[2 * FirmwareImageEntry::digestSize + 1];
    std::memset(text, '#', sizeof(text));
    digestToHex(digest, text);
    return text;
}

TEST(FirmwareImageDigest, StoresTheResultWordsLittleEndian)
{
    // SHA-1("abc") is A9993E36 4706816A BA3E2571 7850C26C 9CD0D89D; each word is stored reversed.
    const uint8_t abc[] = {'a', 'b', 'c'};
    // Worked example: the first word A9993E36 is stored as bytes 36 3E 99 A9, which gives the text
    // 363E99A9.
    FirmwareImageEntry entry;
    entry.setDigestOf(abc, sizeof(abc));
    EXPECT_EQ(hexOf(entry.digest), "363E99A96A81064771253EBA6CC250789DD8D09C");
}

TEST(FirmwareImageDigest, TextIsFortyUpperCaseDigitsInStoredOrder)
{
    struct Case {
        std::vector<uint8_t> digest;
        std::string text;
    };
    const std::vector<Case> cases{
        {{0x0A, 0xF1}, "0AF1000000000000000000000000000000000000"},
        {std::vector<uint8_t>(20, 0xFF), std::string(40, 'F')},
        {{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC,
          0xBA, 0x98, 0x76, 0x54, 0x32, 0x10, 0x00, 0x0F, 0xF0, 0x5A},
         "0123456789ABCDEFFEDCBA9876543210000FF05A"},
    };
    // Shorter digests are zero-padded by the copy into a zeroed array, so {0x0A, 0xF1} gives 0AF1
    // followed by 36 zeros. Unlike the stored digest of the previous test, the bytes print in
    // array order, two upper-case digits each, leading zero kept.
    for (const Case& testCase : cases) {
        uint8_t digest[FirmwareImageEntry::digestSize] = {};
        std::memcpy(digest, testCase.digest.data(), testCase.digest.size());
        EXPECT_EQ(hexOf(digest), testCase.text);
    }
}

TEST(FirmwareImageEntryLayout, FieldsSitAtTheirOffsetsLittleEndian)
{
    // Byte i holds i + 1, so every decoded value names its offset. startAddress comes from bytes
    // 28 to 31 (0x1D to 0x20) and reads as 0x201F1E1D little-endian; length comes from bytes 32 to
    // 35, flags from byte 36, and reserved starts at byte 37.
    uint8_t bytes[FirmwareImageEntry::encodedSize];
    for (size_t i = 0; i < sizeof(bytes); ++i) {
        bytes[i] = static_cast<uint8_t>(i + 1);
    }
    const FirmwareImageEntry entry = FirmwareImageEntry::decode(bytes);
    EXPECT_EQ(entry.version[0], 1);
    EXPECT_EQ(entry.version[7], 8);
    EXPECT_EQ(entry.digest[0], 9);
    EXPECT_EQ(entry.digest[19], 28);
    EXPECT_EQ(entry.startAddress, 0x201F1E1Du);
    EXPECT_EQ(entry.length, 0x24232221u);
    EXPECT_EQ(entry.flags, 37);
    EXPECT_EQ(entry.reserved[2], 40);
    // Re-encoding must give back every byte, reserved bytes and unused flag bits included, so
    // decode drops nothing.
    uint8_t again[FirmwareImageEntry::encodedSize] = {};
    entry.encode(again);
    EXPECT_EQ(std::memcmp(again, bytes, sizeof(bytes)), 0);
}

TEST(FirmwareImageEntryLayout, ValidFlagIsBitZeroOnly)
{
    FirmwareImageEntry entry;
    // setValid touches bit 0 only: 0xF0 | 1 = 0xF1, and clearing returns to 0xF0 with the high
    // bits kept.
    entry.flags = 0xF0;
    entry.setValid(true);
    EXPECT_EQ(entry.flags, 0xF1);
    EXPECT_TRUE(entry.hasValidFlag());
    entry.setValid(false);
    EXPECT_EQ(entry.flags, 0xF0);
    EXPECT_FALSE(entry.hasValidFlag());
}

// The image is read through the storage: flashBase is no address of this process, so a check
// that hashed the memory at the start address would crash here rather than answer.
TEST(FirmwareImageValidity, ImagesOfEveryLengthAreHashedThroughTheStorage)
{
    // The lengths cover empty, a single byte, values on both sides of 1024 and the largest allowed
    // length, each in a fresh 0x200000-byte flash.
    for (uint32_t length : {0u, 1u, 1023u, 1024u, 1025u, 3000u, FirmwareImageEntry::maxImageLength}) {
        MemoryFlash flash(0x200000);
        const FirmwareImageEntry entry = placeImage(flash, 0x08010000, imageOf(length, 7));
        EXPECT_TRUE(entry.isValid(flash, flashBase)) << "length " << length;
    }
}

TEST(FirmwareImageValidity, RefusesEntriesThatDoNotDescribeAGoodImage)
{
    MemoryFlash flash(0x200000);
    const std::vector<uint8_t> image = imageOf(5000, 3);
    const FirmwareImageEntry good = placeImage(flash, 0x08008000, image);
    // The unchanged entry must pass first, so each refusal below comes from its one change alone.
    ASSERT_TRUE(good.isValid(flash, flashBase));

    struct Case {
        const char* what;
        void (*change)(FirmwareImageEntry&);
    };
    const Case cases[] = {
        {"flag clear", [](FirmwareImageEntry& entry) { entry.setValid(false); }},
        {"one digest bit", [](FirmwareImageEntry& entry) { entry.digest[19] ^= 1; }},
        {"digest in the usual byte order",
         [](FirmwareImageEntry& entry) {
             // Swapping bytes 0 with 3 and 1 with 2 in each of the five words turns the stored
             // little-endian words back into SHA-1's usual byte order, which the check must not
             // accept.
             for (int word = 0; word < 5; ++word) {
                 std::swap(entry.digest[4 * word], entry.digest[4 * word + 3]);
                 std::swap(entry.digest[4 * word + 1], entry.digest[4 * word + 2]);
             }
         }},
        {"length one short", [](FirmwareImageEntry& entry) { --entry.length; }},
        {"length over 1 MiB",
         [](FirmwareImageEntry& entry) { entry.length = FirmwareImageEntry::maxImageLength + 1; }},
        {"start below the flash", [](FirmwareImageEntry& entry) { entry.startAddress = flashBase - 1; }},
        {"start above the image area", [](FirmwareImageEntry& entry) { entry.startAddress = 0x08200001; }},
    };
    // Each case changes a copy, which leaves good intact for the image change at the end.
    for (const Case& testCase : cases) {
        FirmwareImageEntry entry = good;
        testCase.change(entry);
        EXPECT_FALSE(entry.isValid(flash, flashBase)) << testCase.what;
    }

    // The image itself changed after the digest was taken.
    flash.place(0x08008000 + 4999, {static_cast<uint8_t>(image[4999] ^ 0x80)});
    // good still carries its flag and digest and only the last byte in flash changed, so the check
    // must rehash all 5000 bytes from storage to notice.
    EXPECT_FALSE(good.isValid(flash, flashBase));
}

TEST(FirmwareImageValidity, AnImageTheStorageCannotDeliverIsNotValid)
{
    // Past the end of a storage that holds only the first 64 KiB of the flash.
    MemoryFlash small(0x10000);
    // 0x0800F000 is offset 0xF000, and with length 0x2000 the image would end at 0x11000, past the
    // 0x10000-byte storage. reads staying 0 shows the entry is turned away on its range before any
    // byte is read.
    FirmwareImageEntry entry;
    entry.startAddress = 0x0800F000;
    entry.length = 0x2000;
    entry.setValid(true);
    EXPECT_FALSE(entry.isValid(small, flashBase));
    EXPECT_EQ(small.reads, 0u);

    // A storage that starts above the image.
    MemoryFlash flash(0x200000);
    const FirmwareImageEntry placed = placeImage(flash, 0x08001000, imageOf(100, 1));
    // With the storage starting at 0x08002000, the image at 0x08001000 lies before offset 0.
    EXPECT_FALSE(placed.isValid(flash, flashBase + 0x2000));

    // A read that fails part-way.
    const FirmwareImageEntry large = placeImage(flash, 0x08020000, imageOf(4096, 9));
    // The image occupies offsets 0x20000 to 0x20FFF. Any read reaching beyond its first 2048 bytes
    // now fails, and that failure must make the entry invalid.
    flash.failFrom = 0x20000 + 2048;
    EXPECT_FALSE(large.isValid(flash, flashBase));
}

TEST(FirmwareImageTableTest, EntriesLieDownwardsFromTheTopOfTheImageArea)
{
    // Entries are 40 bytes apart and stack down from 0x08200000. Entry 0 sits at 0x08200000 −
    // 0x28, and entry 5 at 0x081FFFD8 − 5 × 40 = 0x081FFF10, which is also where the table begins.
    EXPECT_EQ(FirmwareImageTable::entryAddress(0), 0x081FFFD8u);
    EXPECT_EQ(FirmwareImageTable::entryAddress(5), 0x081FFF10u);
    EXPECT_EQ(FirmwareImageTable::tableAddress, 0x081FFF10u);
}

TEST(FirmwareImageTableTest, KeepsOnlyTheEntriesWhoseImagesCheckOut)
{
    MemoryFlash flash(0x200000);
    FirmwareImageEntry entries[FirmwareImageTable::entryCount];
    entries[0] = placeImage(flash, 0x08004000, imageOf(2000, 1));
    entries[1] = placeImage(flash, 0x08010000, imageOf(3000, 2));
    entries[1].setValid(false);
    entries[2] = placeImage(flash, 0x08020000, imageOf(4000, 3));
    // The version is changed after the digest was taken over the image, and the entry still loads
    // with version 7, so the version is not part of what is hashed.
    entries[2].version[0] = 7;
    entries[3] = placeImage(flash, 0x08030000, imageOf(1500, 4));
    entries[3].digest[0] ^= 0xFF;
    // Entry 4 stays erased flash (all 0xFF); entry 5 all zero.
    entries[5] = FirmwareImageEntry();
    // Slot 4 is skipped, so it reads as erased 0xFF bytes. Those bytes have bit 0 of flags set, so
    // the flag alone does not keep that entry out.
    for (unsigned index = 0; index < FirmwareImageTable::entryCount; ++index) {
        if (index == 4) {
            continue;
        }
        std::vector<uint8_t> bytes(FirmwareImageEntry::encodedSize);
        entries[index].encode(bytes.data());
        flash.place(FirmwareImageTable::entryAddress(index), bytes);
    }

    FirmwareImageTable table;
    // Refused entries are not a load failure; only entries 0 and 2 survive.
    EXPECT_FALSE(table.load(flash, flashBase).failed());
    ASSERT_NE(table.getEntry(0), nullptr);
    EXPECT_EQ(table.getEntry(0)->startAddress, 0x08004000u);
    EXPECT_EQ(table.getEntry(1), nullptr);
    ASSERT_NE(table.getEntry(2), nullptr);
    EXPECT_EQ(table.getEntry(2)->version[0], 7);
    EXPECT_EQ(table.getEntry(2)->length, 4000u);
    EXPECT_EQ(table.getEntry(3), nullptr);
    EXPECT_EQ(table.getEntry(4), nullptr);
    EXPECT_EQ(table.getEntry(5), nullptr);
    // An index equal to entryCount is past the table and gives null.
    EXPECT_EQ(table.getEntry(FirmwareImageTable::entryCount), nullptr);
}

TEST(FirmwareImageTableTest, ATableTheStorageDoesNotReachLoadsNothing)
{
    // 1 MiB of storage ends at 0x08100000, below the table at 0x081FFF10, so load fails with code
    // 0x11 and marks no entry.
    MemoryFlash flash(0x100000);
    FirmwareImageTable table;
    const ErrorCode result = table.load(flash, flashBase);
    EXPECT_EQ(result.getValue(), 0x11u);
    for (unsigned index = 0; index < FirmwareImageTable::entryCount; ++index) {
        EXPECT_EQ(table.getEntry(index), nullptr);
    }
}

} // namespace

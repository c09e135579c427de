#pragma once

#include <cstddef>
#include <cstdint>

#include "ErrorCode/ErrorCode.hpp"

class RandomAccessStorageInterface;

// One 40-byte record of the image table in a board microcontroller's flash (numbers
// little-endian): version (8), SHA-1 digest (20), start address (4), length (4), flags (1, bit 0
// valid), reserved (3). The digest holds the five SHA-1 result words in order, each stored
// little-endian, so every group of four bytes is reversed against the usual digest byte order.
struct FirmwareImageEntry {
    static constexpr size_t encodedSize = 40;
    static constexpr size_t digestSize = 20;
    // Where an image may start, and how long it may be.
    static constexpr uint32_t flashStart = 0x08000000;
    static constexpr uint32_t flashEnd = 0x08200000;
    static constexpr uint32_t maxImageLength = 0x100000;

    uint8_t version[8] = {};
    uint8_t digest[digestSize] = {};
    uint32_t startAddress = 0;
    uint32_t length = 0;
    uint8_t flags = 0;
    uint8_t reserved[3] = {};

    static FirmwareImageEntry decode(const uint8_t bytes[encodedSize]);
    void encode(uint8_t bytes[encodedSize]) const;

    void setValid(bool valid);
    bool hasValidFlag() const { return (flags & 1u) != 0; }
    // Stores the SHA-1 of the image in the table's word order.
    void setDigestOf(const uint8_t* image, size_t imageLength);

    // The flag is set, start and length lie in the allowed range, and the SHA-1 of the image as it
    // stands in flash equals the stored digest. The flash is read through a storage whose offset 0
    // is the microcontroller address flashBase; an image the storage cannot deliver is not valid.
    bool isValid(RandomAccessStorageInterface& flash, uint32_t flashBase) const;
};

// The six entries stored downwards from the top of the image area: entry k at flashEnd - 40 (k + 1).
class FirmwareImageTable {
public:
    static constexpr unsigned entryCount = 6;
    static constexpr uint32_t tableAddress =
        FirmwareImageEntry::flashEnd - entryCount * FirmwareImageEntry::encodedSize;

    static constexpr uint32_t entryAddress(unsigned index)
    {
        return FirmwareImageEntry::flashEnd - FirmwareImageEntry::encodedSize * (index + 1);
    }

    // Reads the table and checks every image (see FirmwareImageEntry::isValid). An entry that
    // cannot be read is not valid; the first such read failure is returned with 1 pushed.
    ErrorCode load(RandomAccessStorageInterface& flash, uint32_t flashBase);
    // Null for an index past the table or an entry that is not valid.
    const FirmwareImageEntry* getEntry(unsigned index) const;

private:
    FirmwareImageEntry entries_[entryCount];
    bool valid_[entryCount] = {};
};

// The 20 digest bytes in stored order as 40 upper-case hexadecimal digits and a NUL.
void digestToHex(const uint8_t digest[FirmwareImageEntry::digestSize],
                 char text[2 * FirmwareImageEntry::digestSize + 1]);

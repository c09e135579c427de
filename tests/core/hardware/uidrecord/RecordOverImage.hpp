/*
 * Test fixtures for UidRecord. RecordOverImage builds an image from UidImageFields, maps a storage
 * over those bytes and opens a record on it, so a test can read through the record and also look
 * at the raw bytes. UnreadableStorage fails every access and counts write attempts.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "UidImageBuilder.hpp"
#include "hardware/MemoryMappedRandomAccessStorage.hpp"
#include "hardware/UidRecord.hpp"

// A record over an image in memory that the builder made.
struct RecordOverImage {
    explicit RecordOverImage(const UidImageFields& fields = UidImageFields(), Lock* lock = nullptr)
        : image(buildUidImage(fields)), storage(image.data(), static_cast<uint32_t>(image.size())),
          record(&storage, lock)
    {
    }

    // Declared before storage and record because members are initialised in declaration order:
    // storage takes image.data() and image.size(), and record takes &storage.
    std::vector<uint8_t> image;
    MemoryMappedRandomAccessStorage storage;
    UidRecord record;
};

// A storage that answers nothing.
class UnreadableStorage : public RandomAccessStorageInterface {
public:
    uint32_t size() override { return UidRecordLayout::recordSize; }
    ErrorCode read(uint32_t, uint8_t*, uint32_t) override { return ErrorCode(1).push(2); }
    ErrorCode write(uint32_t, const uint8_t*, uint32_t) override
    {
        ++writes;
        return ErrorCode(1).push(2);
    }
    ErrorCode fill(uint32_t, uint8_t, uint32_t) override { return ErrorCode(1).push(2); }
    // Counted so a test can show that a failed read-modify-write never reached the write.
    int writes = 0;
};

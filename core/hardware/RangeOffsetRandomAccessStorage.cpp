/*
 * A window onto another storage, whose offsets start at 0. The window first checks the access
 * against its own size and checks that the shifted offset does not wrap. It then forwards the
 * access with offset_ added, and the storage below checks its own bounds.
 */
#include "hardware/RangeOffsetRandomAccessStorage.hpp"

#include <limits>

RangeOffsetRandomAccessStorage::RangeOffsetRandomAccessStorage(RandomAccessStorageInterface* storage,
                                                               uint32_t offset, uint32_t size)
    : storage_(storage), offset_(offset), size_(size)
{
}

bool RangeOffsetRandomAccessStorage::reaches(uint32_t offset, uint32_t length)
{
    // For example, offset_ 0x100 and size 0x80: read(0x10, buf, 4) reaches read(0x110, buf, 4)
    // below, while read(0x7E, buf, 4) fails here.
    return isInRange(offset, length) && offset <= std::numeric_limits<uint32_t>::max() - offset_;
}

ErrorCode RangeOffsetRandomAccessStorage::read(uint32_t offset, uint8_t* buffer, uint32_t length)
{
    if (!reaches(offset, length)) {
        return ErrorCode(1);
    }
    return storage_->read(offset_ + offset, buffer, length);
}

ErrorCode RangeOffsetRandomAccessStorage::write(uint32_t offset, const uint8_t* data, uint32_t length)
{
    if (!reaches(offset, length)) {
        return ErrorCode(1);
    }
    return storage_->write(offset_ + offset, data, length);
}

ErrorCode RangeOffsetRandomAccessStorage::fill(uint32_t offset, uint8_t byte, uint32_t length)
{
    if (!reaches(offset, length)) {
        return ErrorCode(1);
    }
    return storage_->fill(offset_ + offset, byte, length);
}

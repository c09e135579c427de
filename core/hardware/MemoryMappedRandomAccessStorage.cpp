/*
 * Gives a caller's memory buffer the storage interface. Each operation checks the area with
 * isInRange first, so an out-of-range access returns code 1 and changes nothing. A zero length
 * inside the range succeeds without touching memory. write uses memmove, so the source may overlap
 * the buffer itself.
 */
#include "hardware/MemoryMappedRandomAccessStorage.hpp"

#include <cstring>

MemoryMappedRandomAccessStorage::MemoryMappedRandomAccessStorage(void* memory, uint32_t size)
    : memory_(static_cast<uint8_t*>(memory)), size_(size)
{
}

ErrorCode MemoryMappedRandomAccessStorage::read(uint32_t offset, uint8_t* buffer, uint32_t length)
{
    if (!isInRange(offset, length)) {
        // For example, with size 16, read(12, buf, 8) fails, while read(16, buf, 0) passes the
        // check.
        return ErrorCode(1);
    }
    if (length != 0) {
        memcpy(buffer, memory_ + offset, length);
    }
    return ErrorCode::success;
}

ErrorCode MemoryMappedRandomAccessStorage::write(uint32_t offset, const uint8_t* data, uint32_t length)
{
    if (!isInRange(offset, length)) {
        return ErrorCode(1);
    }
    if (length != 0) {
        memmove(memory_ + offset, data, length);
    }
    return ErrorCode::success;
}

ErrorCode MemoryMappedRandomAccessStorage::fill(uint32_t offset, uint8_t byte, uint32_t length)
{
    if (!isInRange(offset, length)) {
        return ErrorCode(1);
    }
    if (length != 0) {
        memset(memory_ + offset, byte, length);
    }
    return ErrorCode::success;
}

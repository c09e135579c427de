/*
 * Block operations on any storage, done in chunks through a buffer of storageBlockBufferSize bytes
 * on the stack. A maxChunk of 0 means the whole buffer. An area outside the storage fails with
 * code 1 before any access. A failed read or write returns its error with 3 pushed on top. Outputs
 * are set only on success.
 */
#include "hardware/StorageBlockOperations.hpp"

#include <algorithm>
#include <cstring>

namespace {

uint32_t chunkLimit(uint32_t maxChunk)
{
    return maxChunk == 0 ? storageBlockBufferSize : std::min(maxChunk, storageBlockBufferSize);
}

// Calls visit(chunk, length) for each chunk of the area in order until it answers false.
template <typename Visit>
ErrorCode readChunks(RandomAccessStorageInterface& storage, uint32_t offset, uint32_t length,
                     uint32_t maxChunk, Visit visit)
{
    if (!storage.isInRange(offset, length)) {
        return ErrorCode(1);
    }
    // The range is checked once above, so offset + done cannot wrap inside the loop.
    uint8_t buffer[storageBlockBufferSize];
    const uint32_t limit = chunkLimit(maxChunk);
    uint32_t done = 0;
    while (done < length) {
        const uint32_t chunk = std::min(limit, length - done);
        ErrorCode result = storage.read(offset + done, buffer, chunk);
        if (result.failed()) {
            // Chunks already passed to visit stay visited, and the caller's output is left
            // unchanged.
            return result.push(3);
        }
        if (!visit(buffer, chunk, done)) {
            // Stopping early still returns success; the visitor holds the result.
            break;
        }
        done += chunk;
    }
    return ErrorCode::success;
}

} // namespace

ErrorCode moveStorageBlock(RandomAccessStorageInterface& storage, uint32_t offset, uint16_t length,
                           int32_t distance, uint32_t maxChunk)
{
    if (length == 0 || distance == 0) {
        return ErrorCode::success;
    }
    // Computed in 64 bits so that a negative or too large target is caught instead of wrapping.
    const int64_t target = static_cast<int64_t>(offset) + distance;
    if (!storage.isInRange(offset, length) || target < 0 || target > UINT32_MAX ||
        !storage.isInRange(static_cast<uint32_t>(target), length)) {
        return ErrorCode(1);
    }
    const uint32_t magnitude = distance > 0 ? static_cast<uint32_t>(distance)
                                            : static_cast<uint32_t>(-static_cast<int64_t>(distance));
    // A chunk is no longer than the distance, so a write never covers source bytes not yet read.
    // For example, offset 100, length 10, distance 4 copies 106..109 to 110, then 102..105 to 106,
    // then 100..101 to 104.
    const uint32_t limit = std::min({static_cast<uint32_t>(length), magnitude, chunkLimit(maxChunk)});
    uint8_t buffer[storageBlockBufferSize];
    uint32_t remaining = length;
    while (remaining > 0) {
        const uint32_t chunk = std::min(limit, remaining);
        // Moving up, the area's end goes first; moving down, its start.
        const uint32_t from = distance > 0 ? offset + remaining - chunk : offset + (length - remaining);
        const uint32_t to = static_cast<uint32_t>(static_cast<int64_t>(from) + distance);
        ErrorCode result = storage.read(from, buffer, chunk);
        if (result.failed()) {
            return result.push(3);
        }
        result = storage.write(to, buffer, chunk);
        if (result.failed()) {
            return result.push(3);
        }
        remaining -= chunk;
    }
    return ErrorCode::success;
}

ErrorCode compareStorageBlock(RandomAccessStorageInterface& storage, uint32_t offset, const uint8_t* data,
                              uint32_t length, bool& equal, uint32_t maxChunk)
{
    // An empty area has no chunks, so it compares equal.
    bool same = true;
    const ErrorCode result =
        readChunks(storage, offset, length, maxChunk, [&](const uint8_t* chunk, uint32_t size, uint32_t at) {
            // On the first differing chunk, same turns false and the visit stops.
            same = memcmp(chunk, data + at, size) == 0;
            return same;
        });
    if (!result.failed()) {
        equal = same;
    }
    return result;
}

ErrorCode hashStorageBlock(RandomAccessStorageInterface& storage, uint32_t offset, uint32_t length,
                           uint32_t& hash, uint32_t maxChunk)
{
    uint32_t value = 0;
    const ErrorCode result =
        readChunks(storage, offset, length, maxChunk, [&](const uint8_t* chunk, uint32_t size, uint32_t) {
            for (uint32_t i = 0; i < size; ++i) {
                // Multiplies by the constant and mixes in each byte in order. The value starts at
                // 0, so an empty area hashes to 0.
                value = (value * 0x811C9DC5u) ^ chunk[i];
            }
            return true;
        });
    if (!result.failed()) {
        hash = value;
    }
    return result;
}

ErrorCode sumStorageBlock(RandomAccessStorageInterface& storage, uint32_t offset, uint32_t length,
                          uint32_t& sum, uint32_t maxChunk)
{
    uint32_t value = 0;
    const ErrorCode result =
        readChunks(storage, offset, length, maxChunk, [&](const uint8_t* chunk, uint32_t size, uint32_t) {
            for (uint32_t i = 0; i < size; ++i) {
                // The sum wraps at 32 bits, and an empty area sums to 0.
                value += chunk[i];
            }
            return true;
        });
    if (!result.failed()) {
        sum = value;
    }
    return result;
}

/*
 * Keeps a RAM image of a whole storage so that reads never touch the storage itself. Each access
 * first passes ensure, which rejects ranges outside the image and performs the first load. Writes
 * and fills then go to the storage first and are mirrored into the image only when the storage
 * accepts them, so the image never holds bytes the storage refused.
 */
#include "hardware/WriteThroughCachedStorage.hpp"

#include <algorithm>
#include <cstring>

// The image is sized from the storage once and starts zeroed; loaded_ stays false until an access
// loads it.
WriteThroughCachedStorage::WriteThroughCachedStorage(RandomAccessStorageInterface* storage)
    : storage_(storage), copy_(storage->size(), 0)
{
}

ErrorCode WriteThroughCachedStorage::load()
{
    // Read beside the copy: a read that fails part-way must not leave old and new bytes mixed.
    std::vector<uint8_t> fresh(copy_.size());
    const ErrorCode result = storage_->read(0, fresh.data(), size());
    if (!result.failed()) {
        copy_.swap(fresh);
    }
    return result;
}

// Once the copy is loaded, later reads return these zeros, since ensure does not load again.
void WriteThroughCachedStorage::clear()
{
    std::fill(copy_.begin(), copy_.end(), 0);
}

ErrorCode WriteThroughCachedStorage::ensure(uint32_t offset, uint32_t length)
{
    // The range is checked before loading, so a bad range fails with code 1 without reading the
    // storage.
    if (!isInRange(offset, length)) {
        return ErrorCode(1);
    }
    if (!loaded_) {
        const ErrorCode result = load();
        if (result.failed()) {
            return result;
        }
        loaded_ = true;
    }
    return ErrorCode::success;
}

ErrorCode WriteThroughCachedStorage::read(uint32_t offset, uint8_t* buffer, uint32_t length)
{
    const ErrorCode result = ensure(offset, length);
    if (result.failed()) {
        return result;
    }
    if (length != 0) {
        memcpy(buffer, copy_.data() + offset, length);
    }
    return ErrorCode::success;
}

ErrorCode WriteThroughCachedStorage::write(uint32_t offset, const uint8_t* data, uint32_t length)
{
    ErrorCode result = ensure(offset, length);
    if (result.failed()) {
        return result;
    }
    result = storage_->write(offset, data, length);
    // A zero length skips the copy, but the storage's result is still returned.
    if (!result.failed() && length != 0) {
        memcpy(copy_.data() + offset, data, length);
    }
    return result;
}

ErrorCode WriteThroughCachedStorage::fill(uint32_t offset, uint8_t byte, uint32_t length)
{
    ErrorCode result = ensure(offset, length);
    if (result.failed()) {
        return result;
    }
    result = storage_->fill(offset, byte, length);
    if (!result.failed() && length != 0) {
        memset(copy_.data() + offset, byte, length);
    }
    return result;
}

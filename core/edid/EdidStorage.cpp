/*
 * ReadOnlyAccessEdidStorage binds one EdidHandle per slot at a fixed stride of kEdidBufferSize
 * bytes. AllocatingEdidStorage provides that buffer itself, zeroed. RandomAccessEdidStorage adds
 * writes that copy the bytes and then notify each callback. CachedEdidStorage asks the board
 * writer before any such write.
 */
#include "edid/EdidStorage.hpp"

#include <cstring>

ReadOnlyAccessEdidStorage::ReadOnlyAccessEdidStorage(uint32_t count, uint8_t* buffer)
    : buffer_(buffer), count_(count), handles_(new EdidHandle[count])
{
    for (uint32_t i = 0; i < count_; ++i) {
        edidInit(handles_[i], slotBytes(i));
    }
}

EdidHandle* ReadOnlyAccessEdidStorage::get(uint32_t index)
{
    return index < count_ ? &handles_[index] : nullptr;
}

// The buffer is made first, because the base constructor needs its address. owned_ then takes
// ownership. Moving the unique_ptr leaves the array where it is, so the handles stay bound. The
// "()" zero-fills the buffer.
AllocatingEdidStorage::AllocatingEdidStorage(uint32_t count)
    : AllocatingEdidStorage(
          count, std::unique_ptr<uint8_t[]>(new uint8_t[static_cast<size_t>(count) * kEdidBufferSize]()))
{
}

AllocatingEdidStorage::AllocatingEdidStorage(uint32_t count, std::unique_ptr<uint8_t[]> buffer)
    : ReadOnlyAccessEdidStorage(count, buffer.get()), owned_(std::move(buffer))
{
}

ErrorCode RandomAccessEdidStorage::write(uint32_t index, const EdidHandle& edid)
{
    if (!store(index, edid.bytes())) {
        return ErrorCode(2);
    }
    callBack(index);
    return ErrorCode::success;
}

void RandomAccessEdidStorage::addWriteCallback(EdidStorageWriteCallbackInterface* callback)
{
    if (callback != nullptr) {
        callbacks_.push_back(callback);
    }
}

bool RandomAccessEdidStorage::store(uint32_t index, const uint8_t* bytes)
{
    // Rejected before any byte is touched, so no callback runs for a bad index.
    if (index >= count()) {
        return false;
    }
    uint8_t* slot = slotBytes(index);
    // A slot written with its own bytes (a copy onto itself) stays as it is.
    if (slot != bytes) {
        std::memmove(slot, bytes, kEdidBufferSize);
    }
    return true;
}

void RandomAccessEdidStorage::callBack(uint32_t index)
{
    for (EdidStorageWriteCallbackInterface* callback : callbacks_) {
        callback->onEdidWritten(*this, index);
    }
}

// The writer is asked first. Memory and callbacks change only after the board has taken the EDID.
ErrorCode CachedEdidStorage::write(uint32_t index, const EdidHandle& edid)
{
    if (index >= count()) {
        return ErrorCode(2);
    }
    if (writer_ != nullptr) {
        const ErrorCode written = writer_->write(index, edid);
        if (written.failed()) {
            return written;
        }
    }
    return RandomAccessEdidStorage::write(index, edid);
}

/*
 * Implements the byte ring with three positions masked to the power-of-two size: bytes from read_
 * up to committed_ are readable, and bytes from committed_ up to write_ are written but not yet
 * published. Writers fill with put or putBytes, then publish with commit or discard with rollback.
 * Readers take bytes with read, get, or getReadChunk plus consume, and look ahead with peek and
 * find. Each method holds the mutex for its whole view of the positions, and copyOut relies on its
 * caller already holding it.
 */
#include "boardlink/ByteRingBuffer.hpp"

#include <cstring>

#include "Lock/ScopedLock.hpp"

// The size is clamped to 2^31. A size below 4 bytes, or a null or misaligned buffer, leaves
// buffer_ null and mask_ 0, so every masked count comes out 0. For example, log2Size 12 needs an
// address that is a multiple of 4096, and gives mask 4095.
ByteRingBuffer::ByteRingBuffer(uint8_t* buffer, uint32_t log2Size)
{
    if (log2Size > maxLog2Size) {
        log2Size = maxLog2Size;
    }
    if (log2Size < 2 || buffer == nullptr) {
        return;
    }
    const uint64_t size = uint64_t{1} << log2Size;
    if (reinterpret_cast<uintptr_t>(buffer) % size != 0) {
        return;
    }
    buffer_ = buffer;
    mask_ = static_cast<uint32_t>(size - 1);
}

bool ByteRingBuffer::isEmpty()
{
    ScopedLock hold(mutex_);
    return read_ == committed_;
}

bool ByteRingBuffer::isFull()
{
    ScopedLock hold(mutex_);
    // The null check matters because with mask 0, (committed_ + 1) & 0 equals read_ 0, which would
    // report an unusable ring as full.
    return buffer_ != nullptr && ((committed_ + 1) & mask_) == read_;
}

uint32_t ByteRingBuffer::getFreeSpace()
{
    ScopedLock hold(mutex_);
    // Unsigned wraparound keeps the masked result right. With 16 bytes, read 3 and committed 10,
    // free is (3-10-1)&15 = 8 and used is 7, and 8 + 7 gives the 15-byte capacity.
    return (read_ - committed_ - 1) & mask_;
}

uint32_t ByteRingBuffer::getUncommittedFreeSpace()
{
    ScopedLock hold(mutex_);
    // This is measured against write_, so uncommitted bytes already take room from further puts.
    return (read_ - write_ - 1) & mask_;
}

uint32_t ByteRingBuffer::getUsedSpace()
{
    ScopedLock hold(mutex_);
    return (committed_ - read_) & mask_;
}

uint8_t* ByteRingBuffer::put(uint8_t byte)
{
    ScopedLock hold(mutex_);
    if (((read_ - write_ - 1) & mask_) == 0) {
        return nullptr;
    }
    uint8_t* at = buffer_ + write_;
    *at = byte;
    write_ = (write_ + 1) & mask_;
    return at;
}

void ByteRingBuffer::commit()
{
    ScopedLock hold(mutex_);
    committed_ = write_;
}

void ByteRingBuffer::rollback()
{
    ScopedLock hold(mutex_);
    write_ = committed_;
}

uint32_t ByteRingBuffer::putBytes(const uint8_t* data, uint32_t n)
{
    ScopedLock hold(mutex_);
    const uint32_t room = (read_ - write_ - 1) & mask_;
    if (n > room) {
        n = room;
    }
    // first counts the bytes before the buffer's end. With 16 bytes, write 14 and n 5, two bytes
    // go at 14 and 15, three go at 0 to 2, and write_ ends at 3.
    const uint32_t first = n < mask_ + 1 - write_ ? n : mask_ + 1 - write_;
    if (first != 0) {
        std::memcpy(buffer_ + write_, data, first);
    }
    if (n > first) {
        std::memcpy(buffer_, data + first, n - first);
    }
    write_ = (write_ + n) & mask_;
    return n;
}

uint32_t ByteRingBuffer::writeAndCommit(const uint8_t* data, uint32_t n, bool allOrNothing)
{
    const uint32_t count = putBytes(data, n);
    // rollback resets write_ to committed_, so it also drops bytes put earlier and never
    // committed. In the same way, commit publishes them.
    if (allOrNothing && count != n) {
        rollback();
        return 0;
    }
    commit();
    return count;
}

uint8_t* ByteRingBuffer::getReadChunk(uint32_t& length)
{
    ScopedLock hold(mutex_);
    // When the readable bytes wrap, only the part up to the buffer's end is returned. The caller
    // consumes it and asks again for the rest. An empty ring gives length 0.
    length = read_ <= committed_ ? committed_ - read_ : mask_ + 1 - read_;
    return buffer_ + read_;
}

void ByteRingBuffer::consume(uint32_t n)
{
    ScopedLock hold(mutex_);
    if (n <= ((committed_ - read_) & mask_)) {
        read_ = (read_ + n) & mask_;
    } else {
        read_ = committed_;
    }
}

uint8_t ByteRingBuffer::get()
{
    ScopedLock hold(mutex_);
    // An empty ring and a stored zero byte give the same result.
    if (read_ == committed_) {
        return 0;
    }
    const uint8_t byte = buffer_[read_];
    read_ = (read_ + 1) & mask_;
    return byte;
}

// The caller must hold the mutex and clamp n to the readable count; no check is made here.
uint32_t ByteRingBuffer::copyOut(uint32_t from, uint8_t* destination, uint32_t n) const
{
    const uint32_t first = n < mask_ + 1 - from ? n : mask_ + 1 - from;
    if (first != 0) {
        std::memcpy(destination, buffer_ + from, first);
    }
    if (n > first) {
        std::memcpy(destination + first, buffer_, n - first);
    }
    return n;
}

uint32_t ByteRingBuffer::read(uint8_t* destination, uint32_t n)
{
    ScopedLock hold(mutex_);
    const uint32_t used = (committed_ - read_) & mask_;
    if (n > used) {
        n = used;
    }
    copyOut(read_, destination, n);
    read_ = (read_ + n) & mask_;
    return n;
}

uint32_t ByteRingBuffer::peek(uint8_t* destination, uint32_t n)
{
    ScopedLock hold(mutex_);
    const uint32_t used = (committed_ - read_) & mask_;
    return copyOut(read_, destination, n < used ? n : used);
}

bool ByteRingBuffer::find(uint8_t byte, uint32_t& offset)
{
    ScopedLock hold(mutex_);
    if (read_ == committed_) {
        return false;
    }
    // The search runs in two segments. With 16 bytes, read 14 and committed 3, first is 2, and a
    // match at index 1 gives offset 2 + 1 = 3.
    const uint32_t first = read_ < committed_ ? committed_ - read_ : mask_ + 1 - read_;
    if (const void* at = std::memchr(buffer_ + read_, byte, first)) {
        offset = static_cast<uint32_t>(static_cast<const uint8_t*>(at) - (buffer_ + read_));
        return true;
    }
    // A second segment exists only when the readable bytes wrap past the end.
    if (read_ > committed_ && committed_ != 0) {
        if (const void* at = std::memchr(buffer_, byte, committed_)) {
            offset = first + static_cast<uint32_t>(static_cast<const uint8_t*>(at) - buffer_);
            return true;
        }
    }
    return false;
}

bool ByteRingBuffer::skipWhile(uint8_t byte)
{
    ScopedLock hold(mutex_);
    while (read_ != committed_ && buffer_[read_] == byte) {
        read_ = (read_ + 1) & mask_;
    }
    return read_ == committed_;
}

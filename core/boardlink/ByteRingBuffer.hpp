#pragma once

#include <cstdint>

#include "Lock/Lock.hpp"

// A power-of-two byte queue over a caller-owned buffer aligned to its own size, for one
// producer and one consumer. The producer writes behind the committed end (uncommitted bytes
// it may still patch through the address put() returns), then publishes them with commit() or
// drops them with rollback(). One byte always stays free: a ring of 2^n bytes holds 2^n - 1.
//
// A ring whose buffer is not aligned to its size, or whose log2Size is below 2, is unusable:
// always empty, every put fails, every free-space query answers 0.
//
// Each operation takes the ring's mutex for its own look at the positions; a position sampled
// by one side may be stale by the time it is used, which is safe because the other side can only
// add readable bytes or free room.
class ByteRingBuffer {
public:
    static constexpr uint32_t maxLog2Size = 31;

    // buffer is not owned and must outlive the ring.
    ByteRingBuffer(uint8_t* buffer, uint32_t log2Size);
    ByteRingBuffer(const ByteRingBuffer&) = delete;
    ByteRingBuffer& operator=(const ByteRingBuffer&) = delete;

    bool isUsable() const { return buffer_ != nullptr; }
    uint32_t capacity() const { return mask_; }

    bool isEmpty();
    bool isFull();
    uint32_t getFreeSpace();
    uint32_t getUncommittedFreeSpace();
    uint32_t getUsedSpace();

    // Null when the ring has no room behind the write end; else where the byte now lies.
    uint8_t* put(uint8_t byte);
    void commit();
    void rollback();
    // Puts bytes (uncommitted) until one does not fit: how many went in.
    uint32_t putBytes(const uint8_t* data, uint32_t n);
    // putBytes then commit; with allOrNothing, a short put is rolled back and the result is 0.
    uint32_t writeAndCommit(const uint8_t* data, uint32_t n, bool allOrNothing);

    // The read position, with the readable bytes that follow it before the buffer wraps.
    uint8_t* getReadChunk(uint32_t& length);
    // Drops n readable bytes; more than are readable drops them all.
    void consume(uint32_t n);
    // The byte at the read position, consumed; 0 when empty.
    uint8_t get();
    // Copies and consumes up to n readable bytes: the count.
    uint32_t read(uint8_t* destination, uint32_t n);
    // Copies up to n readable bytes without consuming them: the count.
    uint32_t peek(uint8_t* destination, uint32_t n);
    // Distance from the read position to the first readable byte equal to byte.
    bool find(uint8_t byte, uint32_t& offset);
    // Consumes leading bytes equal to byte; true when the ring is empty afterwards.
    bool skipWhile(uint8_t byte);

private:
    uint32_t copyOut(uint32_t from, uint8_t* destination, uint32_t n) const;

    Mutex mutex_;
    uint8_t* buffer_ = nullptr;
    uint32_t mask_ = 0;
    // Offsets into the buffer, each below its size.
    uint32_t read_ = 0;
    uint32_t write_ = 0;
    uint32_t committed_ = 0;
};

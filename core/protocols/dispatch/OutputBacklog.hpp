#pragma once

#include <cstddef>
#include <string>

// Bytes of answers that a transport could not write yet, oldest first. A transport writes
// without blocking: what the descriptor does not take now waits here until it becomes
// writable again, so that one peer that stops reading holds up nobody else.
//
// Not locked: the transport's own write lock guards it.
class OutputBacklog {
public:
    // Past this many unsent bytes a peer is taken for one that does not read.
    static constexpr size_t defaultLimit = size_t{1} << 20;

    bool empty() const { return head_ == bytes_.size(); }
    size_t size() const { return bytes_.size() - head_; }
    const char* data() const { return bytes_.data() + head_; }

    void append(const char* bytes, size_t length);
    // Forgets the first length bytes (at most size()).
    void consume(size_t length);
    // Forgets everything and returns the storage.
    void clear();

private:
    std::string bytes_;
    size_t head_ = 0; // bytes_[0, head_) are written
};

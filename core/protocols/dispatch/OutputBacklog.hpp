#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

// Bytes of answers that a transport could not write yet, oldest first. A transport writes
// without blocking: what the descriptor does not take now waits here until it becomes
// writable again, so that one peer that stops reading holds up nobody else.
//
// It also counts how many of the waiting bytes are output the client did not ask for
// (notifications): answers are bounded by the client's requests, which a transport holds back
// while its backlog is long, but notifications to a peer that does not read are not. Those can
// be dropped without touching an answer: each one is kept as a piece of its own.
//
// Not locked: the transport's own write lock guards it.
class OutputBacklog {
public:
    // Past this many unsent bytes of output nobody asked for, a peer is taken for one that does
    // not read.
    static constexpr size_t defaultLimit = size_t{1} << 20;
    // Above this many unsent bytes a transport holds its client's requests back (it is not
    // read and what it sent waits), so answers are made little ahead of the reader.
    static constexpr size_t pushbackBound = 64 * 1024;

    bool empty() const { return head_ == bytes_.size(); }
    size_t size() const { return bytes_.size() - head_; }
    const char* data() const { return bytes_.data() + head_; }
    // How many of the size() bytes were appended as unrequested.
    size_t unrequestedSize() const { return unrequested_; }

    // One piece of output (an answer, a notification) followed by padding zero bytes; requested:
    // it answers a request of the client.
    void append(const char* bytes, size_t length, bool requested = true, size_t padding = 0);
    // Forgets the first length bytes (at most size()).
    void consume(size_t length);
    // Forgets everything and returns the storage.
    void clear();
    // Forgets the pieces nobody asked for, except one partly written (the peer has its start;
    // without the rest it would take what follows for part of it). The answers stay, in order.
    // The number of bytes forgotten.
    size_t dropUnrequested();

private:
    // An unrequested piece: the stream positions of its first byte and of the byte after it.
    struct Span {
        uint64_t start;
        uint64_t end;
    };

    std::string bytes_;
    size_t head_ = 0;      // bytes_[0, head_) are written
    uint64_t written_ = 0; // stream position of the first unsent byte
    size_t unrequested_ = 0;
    std::deque<Span> unrequestedSpans_; // in stream order, each ending behind written_
};

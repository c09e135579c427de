#pragma once

#include <cstdint>

class ByteRingBuffer;

// Writes one frame into a ring: the COBS encoding of [checksum, 0x00, payload] (or of the
// payload alone without checksum), then the 0x00 delimiter. Nothing of the frame is visible to
// the ring's reader before end(). The encoder assumes every byte fits: its user checks the
// room (maxEncodedSize) before each write. No lock of its own.
class CobsFrameEncoder {
public:
    // ring is not owned.
    explicit CobsFrameEncoder(ByteRingBuffer* ring);

    static uint32_t maxEncodedSize(uint32_t n) { return n / 254 + n + 2; }

    // False when the ring had no room for the frame's first bytes: the frame must be aborted,
    // even if room frees up before its pieces are written.
    bool begin(bool withChecksum);
    void write(const uint8_t* data, uint32_t n);
    // Closes the last block, puts the delimiter, patches the header and commits.
    void end();
    // Drops the frame (the ring's uncommitted bytes).
    void abort();

private:
    // Stores the current code at the open code byte and opens a new block.
    void closeBlock();

    ByteRingBuffer* ring_;
    uint8_t* codeByte_ = nullptr;
    uint8_t code_ = 1;
    uint8_t* header_[2] = {nullptr, nullptr};
    uint8_t checksum_ = 0;
    bool withChecksum_ = false;
};

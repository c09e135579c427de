#pragma once

#include <cstdint>

class ByteRingBuffer;

// Reads one frame at a time out of a ring (the frame format of CobsFrameEncoder). Calling
// order: beginFrame, then decode until it returns fewer bytes than asked or remaining() is 0,
// then finishFrame. No lock of its own.
class CobsDecoder {
public:
    // Why the last beginFrame returned false.
    enum class Drop : uint8_t {
        None,      // a frame is open
        NoFrame,   // no complete frame in the ring
        Overflow,  // a full ring without any delimiter was emptied
        TooShort,  // fewer than three encoded bytes: dropped
        BadHeader, // a header other than 02 S or 01 01: dropped
    };

    // ring is not owned.
    explicit CobsDecoder(ByteRingBuffer* ring);

    bool beginFrame(bool withChecksum);
    // Up to max payload bytes of the open frame into out: the count.
    uint32_t decode(uint8_t* out, uint32_t max);
    // Encoded bytes of the open frame not taken from the ring yet, delimiter excluded.
    uint32_t remaining() const { return remaining_; }
    // Drops what is left of the frame with its delimiter; false on a checksum mismatch.
    bool finishFrame();

    Drop lastDrop() const { return drop_; }

private:
    bool dropFrame(Drop reason);

    ByteRingBuffer* ring_;
    uint32_t position_ = 0;
    uint8_t code_ = 0;
    bool withChecksum_ = false;
    uint8_t expectedChecksum_ = 0;
    uint8_t computedChecksum_ = 0;
    uint32_t remaining_ = 0;
    Drop drop_ = Drop::NoFrame;
};

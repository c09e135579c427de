/*
 * Decodes COBS frames one at a time from a byte ring, in pieces of any size. beginFrame finds the
 * next 0x00 delimiter, checks and strips the optional two-byte checksum header and takes the first
 * code byte. decode keeps position_, code_ and remaining_ between calls, so a frame can be drained
 * through a small buffer. finishFrame discards the unread rest and compares the payload's byte sum
 * with the header's.
 */
#include "boardlink/CobsDecoder.hpp"

#include <cstring>

#include "boardlink/ByteRingBuffer.hpp"

CobsDecoder::CobsDecoder(ByteRingBuffer* ring) : ring_(ring)
{
}

bool CobsDecoder::dropFrame(Drop reason)
{
    // With code_ at 0, decode returns 0 until the next successful beginFrame.
    remaining_ = 0;
    code_ = 0;
    drop_ = reason;
    return false;
}

bool CobsDecoder::beginFrame(bool withChecksum)
{
    position_ = 0;
    withChecksum_ = withChecksum;
    // Delimiters left over from earlier frames are dropped first, so length below counts only this
    // frame's encoded bytes.
    ring_->skipWhile(0x00);
    uint32_t length = 0;
    if (!ring_->find(0x00, length)) {
        // A full ring without a delimiter can never yield a frame.
        if (ring_->isFull()) {
            ring_->consume(ring_->getUsedSpace());
            return dropFrame(Drop::Overflow);
        }
        return dropFrame(Drop::NoFrame);
    }
    if (withChecksum) {
        if (length <= 2) {
            ring_->consume(length);
            return dropFrame(Drop::TooShort);
        }
        // length now counts the bytes after the header. A header of 02 S carries a non-zero
        // checksum S, and 01 01 stands for a zero checksum.
        length -= 2;
        const uint8_t first = ring_->get();
        if (first == 2) {
            expectedChecksum_ = ring_->get();
        } else if (first == 1) {
            if (ring_->get() != 1) {
                ring_->consume(length);
                ring_->skipWhile(0x00);
                return dropFrame(Drop::BadHeader);
            }
            expectedChecksum_ = 0;
        } else {
            ring_->consume(length + 1);
            ring_->skipWhile(0x00);
            return dropFrame(Drop::BadHeader);
        }
        computedChecksum_ = 0;
    }
    // One less for the code byte read next; the delimiter stays in the ring for finishFrame.
    remaining_ = length - 1;
    code_ = ring_->get();
    drop_ = Drop::None;
    return true;
}

uint32_t CobsDecoder::decode(uint8_t* out, uint32_t max)
{
    if (code_ == 0) {
        return 0;
    }
    uint32_t produced = 0;
    while (produced < max && remaining_ > 0) {
        // The block is done. A code below 255 stands for a 0x00 after its data, which is emitted
        // only when another code byte follows. Example: 02 11 02 22 00 decodes to 11 00 22,
        // because after 11 the block ends, 00 is emitted and code 02 opens the block holding 22.
        if (position_ + 1 >= code_) {
            if (code_ < 255) {
                out[produced++] = 0x00;
            }
            --remaining_;
            position_ = 0;
            code_ = ring_->get();
            if (code_ == 0) {
                remaining_ = 0;
                return produced;
            }
            continue;
        }
        // The rest of the block's data bytes in one copy.
        uint32_t run = static_cast<uint32_t>(code_ - 1 - position_);
        if (run > max - produced) {
            run = max - produced;
        }
        if (run > remaining_) {
            run = remaining_;
        }
        const uint32_t got = ring_->peek(out + produced, run);
        const void* zero = std::memchr(out + produced, 0, got);
        const uint32_t good =
            zero != nullptr ? static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - (out + produced))
                            : got;
        ring_->consume(good);
        // The checksum is the payload's byte sum modulo 256; the implicit zeros add nothing to it.
        uint8_t sum = computedChecksum_;
        for (uint32_t i = 0; i < good; ++i) {
            sum = static_cast<uint8_t>(sum + out[produced + i]);
        }
        computedChecksum_ = sum;
        produced += good;
        remaining_ -= good;
        position_ += good;
        if (good < run) {
            // A 0x00 inside the frame (or the ring ran dry): the frame ends here.
            if (zero != nullptr) {
                ring_->consume(1);
            }
            code_ = 0;
            remaining_ = 0;
            position_ = 0;
            return produced;
        }
    }
    return produced;
}

bool CobsDecoder::finishFrame()
{
    ring_->consume(remaining_);
    remaining_ = 0;
    code_ = 0;
    ring_->skipWhile(0x00);
    // The sum covers only the bytes decode returned, so a frame not read to its end is compared on
    // part of its payload.
    return !withChecksum_ || expectedChecksum_ == computedChecksum_;
}

/*
 * Encodes a frame into a byte ring with COBS while its payload arrives in pieces. Placeholder
 * bytes are put for the checksum header and for each block's code, and they are patched once their
 * values are known. end() commits the whole frame, so the reader never sees part of one.
 */
#include "boardlink/CobsFrameEncoder.hpp"

#include <cstring>

#include "boardlink/ByteRingBuffer.hpp"

CobsFrameEncoder::CobsFrameEncoder(ByteRingBuffer* ring) : ring_(ring)
{
}

bool CobsFrameEncoder::begin(bool withChecksum)
{
    code_ = 1;
    withChecksum_ = withChecksum;
    checksum_ = 0;
    bool headerPut = true;
    if (withChecksum) {
        header_[0] = ring_->put(0x00);
        header_[1] = ring_->put(0x00);
        headerPut = header_[0] != nullptr && header_[1] != nullptr;
    }
    codeByte_ = ring_->put(0x01);
    return headerPut && codeByte_ != nullptr;
}

void CobsFrameEncoder::closeBlock()
{
    if (codeByte_ != nullptr) {
        *codeByte_ = code_;
    }
    code_ = 1;
    codeByte_ = ring_->put(0x01);
}

void CobsFrameEncoder::write(const uint8_t* data, uint32_t n)
{
    // Whole runs of non-zero bytes at a time: one search and one copy per run.
    while (n > 0) {
        // A block holds at most 254 data bytes, which is reached when code_ is 255.
        const uint32_t blockRoom = 255u - code_;
        const uint32_t window = n < blockRoom ? n : blockRoom;
        const void* zero = std::memchr(data, 0, window);
        const uint32_t run =
            zero != nullptr ? static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - data) : window;
        if (run != 0) {
            ring_->putBytes(data, run);
            uint8_t sum = checksum_;
            for (uint32_t i = 0; i < run; ++i) {
                sum = static_cast<uint8_t>(sum + data[i]);
            }
            checksum_ = sum;
            code_ = static_cast<uint8_t>(code_ + run);
            data += run;
            n -= run;
            if (code_ == 255) {
                closeBlock();
                continue;
            }
        }
        // A zero is never stored: it closes the block, and the block's code records its distance.
        // Example: 11 00 22 becomes 02 11 02 22.
        if (zero != nullptr) {
            closeBlock();
            ++data;
            --n;
        }
    }
}

void CobsFrameEncoder::end()
{
    if (codeByte_ != nullptr) {
        *codeByte_ = code_;
    }
    ring_->put(0x00);
    // With a checksum, the header reads 02 S when the payload's byte sum S is non-zero and 01 01
    // when it is zero; these are the COBS forms of S 00 and of 00 00.
    if (withChecksum_ && header_[0] != nullptr && header_[1] != nullptr) {
        *header_[0] = checksum_ != 0 ? 0x02 : 0x01;
        *header_[1] = checksum_ != 0 ? checksum_ : 0x01;
    }
    ring_->commit();
    codeByte_ = nullptr;
}

void CobsFrameEncoder::abort()
{
    ring_->rollback();
    codeByte_ = nullptr;
}

#pragma once

#include <cstddef>
#include <cstdint>

// Sizes of the EDID buffer every holder keeps: the base block and two extension blocks.
inline constexpr size_t kEdidBlockSize = 128;
inline constexpr size_t kEdidBlockCount = 3;
inline constexpr size_t kEdidBufferSize = kEdidBlockSize * kEdidBlockCount;
inline constexpr size_t kEdidEmptyAreaSize = 32;
// Every descriptor, in the base block and in a CEA-861 timing area, is 18 bytes.
inline constexpr size_t kEdidDescriptorSize = 18;

// The area that every lookup finding nothing points at: 32 zero bytes in read-only memory, so
// every field read through it is 0 and a write through it faults at once instead of corrupting.
uint8_t* edidEmptyArea();

// Base of every view of the codec: one pointer to the first byte of the structure it describes.
// A view owns nothing, never checks where it points and is passed by value; the lookups decide
// where views point. A default view is the empty view.
class EdidView {
public:
    EdidView() : bytes_(edidEmptyArea()) {}
    explicit EdidView(uint8_t* bytes) : bytes_(bytes) {}

    uint8_t* bytes() const { return bytes_; }
    // True for the view a lookup returns when it found nothing.
    bool isEmpty() const { return bytes_ == edidEmptyArea(); }

private:
    uint8_t* bytes_;
};

// Sum of a 128-byte block modulo 256; a block is intact when it is 0.
uint8_t edidBlockSum(const uint8_t* block);
bool edidBlockChecksumValid(const uint8_t* block);
// Writes byte 127 so that the block sums to 0.
void edidFixBlockChecksum(uint8_t* block);

// Little-endian fields shared by several structures.
inline uint16_t edidReadLe16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline void edidWriteLe16(uint8_t* p, uint16_t value)
{
    p[0] = static_cast<uint8_t>(value & 0xFF);
    p[1] = static_cast<uint8_t>(value >> 8);
}

// Sets or clears the mask's bits in one byte.
inline void edidSetBits(uint8_t& byte, uint8_t mask, bool on)
{
    byte = static_cast<uint8_t>(on ? (byte | mask) : (byte & ~mask));
}

/*
 * Reads and writes the fields of an 18-byte detailed timing descriptor through DetailedTimingView.
 * Most sizes are 8 low bits in their own byte plus high bits packed into a shared byte, described
 * by SplitField; the vertical porch and sync width are packed across bytes 10 and 11 as
 * NibbleField. Setters refuse a value too wide for its field and rewrite only that field's bits,
 * so fields sharing a byte stay intact. Byte 17 holds interlace, stereo and sync bits, and bits
 * 3-1 change meaning with bits 4 and 3.
 */
#include "edid/DetailedTiming.hpp"

namespace {

// A field split into a low byte and high bits elsewhere in the descriptor.
struct SplitField {
    uint8_t lowByte;
    uint8_t highByte;
    uint8_t highShift; // position of the high bits in highByte
    uint8_t highBits;  // number of high bits
};

// Byte layout of the detailed timing descriptor.
constexpr SplitField kHorizontalActive{2, 4, 4, 4};
// Each field holds 8 + highBits bits: 12-bit sizes reach 4095, while the horizontal porch and sync
// width, with 2 high bits, reach 1023.
constexpr SplitField kHorizontalBlanking{3, 4, 0, 4};
constexpr SplitField kVerticalActive{5, 7, 4, 4};
constexpr SplitField kVerticalBlanking{6, 7, 0, 4};
constexpr SplitField kHorizontalFrontPorch{8, 11, 6, 2};
constexpr SplitField kHorizontalSyncWidth{9, 11, 4, 2};
constexpr SplitField kHorizontalImageSize{12, 14, 4, 4};
constexpr SplitField kVerticalImageSize{13, 14, 0, 4};

// The vertical porch and sync share byte 10 (4 bits each) and byte 11 (2 bits each).
struct NibbleField {
    uint8_t lowShift;  // in byte 10
    uint8_t highShift; // in byte 11
};
// Vertical front porch: upper nibble of byte 10 and bits 2-3 of byte 11; sync width: lower nibble
// and bits 0-1. Both reach 63.
constexpr NibbleField kVerticalFrontPorch{4, 2};
constexpr NibbleField kVerticalSyncWidth{0, 0};

constexpr uint8_t kFlags = 17;
constexpr uint8_t kInterlaced = 0x80;
// Bits 6, 5 and 0 of byte 17 encode the stereo mode together.
constexpr uint8_t kStereoMask = 0x61;
constexpr uint8_t kDigitalSync = 0x10;
constexpr uint8_t kSyncBit3 = 0x08;
constexpr uint8_t kSyncBit2 = 0x04;
constexpr uint8_t kSyncBit1 = 0x02;

// Byte 17 bits of each stereo mode, indexed by the mode.
constexpr uint8_t kStereoBits[] = {0x00, 0x20, 0x40, 0x21, 0x41, 0x60, 0x61};

unsigned readSplit(const DetailedTimingView& dtd, const SplitField& field)
{
    const uint8_t* b = dtd.bytes();
    // Example, horizontal active {2, 4, 4, 4}: byte 2 = 0x80 and upper nibble 7 in byte 4 give
    // 0x780 = 1920; the lower nibble of byte 4 belongs to horizontal blanking.
    const unsigned high = (b[field.highByte] >> field.highShift) & ((1u << field.highBits) - 1);
    return b[field.lowByte] | (high << 8);
}

bool writeSplit(const DetailedTimingView& dtd, const SplitField& field, unsigned value)
{
    // With 4 high bits, 4096 and above are refused, with 2 high bits 1024; nothing is written
    // then.
    if (value >= (1u << (8 + field.highBits))) {
        return false;
    }
    uint8_t* b = dtd.bytes();
    // Only the field's bits in the high byte are replaced, so the neighbour sharing it keeps its
    // value.
    const unsigned mask = ((1u << field.highBits) - 1) << field.highShift;
    b[field.lowByte] = static_cast<uint8_t>(value & 0xFF);
    b[field.highByte] =
        static_cast<uint8_t>((b[field.highByte] & ~mask) | (((value >> 8) << field.highShift) & mask));
    return true;
}

unsigned readNibble(const DetailedTimingView& dtd, const NibbleField& field)
{
    const uint8_t* b = dtd.bytes();
    return ((b[10] >> field.lowShift) & 0x0F) | (((b[11] >> field.highShift) & 0x03) << 4);
}

bool writeNibble(const DetailedTimingView& dtd, const NibbleField& field, unsigned value)
{
    // Six bits: 64 and above are refused with bytes 10 and 11 unchanged.
    if (value >= 64) {
        return false;
    }
    uint8_t* b = dtd.bytes();
    b[10] = static_cast<uint8_t>((b[10] & ~(0x0F << field.lowShift)) | ((value & 0x0F) << field.lowShift));
    b[11] = static_cast<uint8_t>((b[11] & ~(0x03 << field.highShift)) |
                                 (((value >> 4) & 0x03) << field.highShift));
    return true;
}

uint8_t flags(const DetailedTimingView& dtd)
{
    return dtd.bytes()[kFlags];
}

} // namespace

bool dtdIsValid(DetailedTimingView dtd)
{
    // A descriptor with pixel clock 0 does not count as a timing.
    return dtdPixelClock(dtd) != 0;
}

uint16_t dtdPixelClock(DetailedTimingView dtd)
{
    // Little-endian in bytes 0-1, in units of 10 kHz as dtdRefreshRate uses it.
    return edidReadLe16(dtd.bytes());
}

void dtdSetPixelClock(DetailedTimingView dtd, uint16_t clock)
{
    edidWriteLe16(dtd.bytes(), clock);
}

unsigned dtdHorizontalActive(DetailedTimingView dtd)
{
    return readSplit(dtd, kHorizontalActive);
}

bool dtdSetHorizontalActive(DetailedTimingView dtd, unsigned value)
{
    return writeSplit(dtd, kHorizontalActive, value);
}

unsigned dtdHorizontalBlanking(DetailedTimingView dtd)
{
    return readSplit(dtd, kHorizontalBlanking);
}

bool dtdSetHorizontalBlanking(DetailedTimingView dtd, unsigned value)
{
    return writeSplit(dtd, kHorizontalBlanking, value);
}

unsigned dtdVerticalActive(DetailedTimingView dtd)
{
    return readSplit(dtd, kVerticalActive);
}

bool dtdSetVerticalActive(DetailedTimingView dtd, unsigned value)
{
    return writeSplit(dtd, kVerticalActive, value);
}

unsigned dtdVerticalBlanking(DetailedTimingView dtd)
{
    return readSplit(dtd, kVerticalBlanking);
}

bool dtdSetVerticalBlanking(DetailedTimingView dtd, unsigned value)
{
    return writeSplit(dtd, kVerticalBlanking, value);
}

unsigned dtdHorizontalFrontPorch(DetailedTimingView dtd)
{
    return readSplit(dtd, kHorizontalFrontPorch);
}

bool dtdSetHorizontalFrontPorch(DetailedTimingView dtd, unsigned value)
{
    return writeSplit(dtd, kHorizontalFrontPorch, value);
}

unsigned dtdHorizontalSyncWidth(DetailedTimingView dtd)
{
    return readSplit(dtd, kHorizontalSyncWidth);
}

bool dtdSetHorizontalSyncWidth(DetailedTimingView dtd, unsigned value)
{
    return writeSplit(dtd, kHorizontalSyncWidth, value);
}

unsigned dtdVerticalFrontPorch(DetailedTimingView dtd)
{
    return readNibble(dtd, kVerticalFrontPorch);
}

bool dtdSetVerticalFrontPorch(DetailedTimingView dtd, unsigned value)
{
    return writeNibble(dtd, kVerticalFrontPorch, value);
}

unsigned dtdVerticalSyncWidth(DetailedTimingView dtd)
{
    return readNibble(dtd, kVerticalSyncWidth);
}

bool dtdSetVerticalSyncWidth(DetailedTimingView dtd, unsigned value)
{
    return writeNibble(dtd, kVerticalSyncWidth, value);
}

unsigned dtdHorizontalImageSize(DetailedTimingView dtd)
{
    return readSplit(dtd, kHorizontalImageSize);
}

bool dtdSetHorizontalImageSize(DetailedTimingView dtd, unsigned value)
{
    return writeSplit(dtd, kHorizontalImageSize, value);
}

unsigned dtdVerticalImageSize(DetailedTimingView dtd)
{
    return readSplit(dtd, kVerticalImageSize);
}

bool dtdSetVerticalImageSize(DetailedTimingView dtd, unsigned value)
{
    return writeSplit(dtd, kVerticalImageSize, value);
}

void dtdSetHorizontalBorder(DetailedTimingView dtd, uint8_t value)
{
    dtd.bytes()[15] = value;
}

void dtdSetVerticalBorder(DetailedTimingView dtd, uint8_t value)
{
    dtd.bytes()[16] = value;
}

bool dtdIsInterlaced(DetailedTimingView dtd)
{
    return (flags(dtd) & kInterlaced) != 0;
}

void dtdSetInterlaced(DetailedTimingView dtd, bool on)
{
    edidSetBits(dtd.bytes()[kFlags], kInterlaced, on);
}

void dtdSetStereoMode(DetailedTimingView dtd, unsigned mode)
{
    uint8_t& b = dtd.bytes()[kFlags];
    b = static_cast<uint8_t>(b & ~kStereoMask);
    // Modes 0-6 index kStereoBits; any other mode only clears the stereo bits, which leaves mode
    // 0's pattern.
    if (mode < sizeof(kStereoBits)) {
        b = static_cast<uint8_t>(b | kStereoBits[mode]);
    }
}

bool dtdIsAnalogSync(DetailedTimingView dtd)
{
    // Bit 4 clear means analog sync; bits 3, 2 and 1 then mean bipolar, serrations and sync on all
    // RGB.
    return (flags(dtd) & kDigitalSync) == 0;
}

bool dtdIsBipolar(DetailedTimingView dtd)
{
    return dtdIsAnalogSync(dtd) && (flags(dtd) & kSyncBit3) != 0;
}

bool dtdSyncOnAllRgb(DetailedTimingView dtd)
{
    return dtdIsAnalogSync(dtd) && (flags(dtd) & kSyncBit1) != 0;
}

bool dtdHasSerrations(DetailedTimingView dtd)
{
    // Bit 2 means serrations for analog and digital composite sync, but vertical polarity for
    // digital separate sync.
    return (dtdIsAnalogSync(dtd) || dtdIsDigitalComposite(dtd)) && (flags(dtd) & kSyncBit2) != 0;
}

bool dtdIsDigitalSync(DetailedTimingView dtd)
{
    return !dtdIsAnalogSync(dtd);
}

bool dtdIsDigitalComposite(DetailedTimingView dtd)
{
    return dtdIsDigitalSync(dtd) && (flags(dtd) & kSyncBit3) == 0;
}

bool dtdIsDigitalSeparate(DetailedTimingView dtd)
{
    return dtdIsDigitalSync(dtd) && (flags(dtd) & kSyncBit3) != 0;
}

bool dtdVerticalSyncPositive(DetailedTimingView dtd)
{
    return dtdIsDigitalSeparate(dtd) && (flags(dtd) & kSyncBit2) != 0;
}

bool dtdHorizontalSyncPositive(DetailedTimingView dtd)
{
    return dtdIsDigitalSeparate(dtd) && (flags(dtd) & kSyncBit1) != 0;
}

void dtdSetDigitalCompositeSync(DetailedTimingView dtd, bool serrations)
{
    uint8_t& b = dtd.bytes()[kFlags];
    // Bit 1 is left as it was; in composite mode no reader here looks at it.
    edidSetBits(b, kDigitalSync, true);
    edidSetBits(b, kSyncBit3, false);
    edidSetBits(b, kSyncBit2, serrations);
}

void dtdSetDigitalSeparateSync(DetailedTimingView dtd, bool verticalPositive, bool horizontalPositive)
{
    uint8_t& b = dtd.bytes()[kFlags];
    // Sets bits 4 and 3 together, selecting digital separate sync.
    edidSetBits(b, kDigitalSync | kSyncBit3, true);
    edidSetBits(b, kSyncBit2, verticalPositive);
    edidSetBits(b, kSyncBit1, horizontalPositive);
}

float dtdRefreshRate(DetailedTimingView dtd)
{
    const unsigned horizontalTotal = dtdHorizontalActive(dtd) + dtdHorizontalBlanking(dtd);
    const unsigned verticalTotal = dtdVerticalActive(dtd) + dtdVerticalBlanking(dtd);
    // Zero totals answer 0 instead of dividing by zero.
    if (horizontalTotal == 0 || verticalTotal == 0) {
        return 0.0f;
    }
    // Example: clock 14850 is 148,500,000 Hz; with totals 2200 x 1125 that gives 60.0. The largest
    // clock, 65535 x 10000 = 655,350,000, fits in 32 bits.
    const uint32_t hertz = static_cast<uint32_t>(dtdPixelClock(dtd)) * 10000u;
    return static_cast<float>(hertz) / static_cast<float>(horizontalTotal * verticalTotal);
}

/*
 * Encodes and checks the display range limits descriptor and its two 7-byte tails at byte 11,
 * working directly on the view's bytes. Rates sit in bytes 5-8, each with a byte-4 flag that adds
 * 255, and are decoded by readRate and encoded by writeRates. Byte 9 holds the pixel clock and the
 * low three bits of byte 10 hold the kind. The compliance check combines the header, the nonzero
 * rate and clock bytes, the offset flags and a per-kind test of the tail.
 */
#include "edid/RangeLimits.hpp"

#include <cstring>

namespace {

constexpr uint8_t kTag = 0xFD;
constexpr uint8_t kFlags = 4;
constexpr uint8_t kKindByte = 10;
constexpr uint8_t kTail = 11;
constexpr size_t kTailSize = 7;
constexpr unsigned kRateOffset = 255;
constexpr unsigned kMaxRate = 510;

// Stored value of each kind in bits 2-0 of byte 10, indexed by the kind.
constexpr uint8_t kKindCodes[] = {0x00, 0x01, 0x02, 0x04};

// One rate byte and the byte-4 flag that adds 255 to it.
struct Rate {
    uint8_t byte;
    uint8_t flag;
};
constexpr Rate kMinVertical{5, 0x01};
constexpr Rate kMaxVertical{6, 0x02};
constexpr Rate kMinHorizontal{7, 0x04};
constexpr Rate kMaxHorizontal{8, 0x08};

// Bytes 11-17 of the default GTF and range-only kinds: a line feed and spaces.
bool hasTextPadding(const uint8_t* b)
{
    if (b[kTail] != 0x0A) {
        return false;
    }
    for (size_t i = kTail + 1; i < kEdidDescriptorSize; ++i) {
        if (b[i] != 0x20) {
            return false;
        }
    }
    return true;
}

unsigned readRate(DescriptorView descriptor, const Rate& rate)
{
    if (!rangeLimitsOffsetFlagsValid(descriptor)) {
        return 0;
    }
    const uint8_t* b = descriptor.bytes();
    // Byte 6 = 45 with flag 0x02 set gives a maximum vertical rate of 45 + 255 = 300 Hz.
    return b[rate.byte] + ((b[kFlags] & rate.flag) != 0 ? kRateOffset : 0);
}

bool writeRates(DescriptorView descriptor, const Rate& low, const Rate& high, unsigned minValue,
                unsigned maxValue)
{
    // A minimum gets the offset only above 255, and min <= max is required. So a minimum offset
    // flag is never set without its maximum flag, and the result passes
    // rangeLimitsOffsetFlagsValid.
    if (minValue < 1 || maxValue > kMaxRate || minValue > maxValue) {
        return false;
    }
    uint8_t* b = descriptor.bytes();
    const auto store = [b](const Rate& rate, unsigned value) {
        // A value of 256-510 is stored less 255 with the flag set: 300 becomes 45, and 510 becomes
        // 255. Values up to 255 are stored as they are, with the flag cleared.
        const bool offset = value > kRateOffset;
        edidSetBits(b[kFlags], rate.flag, offset);
        b[rate.byte] = static_cast<uint8_t>(offset ? value - kRateOffset : value);
    };
    store(low, minValue);
    store(high, maxValue);
    return true;
}

uint8_t* cvtByte(CvtSupportView cvt, size_t n)
{
    return cvt.bytes() + n;
}

} // namespace

void rangeLimitsInit(DescriptorView descriptor)
{
    uint8_t* b = descriptor.bytes();
    std::memset(b, 0, kEdidDescriptorSize);
    b[3] = kTag;
    b[kTail] = 0x0A;
    // Writes the line feed and trailing spaces that hasTextPadding requires. Byte 10 stays 0,
    // which is the default GTF kind.
    std::memset(b + kTail + 1, 0x20, kEdidDescriptorSize - kTail - 1);
}

bool rangeLimitsOffsetFlagsValid(DescriptorView descriptor)
{
    const uint8_t flags = descriptor.bytes()[kFlags];
    if (flags > 0x0F) {
        return false;
    }
    if ((flags & kMinVertical.flag) != 0 && (flags & kMaxVertical.flag) == 0) {
        return false;
    }
    if ((flags & kMinHorizontal.flag) != 0 && (flags & kMaxHorizontal.flag) == 0) {
        return false;
    }
    return true;
}

unsigned rangeLimitsMinVerticalRate(DescriptorView descriptor)
{
    return readRate(descriptor, kMinVertical);
}

unsigned rangeLimitsMaxVerticalRate(DescriptorView descriptor)
{
    return readRate(descriptor, kMaxVertical);
}

unsigned rangeLimitsMinHorizontalRate(DescriptorView descriptor)
{
    return readRate(descriptor, kMinHorizontal);
}

unsigned rangeLimitsMaxHorizontalRate(DescriptorView descriptor)
{
    return readRate(descriptor, kMaxHorizontal);
}

bool rangeLimitsSetVerticalRates(DescriptorView descriptor, unsigned minHz, unsigned maxHz)
{
    return writeRates(descriptor, kMinVertical, kMaxVertical, minHz, maxHz);
}

bool rangeLimitsSetHorizontalRates(DescriptorView descriptor, unsigned minKhz, unsigned maxKhz)
{
    return writeRates(descriptor, kMinHorizontal, kMaxHorizontal, minKhz, maxKhz);
}

bool rangeLimitsSetMaxPixelClock(DescriptorView descriptor, unsigned mhz)
{
    if (mhz < 5 || mhz > 2550) {
        return false;
    }
    // Rounds to the nearest 10 MHz, halves up. 165 gives (165 + 5) / 10 = 17, read as 170 MHz, and
    // 2550 gives 255.
    descriptor.bytes()[9] = static_cast<uint8_t>((mhz + 5) / 10);
    return true;
}

RangeLimitsKind rangeLimitsKind(DescriptorView descriptor)
{
    const uint8_t code = descriptor.bytes()[kKindByte] & 0x07;
    // Stored codes differ from kind numbers: CVT (3) is stored as 4, so a stored 3 or 5-7 maps to
    // RangeLimitsOther.
    for (size_t kind = 0; kind < sizeof(kKindCodes); ++kind) {
        if (kKindCodes[kind] == code) {
            return static_cast<RangeLimitsKind>(kind);
        }
    }
    return RangeLimitsOther;
}

bool rangeLimitsSetKind(DescriptorView descriptor, unsigned kind)
{
    if (kind >= sizeof(kKindCodes)) {
        return false;
    }
    uint8_t& b = descriptor.bytes()[kKindByte];
    b = static_cast<uint8_t>((b & ~0x07) | kKindCodes[kind]);
    return true;
}

bool rangeLimitsIsCompliant(DescriptorView descriptor)
{
    const uint8_t* b = descriptor.bytes();
    if (b[0] != 0 || b[1] != 0 || b[2] != 0 || b[3] != kTag) {
        return false;
    }
    // Covers the four rate bytes and the pixel clock byte.
    for (size_t i = 5; i <= 9; ++i) {
        if (b[i] == 0) {
            return false;
        }
    }
    if (!rangeLimitsOffsetFlagsValid(descriptor)) {
        return false;
    }
    switch (rangeLimitsKind(descriptor)) {
    case RangeLimitsDefaultGtf:
    case RangeLimitsOnly:
        return hasTextPadding(b);
    case RangeLimitsSecondaryGtf:
        return secondaryGtfIsValid(rangeLimitsSecondaryGtf(descriptor));
    case RangeLimitsCvt:
        return cvtSupportIsValid(rangeLimitsCvtSupport(descriptor));
    case RangeLimitsOther:
        break;
    }
    return true;
}

// Both tails occupy bytes 11-17, so only the one matching rangeLimitsKind is meaningful.
CvtSupportView rangeLimitsCvtSupport(DescriptorView descriptor)
{
    return CvtSupportView(descriptor.bytes() + kTail);
}

SecondaryGtfView rangeLimitsSecondaryGtf(DescriptorView descriptor)
{
    return SecondaryGtfView(descriptor.bytes() + kTail);
}

void secondaryGtfInit(SecondaryGtfView gtf)
{
    std::memset(gtf.bytes(), 0, kTailSize);
}

bool secondaryGtfIsValid(SecondaryGtfView gtf)
{
    return gtf.bytes()[0] == 0;
}

void cvtSupportInit(CvtSupportView cvt)
{
    // Byte 6, the preferred refresh, stays 0 here, so cvtSupportIsValid refuses the tail until a
    // refresh of 1-255 is set.
    std::memset(cvt.bytes(), 0, kTailSize);
    cvt.bytes()[0] = 0x11;
}

bool cvtSupportIsValid(CvtSupportView cvt)
{
    const uint8_t* b = cvt.bytes();
    // Also requires the low three bits of bytes 3 and 4 and the low four bits of byte 5 to be
    // clear.
    return cvtSupportPreferredAspect(cvt) != CvtAspectInvalid && b[6] != 0 && b[0] >= 0x10 &&
           (b[3] & 0x07) == 0 && (b[4] & 0x07) == 0 && (b[5] & 0x0F) == 0;
}

// Precision takes bits 7-2 of byte 1. Bits 1-0 are kept because they carry the two high bits of
// the maximum active pixels.
bool cvtSupportSetPixelClockPrecision(CvtSupportView cvt, unsigned precision)
{
    if (precision > 63) {
        return false;
    }
    uint8_t* b = cvtByte(cvt, 1);
    *b = static_cast<uint8_t>((*b & 0x03) | (precision << 2));
    return true;
}

bool cvtSupportSetMaxActivePixels(CvtSupportView cvt, unsigned pixels)
{
    if (pixels % 8 != 0 || pixels >= 8192) {
        return false;
    }
    // pixels / 8 is split into a 10-bit value. 2560 gives 320 = 0x140, so byte 2 becomes 0x40 and
    // bits 1-0 of byte 1 become 1.
    uint8_t* b = cvt.bytes();
    b[2] = static_cast<uint8_t>((pixels / 8) & 0xFF);
    b[1] = static_cast<uint8_t>((b[1] & ~0x03) | ((pixels / 2048) & 0x03));
    return true;
}

void cvtSupportSetAspectSupported(CvtSupportView cvt, unsigned aspect, bool on)
{
    if (aspect >= CvtAspectInvalid) {
        return;
    }
    // Support bits run down from bit 7: 4:3 sets 0x80 and 15:9 sets 0x08. An aspect of 5 or more
    // is ignored.
    edidSetBits(*cvtByte(cvt, 3), static_cast<uint8_t>(0x80 >> aspect), on);
}

CvtAspect cvtSupportPreferredAspect(CvtSupportView cvt)
{
    // Codes 5-7 in bits 7-5 read as CvtAspectInvalid.
    const unsigned code = cvt.bytes()[4] >> 5;
    return code >= CvtAspectInvalid ? CvtAspectInvalid : static_cast<CvtAspect>(code);
}

bool cvtSupportSetPreferredAspect(CvtSupportView cvt, unsigned aspect)
{
    if (aspect >= CvtAspectInvalid) {
        return false;
    }
    uint8_t* b = cvtByte(cvt, 4);
    *b = static_cast<uint8_t>((*b & 0x1F) | (aspect << 5));
    return true;
}

void cvtSupportSetReducedBlanking(CvtSupportView cvt, bool on)
{
    edidSetBits(*cvtByte(cvt, 4), 0x10, on);
}

void cvtSupportSetStandardBlanking(CvtSupportView cvt, bool on)
{
    edidSetBits(*cvtByte(cvt, 4), 0x08, on);
}

void cvtSupportSetHorizontalShrink(CvtSupportView cvt, bool on)
{
    // Bits 7-4 of byte 5 are the four scaling flags. Bits 3-0 must stay clear for
    // cvtSupportIsValid.
    edidSetBits(*cvtByte(cvt, 5), 0x80, on);
}

void cvtSupportSetHorizontalStretch(CvtSupportView cvt, bool on)
{
    edidSetBits(*cvtByte(cvt, 5), 0x40, on);
}

void cvtSupportSetVerticalShrink(CvtSupportView cvt, bool on)
{
    edidSetBits(*cvtByte(cvt, 5), 0x20, on);
}

void cvtSupportSetVerticalStretch(CvtSupportView cvt, bool on)
{
    edidSetBits(*cvtByte(cvt, 5), 0x10, on);
}

bool cvtSupportSetPreferredRefresh(CvtSupportView cvt, unsigned hz)
{
    if (hz == 0 || hz > 255) {
        return false;
    }
    // 0 is refused because cvtSupportIsValid rejects a zero byte 6.
    cvt.bytes()[6] = static_cast<uint8_t>(hz);
    return true;
}

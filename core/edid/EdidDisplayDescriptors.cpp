/*
 * Builds and reads the fields of four display descriptor kinds inside an 18-byte descriptor. Each
 * init clears the descriptor, writes the tag at byte 3 and any fixed header or padding, then
 * resets its sub-items. Accessors return views at computed offsets: standard timings from byte 5
 * in steps of 2, white points from byte 5 in steps of 5, and CVT codes from byte 6 in steps of 3.
 * The index wraps, so a view never leaves the descriptor. White point coordinates are 10-bit
 * values split between a shared low-bits byte and one high byte each.
 */
#include "edid/EdidDisplayDescriptors.hpp"

#include <cstring>

namespace {

constexpr size_t kWhitePointSize = 5;
constexpr size_t kCvtCodeSize = 3;
constexpr uint16_t kTenBitLimit = 1024;

void clearWithTag(DescriptorView descriptor, uint8_t tag)
{
    // Zero bytes 0-2 mark a display descriptor rather than a detailed timing.
    std::memset(descriptor.bytes(), 0, kEdidDescriptorSize);
    descriptor.bytes()[3] = tag;
}

// Float to a 10-bit coordinate by truncation; -1 when it cannot be stored.
int truncateCoordinate(float value)
{
    // For example, 0.3127 scales to 320.2 and is stored as 320; 1.0 scales to 1024 and is refused.
    const float scaled = value * 1024.0f;
    // Written as a negated range test so that NaN also fails.
    if (!(scaled >= 0.0f && scaled < static_cast<float>(kTenBitLimit))) {
        return -1;
    }
    return static_cast<int>(scaled);
}

} // namespace

void standardTimingsDescriptorInit(DescriptorView descriptor)
{
    clearWithTag(descriptor, 0xFA);
    // The six codes fill bytes 5-16; byte 17 ends them with a line feed.
    descriptor.bytes()[17] = 0x0A;
    for (unsigned i = 0; i < kStandardTimingsPerDescriptor; ++i) {
        standardTimingSetUnused(standardTimingsDescriptorCode(descriptor, i));
    }
}

StandardTimingView standardTimingsDescriptorCode(DescriptorView descriptor, unsigned index)
{
    return StandardTimingView(descriptor.bytes() + 5 + 2 * (index % kStandardTimingsPerDescriptor));
}

void colorPointDescriptorInit(DescriptorView descriptor)
{
    clearWithTag(descriptor, 0xFB);
    uint8_t* b = descriptor.bytes();
    // The two white points fill bytes 5-14; bytes 15-17 are a line feed and space padding.
    b[15] = 0x0A;
    b[16] = 0x20;
    b[17] = 0x20;
    for (unsigned i = 0; i < kWhitePointsPerDescriptor; ++i) {
        whitePointInit(colorPointWhitePoint(descriptor, i));
    }
}

WhitePointView colorPointWhitePoint(DescriptorView descriptor, unsigned index)
{
    return WhitePointView(descriptor.bytes() + 5 + kWhitePointSize * (index % kWhitePointsPerDescriptor));
}

void whitePointInit(WhitePointView point)
{
    std::memset(point.bytes(), 0, kWhitePointSize);
    gammaSetUndefined(whitePointGamma(point));
}

uint16_t whitePointRawX(WhitePointView point)
{
    const uint8_t* b = point.bytes();
    // X keeps its high 8 bits in byte 2 and its low 2 bits in bits 3-2 of byte 1; for example,
    // b[2]=0x50 and b[1]=0x04 give 321.
    return static_cast<uint16_t>((b[2] << 2) | ((b[1] >> 2) & 0x03));
}

uint16_t whitePointRawY(WhitePointView point)
{
    const uint8_t* b = point.bytes();
    // Y keeps its high bits in byte 3 and its low 2 bits in bits 1-0 of byte 1.
    return static_cast<uint16_t>((b[3] << 2) | (b[1] & 0x03));
}

float whitePointX(WhitePointView point)
{
    return static_cast<float>(whitePointRawX(point) / 1024.0);
}

float whitePointY(WhitePointView point)
{
    return static_cast<float>(whitePointRawY(point) / 1024.0);
}

bool whitePointSetRaw(WhitePointView point, uint16_t x, uint16_t y)
{
    if (x >= kTenBitLimit || y >= kTenBitLimit) {
        return false;
    }
    uint8_t* b = point.bytes();
    // Keeps the upper nibble of byte 1 and replaces only the four low coordinate bits.
    b[1] = static_cast<uint8_t>((b[1] & 0xF0) | ((x & 0x03) << 2) | (y & 0x03));
    b[2] = static_cast<uint8_t>(x >> 2);
    b[3] = static_cast<uint8_t>(y >> 2);
    return true;
}

bool whitePointSetValue(WhitePointView point, float x, float y)
{
    const int rawX = truncateCoordinate(x);
    const int rawY = truncateCoordinate(y);
    if (rawX < 0 || rawY < 0) {
        return false;
    }
    return whitePointSetRaw(point, static_cast<uint16_t>(rawX), static_cast<uint16_t>(rawY));
}

GammaView whitePointGamma(WhitePointView point)
{
    // Gamma is the last of the white point's five bytes.
    return GammaView(point.bytes() + 4);
}

void colorManagementInit(DescriptorView descriptor)
{
    clearWithTag(descriptor, 0xF9);
    descriptor.bytes()[5] = 0x03;
}

uint16_t colorManagementCoefficient(DescriptorView descriptor, unsigned index)
{
    if (index >= 6) {
        return 0;
    }
    // Little-endian 16-bit values at 6 + 2*index; index 5 reads bytes 16-17.
    return edidReadLe16(descriptor.bytes() + 6 + 2 * index);
}

bool colorManagementSet(DescriptorView descriptor, unsigned color, uint16_t a3, uint16_t a2)
{
    if (color > ColorManagementBlue) {
        return false;
    }
    // Each colour holds 4 bytes, a3 then a2; blue (2) writes bytes 14-17.
    uint8_t* b = descriptor.bytes() + 6 + 4 * color;
    edidWriteLe16(b, a3);
    edidWriteLe16(b + 2, a2);
    return true;
}

void cvt3ByteDescriptorInit(DescriptorView descriptor)
{
    clearWithTag(descriptor, 0xF8);
    descriptor.bytes()[5] = 0x01;
    for (unsigned i = 0; i < kCvt3ByteCodeCount; ++i) {
        cvtCodeSetZero(cvt3ByteDescriptorCode(descriptor, i));
    }
}

Cvt3ByteCodeView cvt3ByteDescriptorCode(DescriptorView descriptor, unsigned index)
{
    // Code 2 starts at byte 12; index 3 wraps back to byte 6.
    return Cvt3ByteCodeView(descriptor.bytes() + 6 + kCvtCodeSize * (index % kCvt3ByteCodeCount));
}

bool cvtCodeIsValid(Cvt3ByteCodeView code)
{
    return (code.bytes()[1] & 0x03) == 0 && (code.bytes()[2] & 0x80) == 0;
}

void cvtCodeSetZero(Cvt3ByteCodeView code)
{
    std::memset(code.bytes(), 0, kCvtCodeSize);
}

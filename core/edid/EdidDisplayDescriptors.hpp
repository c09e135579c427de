#pragma once

#include <cstdint>

#include "edid/EdidDescriptor.hpp"
#include "edid/EdidView.hpp"
#include "edid/TimingCodes.hpp"

// Display descriptors whose fields the synthesis fills: standard timing identifiers (0xFA),
// colour point data (0xFB) with its two white points, colour management data (0xF9) and CVT
// 3-byte timing codes (0xF8).

class WhitePointView : public EdidView {
public:
    using EdidView::EdidView;
};

class Cvt3ByteCodeView : public EdidView {
public:
    using EdidView::EdidView;
};

inline constexpr unsigned kStandardTimingsPerDescriptor = 6;
inline constexpr unsigned kWhitePointsPerDescriptor = 2;
// Only three codes are reachable; bytes 15-17 of the descriptor are not.
inline constexpr unsigned kCvt3ByteCodeCount = 3;

// Colours of the colour management coefficients.
enum ColorManagementColor : uint8_t {
    ColorManagementRed = 0,
    ColorManagementGreen = 1,
    ColorManagementBlue = 2,
};

// Header, then six unused codes.
void standardTimingsDescriptorInit(DescriptorView descriptor);
// Code i modulo 6.
StandardTimingView standardTimingsDescriptorCode(DescriptorView descriptor, unsigned index);

// Header, then both white points initialised.
void colorPointDescriptorInit(DescriptorView descriptor);
// White point i modulo 2.
WhitePointView colorPointWhitePoint(DescriptorView descriptor, unsigned index);
// 5 bytes zero, gamma undefined.
void whitePointInit(WhitePointView point);
uint16_t whitePointRawX(WhitePointView point);
uint16_t whitePointRawY(WhitePointView point);
float whitePointX(WhitePointView point);
float whitePointY(WhitePointView point);
// Refused when either value is 1024 or more.
bool whitePointSetRaw(WhitePointView point, uint16_t x, uint16_t y);
// Refused when either value is negative or does not fit 10 bits; truncated, not rounded.
bool whitePointSetValue(WhitePointView point, float x, float y);
GammaView whitePointGamma(WhitePointView point);

void colorManagementInit(DescriptorView descriptor);
// Index 0-5: red a3, red a2, green a3, green a2, blue a3, blue a2; 0 for any other index.
uint16_t colorManagementCoefficient(DescriptorView descriptor, unsigned index);
// Writes a3 and a2 of one colour together; refused for a colour outside the list.
bool colorManagementSet(DescriptorView descriptor, unsigned color, uint16_t a3, uint16_t a2);

// Header (version 1), then the three codes zeroed.
void cvt3ByteDescriptorInit(DescriptorView descriptor);
// Code i modulo 3.
Cvt3ByteCodeView cvt3ByteDescriptorCode(DescriptorView descriptor, unsigned index);
// Reserved bits (1-0 of byte 1, 7 of byte 2) clear.
bool cvtCodeIsValid(Cvt3ByteCodeView code);
void cvtCodeSetZero(Cvt3ByteCodeView code);

#pragma once

#include <cstdint>

#include "edid/EdidDescriptor.hpp"
#include "edid/EdidView.hpp"

// The display range limits descriptor (tag 0xFD) with its two 7-byte tails at byte 11: the
// CVT support block and the secondary GTF block.

class CvtSupportView : public EdidView {
public:
    using EdidView::EdidView;
};

class SecondaryGtfView : public EdidView {
public:
    using EdidView::EdidView;
};

// Kinds of range limits, from the low three bits of byte 10.
enum RangeLimitsKind : uint8_t {
    RangeLimitsDefaultGtf = 0,
    RangeLimitsOnly = 1,
    RangeLimitsSecondaryGtf = 2,
    RangeLimitsCvt = 3,
    RangeLimitsOther = 4,
};

// CVT aspect ratios, in the order of their bits (support bits 7-3 of byte 3, preferred code).
enum CvtAspect : uint8_t {
    CvtAspect4x3 = 0,
    CvtAspect16x9 = 1,
    CvtAspect16x10 = 2,
    CvtAspect5x4 = 3,
    CvtAspect15x9 = 4,
    CvtAspectInvalid = 5,
};

// 18 bytes zero, tag 0xFD, kind default GTF with its padding.
void rangeLimitsInit(DescriptorView descriptor);
// Byte 4: at most 15, the minimum offsets (bits 0, 2) only with the maximum ones (bits 1, 3).
bool rangeLimitsOffsetFlagsValid(DescriptorView descriptor);
// Rates in Hz and kHz, the 255 offsets applied; all 0 when the offset flags are invalid.
unsigned rangeLimitsMinVerticalRate(DescriptorView descriptor);
unsigned rangeLimitsMaxVerticalRate(DescriptorView descriptor);
unsigned rangeLimitsMinHorizontalRate(DescriptorView descriptor);
unsigned rangeLimitsMaxHorizontalRate(DescriptorView descriptor);
// Refused unless both are 1-510 and min <= max; values from 256 up are stored with the offset.
bool rangeLimitsSetVerticalRates(DescriptorView descriptor, unsigned minHz, unsigned maxHz);
bool rangeLimitsSetHorizontalRates(DescriptorView descriptor, unsigned minKhz, unsigned maxKhz);
// MHz 5-2550, stored rounded to 10 MHz.
bool rangeLimitsSetMaxPixelClock(DescriptorView descriptor, unsigned mhz);
RangeLimitsKind rangeLimitsKind(DescriptorView descriptor);
// Kinds 0-3 only; the other bits of byte 10 are kept.
bool rangeLimitsSetKind(DescriptorView descriptor, unsigned kind);
// The check that the EDID compliance rule applies to a range limits descriptor.
bool rangeLimitsIsCompliant(DescriptorView descriptor);

CvtSupportView rangeLimitsCvtSupport(DescriptorView descriptor);
SecondaryGtfView rangeLimitsSecondaryGtf(DescriptorView descriptor);

void secondaryGtfInit(SecondaryGtfView gtf);
bool secondaryGtfIsValid(SecondaryGtfView gtf);

// 7 bytes zero, then CVT version 1.1.
void cvtSupportInit(CvtSupportView cvt);
bool cvtSupportIsValid(CvtSupportView cvt);
bool cvtSupportSetPixelClockPrecision(CvtSupportView cvt, unsigned precision);
// A multiple of 8 below 8192.
bool cvtSupportSetMaxActivePixels(CvtSupportView cvt, unsigned pixels);
void cvtSupportSetAspectSupported(CvtSupportView cvt, unsigned aspect, bool on);
CvtAspect cvtSupportPreferredAspect(CvtSupportView cvt);
bool cvtSupportSetPreferredAspect(CvtSupportView cvt, unsigned aspect);
void cvtSupportSetReducedBlanking(CvtSupportView cvt, bool on);
void cvtSupportSetStandardBlanking(CvtSupportView cvt, bool on);
void cvtSupportSetHorizontalShrink(CvtSupportView cvt, bool on);
void cvtSupportSetHorizontalStretch(CvtSupportView cvt, bool on);
void cvtSupportSetVerticalShrink(CvtSupportView cvt, bool on);
void cvtSupportSetVerticalStretch(CvtSupportView cvt, bool on);
bool cvtSupportSetPreferredRefresh(CvtSupportView cvt, unsigned hz);

/*
 * Builds a built-in EDID in the caller's buffer from one table entry. synthesizeFactoryEdid looks
 * up the entry's timing list, capability word, name and number and passes them to synthesizeEdid.
 * That function fills the base block through the step functions, optionally adds a CEA-861
 * extension and a DisplayID block, and fixes the checksums last. The timing class in the
 * capability word picks between two layouts: a single-timing layout (cleared established timings,
 * unused standard codes, range limits taken from the first timing) and a universal one (standard
 * established set, eight fixed standard codes, CVT limits capped by class). The helpers in the
 * anonymous namespace derive refresh, aspect and clock caps from timing records, and nothing is
 * kept between calls.
 */
#include "edid/FactoryEdidSynthesis.hpp"

#include <cmath>
#include <cstdio>

#include "edid/DetailedTiming.hpp"
#include "edid/EdidBaseBlock.hpp"
#include "edid/EdidDescriptor.hpp"
#include "edid/FactoryEdidSteps.hpp"
#include "edid/RangeLimits.hpp"
#include "edid/TimingDatabase.hpp"

namespace {

// Written as the manufacture year of every built-in EDID, next to a product code and serial number
// of 0.
constexpr unsigned kYear = 2010;
constexpr float kGamma = 2.2f;
// Slots 0 and 1 take detailed timings, and slot 1 becomes a dummy when only one fits. Slot 2 takes
// the range limits and slot 3 the name, so the slot constants must stay disjoint.
constexpr unsigned kDtdSlots = 2;
constexpr unsigned kRangeLimitsSlot = 2;
constexpr unsigned kMonitorNameSlot = 3;
constexpr unsigned kEstablished640x480 = 2; // bit 5 of the first byte

// Colour coordinates in 1/1024: x and y of red, green, blue and white.
constexpr uint16_t kChromaticity[4][2] = {{655, 338}, {307, 614}, {154, 61}, {320, 337}};

// One standard timing code, given as width in pixels, a StandardTimingAspect value and refresh.
// kStandardTimings fills all eight codes of a universal-class EDID, in order.
struct StandardTiming {
    unsigned width;
    unsigned aspect;
    unsigned refresh;
};
constexpr StandardTiming kStandardTimings[8] = {
    {1024, StandardTimingAspect4x3, 60},   {1280, StandardTimingAspect16x9, 60},
    {1280, StandardTimingAspect16x10, 60}, {1280, StandardTimingAspect5x4, 60},
    {1280, StandardTimingAspect5x4, 75},   {1600, StandardTimingAspect4x3, 60},
    {1920, StandardTimingAspect16x9, 60},  {1920, StandardTimingAspect16x10, 60},
};

// CVT range limits: vertical and horizontal rates open wide.
constexpr unsigned kCvtMinVertical = 15;
constexpr unsigned kCvtMaxVertical = 120;
// Horizontal bounds use the same unit as rangeLimitsFromTiming, which divides hertz by the total
// width times 1000, so they are in kHz.
constexpr unsigned kCvtMinHorizontal = 15;
constexpr unsigned kCvtMaxHorizontal = 255;

// Only called for EDID revision 4 and up. Both HDMI types share HDMI-A and both DVI types share
// DVI, while VGA or any unlisted type gives the undefined interface.
unsigned digitalInterface(unsigned signalType)
{
    switch (signalType) {
    case EdidSignalHdmi:
    case EdidSignalHdmi2:
        return EdidInterfaceHdmiA;
    case EdidSignalDp:
        return EdidInterfaceDisplayPort;
    case EdidSignalDvi:
    case EdidSignalDvidl:
        return EdidInterfaceDvi;
    default:
        return EdidInterfaceUndefined;
    }
}

// Pixels per frame including blanking. The cast on the horizontal sum makes the product 64-bit.
uint64_t totalPixels(const TimingRecord& r)
{
    return static_cast<uint64_t>(r.horizontalActive + r.horizontalBlanking) *
           (r.verticalActive + r.verticalBlanking);
}

// Refresh rounded to the nearest Hz (a fraction of exactly one half rounds down).
unsigned roundedRefresh(const TimingRecord& r)
{
    const uint64_t total = totalPixels(r);
    if (total == 0) {
        return 0;
    }
    // pixelClock is in 10 kHz steps, so multiplying by 10000 gives Hz. Example: 2517 with an
    // 800x525 total gives 25,170,000 / 420,000 = 59 remainder 390,000, and twice the remainder
    // exceeds 420,000, so the result is 60.
    const uint64_t hertz = static_cast<uint64_t>(r.pixelClock) * 10000;
    const uint64_t whole = hertz / total;
    return static_cast<unsigned>(2 * (hertz % total) > total ? whole + 1 : whole);
}

// Matches the active width/height ratio against the CVT aspects. For example, 1920x1080 gives
// 1.778, which is 16:9, and 1280x1024 gives 1.25, which is 5:4.
CvtAspect preferredAspect(const TimingRecord& r)
{
    // Guards the division below, and a zero height reports 16:9.
    if (r.verticalActive == 0) {
        return CvtAspect16x9;
    }
    const double ratio = static_cast<double>(r.horizontalActive) / r.verticalActive;
    const struct {
        double ratio;
        CvtAspect aspect;
    } kAspects[] = {{4.0 / 3.0, CvtAspect4x3},
                    {5.0 / 4.0, CvtAspect5x4},
                    {5.0 / 3.0, CvtAspect15x9},
                    {16.0 / 9.0, CvtAspect16x9},
                    {1.6, CvtAspect16x10}};
    // The candidate ratios lie at least 0.06 apart, so within the 0.01 tolerance at most one can
    // match.
    for (const auto& candidate : kAspects) {
        if (std::fabs(ratio - candidate.ratio) < 0.01) {
            return candidate.aspect;
        }
    }
    // A ratio that matches none, such as 2560x1080 at about 2.37, also falls back to 16:9.
    return CvtAspect16x9;
}

// The pixel clock cap of a universal timing class, in MHz.
unsigned classClockCap(unsigned timingClass)
{
    // Only called for non-single classes. Any class other than the two listed, including unknown
    // ones, gets 594.
    switch (timingClass) {
    case EdidTimingUniversal165:
        return 165;
    case EdidTimingUniversal297:
        return 297;
    default:
        return 594;
    }
}

} // namespace

void setVendorProduct(EdidHandle edid, const char* manufacturer)
{
    const EdidVendorView vendor = edidVendorView(edid);
    // A manufacturer that is not three letters leaves the ID 0.
    vendorSetManufacturerId(vendor, manufacturer);
    vendorSetProductCode(vendor, 0);
    vendorSetSerialNumber(vendor, 0);
    vendorSetDate(vendor, kYear, 0);
}

void setEdidVersion(EdidHandle edid, FactoryEdidCaps caps)
{
    versionSet(edidVersionView(edid), 1, capsEdidRevision(caps));
}

// Digital sinks get colour depth 0, the interface only from revision 4, and colour type 1 for
// HDMI, HDMI2 and DP. Analog sinks get separate sync and sync on green. Continuous frequency is
// set for exactly the classes that later get CVT range limits.
void setBasicDisplayParams(EdidHandle edid, FactoryEdidCaps caps)
{
    const EdidDisplayParamsView params = edidDisplayParamsView(edid);
    const unsigned type = capsSignalType(caps);
    if (capsIsDigital(caps)) {
        displaySetColorBitDepth(params, 0);
        if (capsEdidRevision(caps) >= 4) {
            displaySetInterface(params, digitalInterface(type));
        }
        // RGB 4:4:4 and YCrCb 4:4:4 for the sinks that carry a CEA extension.
        const bool ycbcr = type == EdidSignalHdmi || type == EdidSignalHdmi2 || type == EdidSignalDp;
        displaySetColorType(params, ycbcr ? 1 : 0);
    } else {
        EdidAnalogDefinition analog;
        analog.separateSync = true;
        analog.syncOnGreen = true;
        displaySetAnalog(params, analog);
        displaySetColorType(params, 1); // RGB colour
    }
    displaySetScreenSizeUnknown(params);
    gammaSet(edidGammaView(params), kGamma);
    displaySetSrgbDefault(params, true);
    displaySetPreferredTimingNative(params, true);
    displaySetContinuousFrequency(params, capsTimingClass(caps) != EdidTimingSingle);
}

void setChromaticity(EdidHandle edid)
{
    const EdidChromaView chroma = edidChromaView(edid);
    // The chroma enumerator serves directly as the row index into kChromaticity, so the table rows
    // must follow the enumerators from ChromaRed to ChromaWhite.
    for (unsigned color = ChromaRed; color <= ChromaWhite; ++color) {
        chromaSetRaw(chroma, color, kChromaticity[color][0], kChromaticity[color][1]);
    }
}

void setEstablishedTimings(EdidHandle edid, FactoryEdidCaps caps, bool add640x480)
{
    const EdidEstablishedView established = edidEstablishedView(edid);
    // Universal classes take the standard established set and return early, so add640x480 has no
    // effect on them.
    if (capsTimingClass(caps) != EdidTimingSingle) {
        establishedSetStandard(established);
        return;
    }
    // Single-timing EDIDs start from all bits clear, so only the listed timing and, if asked,
    // 640x480 are offered.
    establishedClearAll(established);
    if (add640x480) {
        establishedSet(established, kEstablished640x480, true);
    }
}

void setStandardTimings(EdidHandle edid, FactoryEdidCaps caps)
{
    const bool single = capsTimingClass(caps) == EdidTimingSingle;
    for (unsigned i = 0; i < 8; ++i) {
        const StandardTimingView code = edidStandardTimingView(edid, i);
        // Single-timing EDIDs mark all eight codes unused, so no timing beyond the listed ones is
        // advertised.
        if (single) {
            standardTimingSetUnused(code);
        } else {
            standardTimingSet(code, kStandardTimings[i].width, kStandardTimings[i].aspect,
                              kStandardTimings[i].refresh);
        }
    }
}

bool setBaseDtd(EdidHandle edid, unsigned slot, uint32_t timingIndex)
{
    // The detailed timing is written straight into the descriptor's bytes, and a nonzero answer
    // from dtdFromTiming means the timing fitted.
    return dtdFromTiming(DetailedTimingView(edidDescriptorView(edid, slot).bytes()), timingIndex) != 0;
}

void setDummyDescriptor(EdidHandle edid, unsigned slot)
{
    dummyDescriptorInit(edidDescriptorView(edid, slot));
}

void rangeLimitsCvt(EdidHandle edid, unsigned slot, uint32_t timingIndex, unsigned capMhz)
{
    const DescriptorView descriptor = edidDescriptorView(edid, slot);
    // The timing index comes from timings[0] whatever its kind, so a 4:2:0-only first entry still
    // sets the preferred aspect and refresh below.
    const TimingRecord& record = *lookupTiming(static_cast<int32_t>(timingIndex));
    rangeLimitsInit(descriptor);
    rangeLimitsSetVerticalRates(descriptor, kCvtMinVertical, kCvtMaxVertical);
    rangeLimitsSetHorizontalRates(descriptor, kCvtMinHorizontal, kCvtMaxHorizontal);
    // Rounds the class cap up to a stored step. For the three caps, 165 gives 170, 297 gives 300
    // and 594 gives 600, and the precision below is then 20, 12 and 24 quarter-megahertz.
    const unsigned maxClock = capMhz <= 169 ? 170 : capMhz <= 300 ? 300 : 600;
    rangeLimitsSetMaxPixelClock(descriptor, maxClock);
    rangeLimitsSetKind(descriptor, RangeLimitsCvt);

    const CvtSupportView cvt = rangeLimitsCvtSupport(descriptor);
    cvtSupportInit(cvt);
    // The precision takes the stored 10 MHz maximum down to the cap, in quarter megahertz.
    cvtSupportSetPixelClockPrecision(cvt, (maxClock - capMhz) * 4);
    cvtSupportSetMaxActivePixels(cvt, 0);
    // Enables every aspect whose enumerator lies from CvtAspect4x3 to CvtAspect15x9, which relies
    // on that enumerator order.
    for (unsigned aspect = CvtAspect4x3; aspect <= CvtAspect15x9; ++aspect) {
        cvtSupportSetAspectSupported(cvt, aspect, true);
    }
    cvtSupportSetPreferredAspect(cvt, preferredAspect(record));
    cvtSupportSetStandardBlanking(cvt, true);
    cvtSupportSetReducedBlanking(cvt, true);
    cvtSupportSetHorizontalShrink(cvt, true);
    cvtSupportSetHorizontalStretch(cvt, true);
    cvtSupportSetVerticalShrink(cvt, true);
    cvtSupportSetVerticalStretch(cvt, true);
    cvtSupportSetPreferredRefresh(cvt, roundedRefresh(record));
}

void rangeLimitsFromTiming(EdidHandle edid, unsigned slot, const FactoryTimingEntry* timings)
{
    // The first listed timing that exists in either table, whatever its kind.
    const TimingRecord* record = nullptr;
    for (const FactoryTimingEntry* entry = timings; !timingListEnded(entry); ++entry) {
        const TimingRecord* candidate = lookupTiming(static_cast<int32_t>(entry->timingIndex));
        if (candidate->pixelClock != 0) {
            record = candidate;
            break;
        }
    }
    // When every listed timing has clock 0, the descriptor slot is never initialised.
    if (record == nullptr) {
        return;
    }
    // Example: a clock of 14850 on a 2200x1125 total gives 148,500,000 Hz, so the vertical rate is
    // 60 and the horizontal rate is 67 (67.5 truncated). The bounds then become 59–61 Hz and 66–68
    // kHz, with a maximum clock of 148.
    const uint64_t horizontalTotal = record->horizontalActive + record->horizontalBlanking;
    const uint64_t total = totalPixels(*record);
    const uint64_t hertz = static_cast<uint64_t>(record->pixelClock) * 10000;
    const unsigned vertical = total == 0 ? 0 : static_cast<unsigned>(hertz / total);
    const unsigned horizontal =
        horizontalTotal == 0 ? 0 : static_cast<unsigned>(hertz / (horizontalTotal * 1000));

    const DescriptorView descriptor = edidDescriptorView(edid, slot);
    rangeLimitsInit(descriptor);
    // A rate of 0 would make a bound of 0; the codec refuses it and the field stays 0.
    if (vertical > 0) {
        rangeLimitsSetVerticalRates(descriptor, vertical - 1, vertical + 1);
    }
    if (horizontal > 0) {
        rangeLimitsSetHorizontalRates(descriptor, horizontal - 1, horizontal + 1);
    }
    rangeLimitsSetMaxPixelClock(descriptor, record->pixelClock / 100);
    rangeLimitsSetKind(descriptor, RangeLimitsOnly);
}

void setRangeLimitsDescriptor(EdidHandle edid, unsigned slot, const FactoryTimingEntry* timings,
                              FactoryEdidCaps caps)
{
    const unsigned timingClass = capsTimingClass(caps);
    // Single-timing EDIDs get tight bounds around their first usable timing. Every other class
    // gets CVT limits whose cap comes from classClockCap and whose aspect and refresh come from
    // timings[0].
    if (timingClass == EdidTimingSingle) {
        rangeLimitsFromTiming(edid, slot, timings);
    } else {
        rangeLimitsCvt(edid, slot, timings[0].timingIndex, classClockCap(timingClass));
    }
}

void setMonitorNameDescriptor(EdidHandle edid, unsigned slot, const FactoryEdidParams& params,
                              FactoryEdidCaps caps, const char* name, int32_t number)
{
    const DescriptorView descriptor = edidDescriptorView(edid, slot);
    textDescriptorInit(descriptor, TextDescriptorProductName);
    // One byte above the descriptor's text length, so snprintf cuts a longer generated name to a
    // length the descriptor accepts.
    char generated[kTextDescriptorLength + 1];
    const char* text = name;
    // A name is generated only for single-timing entries with keepTableName 0. For example, a DVI
    // entry numbered 17 yields QXRDVI_F17, and every other entry keeps its table name.
    if (params.keepTableName == 0 && capsTimingClass(caps) == EdidTimingSingle) {
        std::snprintf(generated, sizeof(generated), "QXR%s_F%u", signalTypeName(capsSignalType(caps)),
                      static_cast<unsigned>(number));
        text = generated;
    }
    // A name longer than the descriptor holds leaves the empty text.
    textDescriptorSetText(descriptor, text);
}

uint32_t synthesizeEdid(const FactoryEdidParams& params, EdidHandle edid, const FactoryTimingEntry* timings,
                        FactoryEdidCaps caps, const char* name, int32_t number)
{
    // Returns before any write, so a null or empty list leaves the buffer untouched.
    if (timings == nullptr || timingListEnded(timings)) {
        return 0;
    }
    edidInitHeader(edid);
    setVendorProduct(edid, params.manufacturer);
    setEdidVersion(edid, caps);
    setBasicDisplayParams(edid, caps);
    setChromaticity(edid);
    setEstablishedTimings(edid, caps, params.addEstablished640x480 != 0);
    setStandardTimings(edid, caps);

    unsigned dtds = 0;
    // slot is dtds, so a timing that does not fit leaves the same slot for the next entry. With
    // 108 (4:2:0 only) then 119, only 119 is written, in slot 0. With 19, 42, 80, 0, the loop
    // stops after 19 and 42.
    for (const FactoryTimingEntry* entry = timings; !timingListEnded(entry) && dtds < kDtdSlots; ++entry) {
        if (entry->kind != Timing420Only && setBaseDtd(edid, dtds, entry->timingIndex)) {
            ++dtds;
        }
    }
    // Range limits, name and checksums are skipped here, which leaves a partial block.
    if (dtds == 0) {
        return 0;
    }
    // With only slot 0 filled, slot 1 still needs valid content.
    if (dtds == 1) {
        setDummyDescriptor(edid, 1);
    }
    setRangeLimitsDescriptor(edid, kRangeLimitsSlot, timings, caps);
    setMonitorNameDescriptor(edid, kMonitorNameSlot, params, caps, name, number);

    if (capsHasCea(caps)) {
        // The count is raised first so that edidFreeExtensionBlock hands out the block behind the
        // base one.
        edidSetExtensionCount(edid, edidExtensionCount(edid) + 1u);
        uint8_t* block = edidFreeExtensionBlock(edid);
        // A pointer equal to the base block's own bytes means no block was handed out, and nothing
        // is built.
        if (block != edid.bytes()) {
            CeaHandle cea;
            ceaInit(cea, block);
            buildFactoryCeaBlock(cea, timings, caps);
        }
    }
    if (capsHasDisplayId(caps)) {
        // Counted only while it is found and filled: the DisplayID block travels behind the EDID.
        edidSetExtensionCount(edid, edidExtensionCount(edid) + 1u);
        uint8_t* block = edidFreeExtensionBlock(edid);
        if (block != edid.bytes()) {
            buildFactoryDisplayId(block, timings, params.manufacturer);
        }
        edidSetExtensionCount(edid, edidExtensionCount(edid) - 1u);
    }
    // Runs last, so the checksums cover the final extension count and every block written above.
    edidFixChecksums(edid);
    return 1;
}

uint32_t synthesizeFactoryEdid(const FactoryEdidParams& params, EdidHandle edid, uint32_t index)
{
    // Index 0 clears the buffer. An index past the table gets kEmptyList from factoryEdidTimings,
    // and synthesizeEdid then returns 0 with the buffer as it was.
    if (index == 0) {
        edidClear(edid);
        return 1;
    }
    return synthesizeEdid(params, edid, factoryEdidTimings(index), factoryEdidCaps(index),
                          factoryEdidName(index), factoryEdidNumber(index));
}

#pragma once

#include <cstdint>

#include "edid/EdidView.hpp"

// The 18-byte detailed timing descriptor, in the base block's descriptor slots and in the
// detailed timing area of a CEA-861 extension. Fields are read as stored; writes of a value
// that does not fit its bits are refused and change nothing.
class DetailedTimingView : public EdidView {
public:
    using EdidView::EdidView;
};

// Stereo modes of byte 17 (bits 6, 5 and 0).
enum DtdStereoMode : uint8_t {
    DtdStereoNone = 0,
    DtdStereoFieldSequentialRight = 1,
    DtdStereoFieldSequentialLeft = 2,
    DtdStereoInterleavedRightEven = 3,
    DtdStereoInterleavedLeftEven = 4,
    DtdStereoFourWayInterleaved = 5,
    DtdStereoSideBySide = 6,
};

// A detailed timing carries a non-zero pixel clock.
bool dtdIsValid(DetailedTimingView dtd);

// Pixel clock in units of 10 kHz.
uint16_t dtdPixelClock(DetailedTimingView dtd);
void dtdSetPixelClock(DetailedTimingView dtd, uint16_t clock);

// 12-bit fields, refused from 4096 up.
unsigned dtdHorizontalActive(DetailedTimingView dtd);
bool dtdSetHorizontalActive(DetailedTimingView dtd, unsigned value);
unsigned dtdHorizontalBlanking(DetailedTimingView dtd);
bool dtdSetHorizontalBlanking(DetailedTimingView dtd, unsigned value);
unsigned dtdVerticalActive(DetailedTimingView dtd);
bool dtdSetVerticalActive(DetailedTimingView dtd, unsigned value);
unsigned dtdVerticalBlanking(DetailedTimingView dtd);
bool dtdSetVerticalBlanking(DetailedTimingView dtd, unsigned value);

// 10-bit fields, refused from 1024 up.
unsigned dtdHorizontalFrontPorch(DetailedTimingView dtd);
bool dtdSetHorizontalFrontPorch(DetailedTimingView dtd, unsigned value);
unsigned dtdHorizontalSyncWidth(DetailedTimingView dtd);
bool dtdSetHorizontalSyncWidth(DetailedTimingView dtd, unsigned value);

// 6-bit fields, refused from 64 up.
unsigned dtdVerticalFrontPorch(DetailedTimingView dtd);
bool dtdSetVerticalFrontPorch(DetailedTimingView dtd, unsigned value);
unsigned dtdVerticalSyncWidth(DetailedTimingView dtd);
bool dtdSetVerticalSyncWidth(DetailedTimingView dtd, unsigned value);

// Image size in mm, 12-bit, refused from 4096 up.
unsigned dtdHorizontalImageSize(DetailedTimingView dtd);
bool dtdSetHorizontalImageSize(DetailedTimingView dtd, unsigned value);
unsigned dtdVerticalImageSize(DetailedTimingView dtd);
bool dtdSetVerticalImageSize(DetailedTimingView dtd, unsigned value);

void dtdSetHorizontalBorder(DetailedTimingView dtd, uint8_t value);
void dtdSetVerticalBorder(DetailedTimingView dtd, uint8_t value);

bool dtdIsInterlaced(DetailedTimingView dtd);
void dtdSetInterlaced(DetailedTimingView dtd, bool on);
// Clears the stereo bits, then writes the mode's bits; a mode outside the list writes none.
void dtdSetStereoMode(DetailedTimingView dtd, unsigned mode);

// Sync definition (bits 4-1 of byte 17). Each flag is true only for the sync kind it belongs to.
bool dtdIsAnalogSync(DetailedTimingView dtd);
bool dtdIsBipolar(DetailedTimingView dtd);
bool dtdSyncOnAllRgb(DetailedTimingView dtd);
// Analog sync or digital composite sync with serrations.
bool dtdHasSerrations(DetailedTimingView dtd);
bool dtdIsDigitalSync(DetailedTimingView dtd);
bool dtdIsDigitalComposite(DetailedTimingView dtd);
bool dtdIsDigitalSeparate(DetailedTimingView dtd);
bool dtdVerticalSyncPositive(DetailedTimingView dtd);
bool dtdHorizontalSyncPositive(DetailedTimingView dtd);
void dtdSetDigitalCompositeSync(DetailedTimingView dtd, bool serrations);
void dtdSetDigitalSeparateSync(DetailedTimingView dtd, bool verticalPositive, bool horizontalPositive);

// Frame rate in Hz from the pixel clock and the totals, interlacing not taken into account;
// 0 when a total is 0.
float dtdRefreshRate(DetailedTimingView dtd);

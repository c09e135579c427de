#pragma once

#include <cstdint>

#include "edid/EdidView.hpp"

// The small codes the base block shares with some descriptors: the 2-byte standard timing code
// (base block bytes 38-53 and the standard timing identifiers descriptor) and the gamma byte
// (base block byte 23 and byte 4 of a white point).

class StandardTimingView : public EdidView {
public:
    using EdidView::EdidView;
};

class GammaView : public EdidView {
public:
    using EdidView::EdidView;
};

// Aspect ratio codes of a standard timing (bits 7-6 of byte 1).
enum StandardTimingAspect : uint8_t {
    StandardTimingAspect16x10 = 0,
    StandardTimingAspect4x3 = 1,
    StandardTimingAspect5x4 = 2,
    StandardTimingAspect16x9 = 3,
};

// Both bytes 0x01 mark an unused code.
bool standardTimingIsUnused(StandardTimingView code);
void standardTimingSetUnused(StandardTimingView code);
// Pixels per line; 0 when unused.
unsigned standardTimingHorizontalActive(StandardTimingView code);
// Hz; 0 when unused.
unsigned standardTimingRefreshRate(StandardTimingView code);
// Refused unless the width is 256-2288 pixels, the aspect code 0-3 and the refresh 60-123 Hz.
bool standardTimingSet(StandardTimingView code, unsigned horizontalActive, unsigned aspect,
                       unsigned refreshHz);

// Refused above 3.54 or below 1.0; stores gamma x 100 - 100.
bool gammaSet(GammaView gamma, float value);
void gammaSetUndefined(GammaView gamma);

#pragma once

#include <cstdint>

#include "edid/CeaDataBlock.hpp"

// The colorimetry block (extended tag 5) and the HDR static metadata block (extended tag 6).

class CeaColorimetryBlockView : public CeaDataBlockView {
public:
    using CeaDataBlockView::CeaDataBlockView;
};

class CeaHdrBlockView : public CeaDataBlockView {
public:
    using CeaDataBlockView::CeaDataBlockView;
};

// Colorimetry flags, bit i of payload byte 0.
enum CeaColorimetry : uint8_t {
    ColorimetryXvYcc601 = 0,
    ColorimetryXvYcc709 = 1,
    ColorimetrySYcc601 = 2,
    ColorimetryOpYcc601 = 3,
    ColorimetryOpRgb = 4,
    ColorimetryBt2020cYcc = 5,
    ColorimetryBt2020Ycc = 6,
    ColorimetryBt2020Rgb = 7,
};

// Electro-optical transfer functions, bit i of payload byte 0.
enum CeaEotf : uint8_t {
    EotfTraditionalSdr = 0,
    EotfTraditionalHdr = 1,
    EotfSmpteSt2084 = 2,
    EotfHlg = 3,
};

void colorimetryBlockInit(CeaColorimetryBlockView block);
bool colorimetryBlockIsValid(CeaColorimetryBlockView block);
bool colorimetryBlockHas(CeaColorimetryBlockView block, unsigned colorimetry);
bool colorimetryBlockSet(CeaColorimetryBlockView block, unsigned colorimetry, bool on);

// Payload of n + 2 bytes, n (the luminance bytes) capped at 3.
void hdrBlockInit(CeaHdrBlockView block, unsigned luminanceBytes);
bool hdrBlockIsValid(CeaHdrBlockView block);
bool hdrBlockEotf(CeaHdrBlockView block, unsigned eotf);
bool hdrBlockSetEotf(CeaHdrBlockView block, unsigned eotf, bool on);
bool hdrBlockStaticMetadataType1(CeaHdrBlockView block);
bool hdrBlockSetStaticMetadataType1(CeaHdrBlockView block, bool on);
// Coded luminance values; 0 and not written when the payload is shorter.
uint8_t hdrBlockMaxLuminance(CeaHdrBlockView block);
bool hdrBlockSetMaxLuminance(CeaHdrBlockView block, uint8_t value);
uint8_t hdrBlockMaxFrameAverageLuminance(CeaHdrBlockView block);
bool hdrBlockSetMaxFrameAverageLuminance(CeaHdrBlockView block, uint8_t value);
uint8_t hdrBlockMinLuminance(CeaHdrBlockView block);
bool hdrBlockSetMinLuminance(CeaHdrBlockView block, uint8_t value);

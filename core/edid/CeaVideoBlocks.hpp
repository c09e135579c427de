#pragma once

#include <cstdint>

#include "edid/CeaDataBlock.hpp"

// Video data blocks and the blocks built on short video descriptors: the video data block
// (tag 2), YCbCr 4:2:0 video (extended 14), the YCbCr 4:2:0 capability map (extended 15) and
// video format preference (extended 13).

class CeaVideoBlockView : public CeaDataBlockView {
public:
    using CeaDataBlockView::CeaDataBlockView;
};

class CeaY420VideoBlockView : public CeaDataBlockView {
public:
    using CeaDataBlockView::CeaDataBlockView;
};

class CeaY420MapView : public CeaDataBlockView {
public:
    using CeaDataBlockView::CeaDataBlockView;
};

class CeaVideoPreferenceBlockView : public CeaDataBlockView {
public:
    using CeaDataBlockView::CeaDataBlockView;
};

// Short video descriptor kinds: 0-64 a VIC without native flag, 128-192 a native VIC,
// 65-127 and 193-255 a VIC that cannot carry the native flag.
enum SvdKind : uint8_t {
    SvdPlain = 0,
    SvdNative = 1,
    SvdWithoutNativeFlag = 2,
};

inline constexpr unsigned kMaxKnownVic = 107;

// The VIC with the native flag when asked and the VIC can carry it (at most 64).
uint8_t svdMake(unsigned vic, bool native);
SvdKind svdKind(uint8_t svd);
uint8_t svdVic(uint8_t svd);
// The VIC is 1-107.
bool svdIsValid(uint8_t svd);

void videoBlockInit(CeaVideoBlockView block);
bool videoBlockIsValid(CeaVideoBlockView block);
// SVD access, for the video and the YCbCr 4:2:0 video block alike. An index beyond the count
// reads kind 0, VIC 0 and raw 0; an invalid SVD reads VIC 0.
unsigned videoBlockSvdCount(CeaDataBlockView block);
SvdKind videoBlockSvdKind(CeaDataBlockView block, unsigned index);
uint8_t videoBlockVic(CeaDataBlockView block, unsigned index);
uint8_t videoBlockSvd(CeaDataBlockView block, unsigned index);
// Builder: refused for VIC 0 or a full block; else writes the SVD after the payload.
bool videoBlockAppendSvd(CeaDataBlockView block, uint8_t svd);

void y420VideoBlockInit(CeaY420VideoBlockView block);
bool y420VideoBlockIsValid(CeaY420VideoBlockView block);

bool y420MapIs(CeaDataBlockView block);
void y420MapInit(CeaY420MapView map);
bool y420MapIsEmpty(CeaY420MapView map);
// An empty map supports every SVD; otherwise bit i % 8 of payload byte i / 8, false beyond it.
bool y420MapSupports(CeaY420MapView map, unsigned svdIndex);
// Builder: grows the payload with zero bytes to reach the bit; index 240 and above refused.
bool y420MapSet(CeaY420MapView map, unsigned svdIndex, bool on);

bool videoPreferenceIs(CeaDataBlockView block);
void videoPreferenceInit(CeaVideoPreferenceBlockView block);
// Builder: one more short video reference; refused when the block is full.
bool videoPreferenceAppendSvr(CeaVideoPreferenceBlockView block, uint8_t svr);
// A reference to detailed timing n (1-15), SVR 128 + n.
bool videoPreferenceAppendTiming(CeaVideoPreferenceBlockView block, unsigned timingNumber);
bool videoPreferenceIsVicReference(CeaVideoPreferenceBlockView block, unsigned index);
bool videoPreferenceIsTimingReference(CeaVideoPreferenceBlockView block, unsigned index);
// 0 unless the SVR is a VIC reference.
uint8_t videoPreferenceVic(CeaVideoPreferenceBlockView block, unsigned index);
// 1-16, or 255 unless the SVR is a timing reference.
uint8_t videoPreferenceTimingNumber(CeaVideoPreferenceBlockView block, unsigned index);

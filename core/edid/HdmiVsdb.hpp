#pragma once

#include <cstdint>

#include "edid/CeaDataBlock.hpp"

// The HDMI vendor-specific data block (tag 3, payload starting 03 0C 00). Its later fields move
// with its flags: the latency fields (L = 0, 2 or 4 bytes) follow byte 7, then the 3D flags, the
// HDMI VIC count V and 3D length, V HDMI VICs and the 3D entries.
//
// Displays send these blocks, so every field is read only when it lies inside the block's
// payload: a field beyond it reads 0 or false and is not written, and a flag that announces
// fields the payload does not hold reads as absent.
class HdmiVsdbView : public CeaDataBlockView {
public:
    using CeaDataBlockView::CeaDataBlockView;
};

// Flags of payload byte 5 besides deep colour.
enum HdmiVsdbFlag : uint8_t {
    HdmiSupportsAi = 0x80,
    HdmiDcY444 = 0x08,
    HdmiDviDual = 0x01,
};

// Latency kinds: none, progressive only, progressive and interlaced.
enum HdmiLatencyKind : uint8_t {
    HdmiLatencyNone = 0,
    HdmiLatencyProgressive = 1,
    HdmiLatencyInterlaced = 2,
};

// Latency fields.
enum HdmiLatencyField : uint8_t {
    HdmiLatencyVideo = 0,
    HdmiLatencyAudio = 1,
    HdmiLatencyInterlacedVideo = 2,
    HdmiLatencyInterlacedAudio = 3,
};

// 3D structures.
enum Hdmi3dStructure : uint8_t {
    Hdmi3dFramePacking = 0,
    Hdmi3dTopAndBottom = 1,
    Hdmi3dSideBySideHalf = 2,
};

inline constexpr unsigned kHdmiMaxVics = 7;
inline constexpr unsigned kHdmiMaxTmdsClock = 1275;

bool hdmiVsdbIsHdmi(HdmiVsdbView block);
bool hdmiVsdbSetIdentifier(HdmiVsdbView block);
// High byte first; 0 (0.0.0.0) when the block is too short.
uint16_t hdmiVsdbPhysicalAddress(HdmiVsdbView block);
bool hdmiVsdbSetPhysicalAddress(HdmiVsdbView block, uint16_t address);

bool hdmiVsdbFlag(HdmiVsdbView block, uint8_t flag);
bool hdmiVsdbSetFlag(HdmiVsdbView block, uint8_t flag, bool on);
// Depth 0 30-bit, 1 36-bit, 2 48-bit.
bool hdmiVsdbDeepColor(HdmiVsdbView block, unsigned depth);
bool hdmiVsdbSetDeepColor(HdmiVsdbView block, unsigned depth, bool on);
// MHz; the write rounds up to a multiple of 5 and is refused above 1275.
unsigned hdmiVsdbMaxTmdsClock(HdmiVsdbView block);
bool hdmiVsdbSetMaxTmdsClock(HdmiVsdbView block, unsigned mhz);

// The kind whose fields the payload holds.
HdmiLatencyKind hdmiVsdbLatencyKind(HdmiVsdbView block);
bool hdmiVsdbSetLatencyKind(HdmiVsdbView block, unsigned kind);
// L: 0, 2 or 4 bytes for the kinds 0, 1, 2.
unsigned hdmiLatencyFieldSize(unsigned kind);
bool hdmiVsdbLatencyPresent(HdmiVsdbView block, unsigned field);
bool hdmiVsdbLatencyAvailable(HdmiVsdbView block, unsigned field);
unsigned hdmiVsdbLatencyMs(HdmiVsdbView block, unsigned field);
bool hdmiVsdbSetLatencyUnknown(HdmiVsdbView block, unsigned field);
bool hdmiVsdbSetLatencyNotSupported(HdmiVsdbView block, unsigned field);
// Refused above 500 ms.
bool hdmiVsdbSetLatencyMs(HdmiVsdbView block, unsigned field, unsigned ms);

bool hdmiVsdbHdmiVideoPresent(HdmiVsdbView block);
bool hdmiVsdbSetHdmiVideoPresent(HdmiVsdbView block, bool on);
// Content type masks 1, 2, 4, 8 (CNC0-CNC3).
bool hdmiVsdbContentType(HdmiVsdbView block, unsigned mask);
bool hdmiVsdbSetContentType(HdmiVsdbView block, unsigned mask, bool on);

bool hdmiVsdb3dPresent(HdmiVsdbView block);
// On: 3D multi present 2 and 3D length 4; off: both 0. Only with HDMI video present.
bool hdmiVsdbSet3dPresent(HdmiVsdbView block, bool on);
unsigned hdmiVsdb3dMultiPresent(HdmiVsdbView block);
unsigned hdmiVsdbVicCount(HdmiVsdbView block);
unsigned hdmiVsdb3dLength(HdmiVsdbView block);
// Writes the count and a 3D length of 4.
bool hdmiVsdbSetVicCount(HdmiVsdbView block, unsigned count);
// 0 unless the index is below the count, the VIC lies in the block and is at most 107.
uint8_t hdmiVsdbVic(HdmiVsdbView block, unsigned index);
bool hdmiVsdbSetVic(HdmiVsdbView block, unsigned index, uint8_t vic);
bool hdmiVsdb3dStructure(HdmiVsdbView block, unsigned structure);
bool hdmiVsdbSet3dStructure(HdmiVsdbView block, unsigned structure, bool on);
// Bits 0-15.
bool hdmiVsdb3dMaskBit(HdmiVsdbView block, unsigned bit);
bool hdmiVsdbSet3dMaskBit(HdmiVsdbView block, unsigned bit, bool on);
// The first further 3D entry inside the block, or null.
uint8_t* hdmiVsdbFurther3dEntries(HdmiVsdbView block);

// Builds a block for the latency kind, HDMI video, 3D, n HDMI VICs (capped at 7) and e further
// 3D bytes, zeroed apart from the identifier and the structure fields. Refused when the payload
// would not fit a data block (31 bytes) or the kind is unknown.
bool hdmiVsdbBuild(HdmiVsdbView block, unsigned latencyKind, bool hdmiVideo, bool present3d,
                   unsigned vicCount, unsigned further3dBytes);
bool hdmiVsdbIsCompliant(HdmiVsdbView block);

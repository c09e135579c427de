#pragma once

#include <cstdint>

#include "edid/CeaDataBlock.hpp"

// The HDMI Forum vendor-specific data block (tag 3, payload D8 5D C4, version 1, then the
// maximum TMDS character rate and two flag bytes). As with the HDMI block, a field beyond the
// block's payload reads 0 or false and is not written.
class HfVsdbView : public CeaDataBlockView {
public:
    using CeaDataBlockView::CeaDataBlockView;
};

// Flags of payload byte 5.
enum HfVsdbFlag : uint8_t {
    HfScdcPresent = 0x80,
    HfRrCapable = 0x40,
    HfLte340McscScramble = 0x08,
    HfIndependentView = 0x04,
    HfDualView = 0x02,
    Hf3dOsdDisparity = 0x01,
};

inline constexpr unsigned kHfMaxTmdsRate = 1275;

// Identifier and version 1.
bool hfVsdbIsHf(HfVsdbView block);
bool hfVsdbSetIdentifier(HfVsdbView block);
// A block found by tag 3 that carries the identifier.
bool hfVsdbIsValid(HfVsdbView block);
// MHz; the write truncates to a multiple of 5 and is refused from 1276 up.
unsigned hfVsdbMaxTmdsRate(HfVsdbView block);
bool hfVsdbSetMaxTmdsRate(HfVsdbView block, unsigned mhz);
bool hfVsdbFlag(HfVsdbView block, uint8_t flag);
bool hfVsdbSetFlag(HfVsdbView block, uint8_t flag, bool on);
// 4:2:0 deep colour: depth 0 30-bit, 1 36-bit, 2 48-bit.
bool hfVsdbDeepColor420(HfVsdbView block, unsigned depth);
bool hfVsdbSetDeepColor420(HfVsdbView block, unsigned depth, bool on);
// Tag 3, payload 7 bytes: identifier, version, the rate and the two flags.
void hfVsdbBuild(HfVsdbView block, bool scdcPresent, bool lte340McscScramble, unsigned maxTmdsRate);

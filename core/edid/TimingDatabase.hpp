#pragma once

#include <cstdint>

#include "edid/DetailedTiming.hpp"

// The constant table of video timings the built-in EDIDs, the EDID texts and the InfoFrame
// filters share, addressed by a timing index 0-189, with its mappings to CEA-861 VICs and
// HDMI VICs. Indexes 0-118 are the CEA-861-F formats of VICs 1-107 in VIC order (the VICs that
// come in several line counts have one index per variant); 119-189 are display-monitor,
// reduced-blanking and special timings.
//
// The records live in two tables: the base table holds every timing a detailed timing
// descriptor can express, the second table the ones it cannot (more than 4095 active pixels or
// a horizontal front porch above 1023). Which lookup a caller takes decides whether it sees the
// second table.

// Flags of a record.
enum TimingFlag : uint8_t {
    TimingInterlaced = 0x01,
    TimingDigitalSeparateSync = 0x02,
    TimingSerrations = 0x04, // only without separate sync
    TimingVerticalSyncPositive = 0x08,
    TimingHorizontalSyncPositive = 0x10,
};

struct TimingRecord {
    uint16_t horizontalActive;
    uint16_t horizontalBlanking;
    uint16_t horizontalFrontPorch;
    uint16_t horizontalSyncWidth;
    uint16_t verticalActive; // per field for an interlaced timing
    uint16_t verticalBlanking;
    uint16_t verticalFrontPorch;
    uint16_t verticalSyncWidth;
    uint32_t pixelClock; // 10 kHz
    uint8_t flags;
};

inline constexpr uint32_t kTimingCount = 190;
// What the VIC lookup answers for a VIC without a timing.
inline constexpr uint32_t kNoTimingIndex = 255;

// The base-table record, or the all-zero record (pixel clock 0) when the base table lacks it.
const TimingRecord* lookupTimingBase(uint32_t index);
// The base-table record, else the second-table record, else the all-zero record.
const TimingRecord* lookupTiming(int32_t index);

// 0 when the timing has no VIC.
uint32_t vicFromTimingIndex(uint32_t index);
// kNoTimingIndex when the VIC has no timing; of a VIC's line-count variants the last one.
uint32_t timingIndexFromVic(uint32_t vic);
// HDMI 1.4b extended resolution code, 0 when none.
uint32_t hdmiVicFromTimingIndex(uint32_t index);

// Fills the detailed timing descriptor from the base-table record: 1, or 0 with nothing
// written when the base table has no such timing.
uint32_t dtdFromTiming(DetailedTimingView dtd, uint32_t index);

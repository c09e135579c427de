#pragma once

#include <cstddef>
#include <cstdint>

#include "edid/DetailedTiming.hpp"
#include "edid/DisplayId.hpp"
#include "edid/EdidContainer.hpp"
#include "edid/TimingDatabase.hpp"

// The short texts an EDID slot shows about the EDID it holds: manufacturer, preferred
// resolution, audio formats, monitor name and a capability list. They read any 384-byte EDID,
// a display's as well as a built-in one, and never write past the caller's buffer.

// Buffer sizes the texts need at least.
inline constexpr size_t kEdidManufacturerTextSize = 4;
inline constexpr size_t kEdidMonitorNameTextSize = 14;
inline constexpr size_t kEdidPreferredResolutionTextSize = 20;
inline constexpr size_t kEdidAudioInfoTextSize = 256;
inline constexpr size_t kEdidInfoTextSize = 256;

// The preferred timing as the texts need it; all zero when nothing was found.
struct VideoTimingInfo {
    float refreshRate = 0; // Hz; the field rate of an interlaced timing
    uint16_t horizontalActive = 0;
    uint16_t verticalActive = 0;
    uint8_t interlaced = 0;
    uint16_t horizontalFrontPorch = 0;
    uint16_t horizontalSyncWidth = 0;
    uint16_t horizontalBackPorch = 0;
    uint16_t verticalFrontPorch = 0;
    uint16_t verticalSyncWidth = 0;
    uint16_t verticalBackPorch = 0;
    uint32_t vic = 0; // 0 unless the timing came from a VIC
};

// Three letters and a NUL.
void edidManufacturerText(EdidHandle edid, char* buffer);
// "%ux%u%c%.2fHz", cut to 19 characters.
void edidPreferredResolutionText(EdidHandle edid, char* buffer);
// The product name descriptor's text, at most 13 characters; empty without one.
void edidMonitorNameText(EdidHandle edid, char* buffer);
// The formats of the first audio data block of the counted CEA extension, comma-separated.
void edidAudioInfoText(EdidHandle edid, char* buffer);
// "DVI;", "HDMI;HDMI2;YUV444;..." and the like; false (and the empty text) for an invalid EDID.
// A list that does not fit is cut where the space ends.
bool edidInfoText(EdidHandle edid, char* buffer, size_t size);

VideoTimingInfo edidPreferredTiming(EdidHandle edid);
// The n-th detailed timing of the base block and then the counted CEA extension; the first
// base-block timing when there are fewer, descriptor slot 0 when there is none at all.
DetailedTimingView edidNthDtd(EdidHandle edid, unsigned n);
VideoTimingInfo timingInfoFromDtd(DetailedTimingView dtd);
// Vertical values in frame lines for an interlaced record.
VideoTimingInfo timingInfoFromRecord(const TimingRecord& record);
VideoTimingInfo timingInfoFromVic(uint32_t vic);
VideoTimingInfo timingInfoFromDisplayId(const DisplayIdTiming& timing);

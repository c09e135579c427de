#pragma once

#include <cstdint>
#include <string>
#include <vector>

class AudioStatusMessage;
class VideoStatusMessage;

// A video timing as a source sends it: per field for an interlaced one, as a detailed timing
// descriptor and the timing database write it.
struct SimTiming {
    uint32_t horizontalActive = 0;
    uint32_t horizontalFrontPorch = 0;
    uint32_t horizontalSyncWidth = 0;
    uint32_t horizontalBackPorch = 0;
    uint32_t verticalActive = 0;
    uint32_t verticalFrontPorch = 0;
    uint32_t verticalSyncWidth = 0;
    uint32_t verticalBackPorch = 0;
    uint32_t pixelClock = 0; // 10 kHz
    bool interlaced = false;
    bool horizontalPositive = false;
    bool verticalPositive = false;
    uint32_t vic = 0; // the CTA-861 code of the timing, 0 when it has none

    uint32_t horizontalTotal() const;
    // Frame lines: an interlaced frame has the odd field's extra half line as a whole one.
    uint32_t verticalActiveFrame() const;
    uint32_t verticalTotalFrame() const;
};

// The timing of a VIC from the tree's timing database; false when it has none.
bool simTimingFromVic(uint32_t vic, SimTiming& timing);
// The preferred timing of an EDID (the CTA-861 video format preference, else the first
// detailed timing) with the VIC whose timing it is; false, with the reason, when it has none.
bool simTimingFromEdid(const std::vector<uint8_t>& edid, SimTiming& timing, std::string& error);

// What a plugged source sends, and how a board reports it: an input board measures the
// incoming signal (totals, colour from the InfoFrame), an output board reports what it
// transmits (no totals unless asked; no colour fields, which the core takes from the
// InfoFrame; its active width in TMDS clocks of a deep-colour signal when it has no totals).
struct SimSignal {
    enum class Space : uint8_t { Rgb = 0, Yuv422 = 1, Yuv444 = 2, Yuv420 = 3 }; // the Y code
    enum class Audio : uint8_t { None, Pcm, Compressed };

    SimTiming timing;
    unsigned depth = 8;
    Space space = Space::Rgb;
    unsigned quantization = 0; // Q1 Q0: 0 default, 1 limited, 2 full
    unsigned hdcp = 0;         // 0 none, 1 HDCP 1.x, 2 HDCP 2.x
    unsigned streamType = 0;
    bool dvi = false;
    Audio audio = Audio::Pcm;
    unsigned samplingFreq = 2; // the audio status enum: 48 kHz
    int totals = -1;           // -1: the board's habit, 0 off, 1 on
    unsigned dpLinkRate = 0;   // the video status enum; 0: the lowest that carries the signal
    unsigned dpLanes = 4;

    // The words after the port: format=VIC<n>|edid=<file> and the options of the source
    // command (SimControl.hpp). False with the reason on a word it does not take.
    bool parse(const std::vector<std::string>& words, std::string& error);

    // MHz on the link: the pixel clock, halved for 4:2:0, times depth / 8 except for 4:2:2.
    double tmdsClockMHz() const;
    double pixelClockMHz() const;
    // The 16 bytes a board reports: HB0 0x82, HB1, HB2 13, then data byte n at index n + 2
    // (the board drops the checksum).
    std::vector<uint8_t> aviInfoFrame() const;
    // 5 channel status bytes and the 13 bytes of the audio InfoFrame (header, no checksum).
    std::vector<uint8_t> channelStatus() const;
    std::vector<uint8_t> audioInfoFrame() const;
    // The DisplayPort link rate (video status enum) the source trains: the given one, else the
    // lowest that carries the signal on its lanes.
    unsigned trainedLinkRate() const;

    // The signal's part of a video status: present, timing, colour, InfoFrame, HDCP, link.
    void fillVideo(VideoStatusMessage& status, bool isOutput, bool displayPort) const;
    // The signal's part of an audio status (signal present, sampling, channel status, InfoFrame).
    void fillAudio(AudioStatusMessage& status) const;
};

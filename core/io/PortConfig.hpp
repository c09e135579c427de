#pragma once

#include <cstdint>

// The source's audio as an input hands it on.
struct PortAudioConfig {
    bool audioSignalPresent = false;
    uint32_t audioSamplingFrequency = 0; // a SamplingFreq number of the audio status
    uint8_t audioChannelStatus[5] = {};  // IEC 60958 channel status bytes 0-4
    uint8_t audioInfoFrame[13] = {};     // type byte 0x84 first
};

// What an input hands to the outputs it feeds when they are switched to it: a plain value,
// copied whole. A fresh record is the "no signal" state: all zero but the colour space.
class PortConfig {
public:
    static constexpr uint32_t noColorSpace = 15;

    uint32_t hdcpVersion = 0;
    uint32_t hdcp2StreamType = 0;
    uint32_t tmdsClockRatio = 0; // 0 = 1/10, 1 = 1/40
    bool scrambling = false;
    bool mute = false;
    uint8_t aviInfoFrame[16] = {};    // type byte 0x82 first, data byte 1 at index 3
    uint8_t vendorInfoFrame[34] = {}; // type byte 0x81 first
    uint32_t colorDepth = 0;
    uint32_t colorSpace = noColorSpace; // a ColorSpace number of the video status, or 15
    PortAudioConfig audio;
};

#pragma once

#include <cstddef>
#include <cstdint>

// The library of built-in EDIDs an input can emulate. They are not stored as bytes: each entry
// is a name, a 16-bit capability word and a short list of timings from the timing database,
// from which the synthesis builds the EDID at start. Built-in indexes run 1-146 (0 is the empty
// entry); each has a factory number under which the EDID management shows it.

enum EdidSignalType : uint8_t {
    EdidSignalNone = 0,
    EdidSignalVga = 1,
    EdidSignalDvi = 2,
    EdidSignalDvidl = 3,
    EdidSignalHdmi = 4,
    EdidSignalDp = 5,
    EdidSignalHdmi2 = 6,
};

enum EdidTimingClass : uint8_t {
    EdidTimingSingle = 0,
    EdidTimingUniversal165 = 1,
    EdidTimingUniversal297 = 2,
    EdidTiming4096p60 = 3,
    EdidTiming3840p60 = 4,
};

enum EdidAudioKind : uint8_t {
    EdidAudioNone = 0,
    EdidAudioPcm = 1,
    EdidAudioAll = 2,
};

// Flag bits of the capability word; bits 0-2 are the signal type, 3-5 the timing class, 6-7 the
// audio kind.
enum FactoryEdidCapsFlag : uint16_t {
    Caps3d = 1u << 8,
    CapsYcbcr444 = 1u << 9,
    CapsYcbcr422 = 1u << 10,
    CapsDeepColor30 = 1u << 11,
    CapsDeepColor36 = 1u << 12,
    CapsDeepColorY444 = 1u << 13, // also the 4:2:0 deep colour flags of the HDMI Forum block
    CapsHdr = 1u << 14,
    CapsDisplayId = 1u << 15,
};

using FactoryEdidCaps = uint16_t;

constexpr FactoryEdidCaps capsWord(unsigned signal, unsigned timingClass, unsigned audio, unsigned flags)
{
    return static_cast<FactoryEdidCaps>((signal & 0x07) | ((timingClass & 0x07) << 3) |
                                        ((audio & 0x03) << 6) | (flags & 0xFF00));
}

constexpr unsigned capsSignalType(FactoryEdidCaps caps)
{
    return caps & 0x07;
}

constexpr unsigned capsTimingClass(FactoryEdidCaps caps)
{
    return (caps >> 3) & 0x07;
}

constexpr unsigned capsAudio(FactoryEdidCaps caps)
{
    return (caps >> 6) & 0x03;
}

constexpr bool capsHas(FactoryEdidCaps caps, uint16_t flag)
{
    return (caps & flag) != 0;
}

constexpr bool capsHasCea(FactoryEdidCaps caps)
{
    const unsigned type = capsSignalType(caps);
    return type == EdidSignalHdmi || type == EdidSignalDp || type == EdidSignalHdmi2;
}

constexpr bool capsHasDisplayId(FactoryEdidCaps caps)
{
    return capsHas(caps, CapsDisplayId);
}

constexpr bool capsIsDigital(FactoryEdidCaps caps)
{
    return capsSignalType(caps) != EdidSignalVga;
}

// EDID 1.4 for DisplayPort and for every universal entry, else 1.3.
constexpr unsigned capsEdidRevision(FactoryEdidCaps caps)
{
    return capsSignalType(caps) == EdidSignalDp || capsTimingClass(caps) != EdidTimingSingle ? 4 : 3;
}

// "VGA", "DVI", "DVIDL", "HDMI", "DP", "HDMI2", or "UNKN".
const char* signalTypeName(unsigned signalType);

// How a listed timing is used.
enum TimingEntryKind : uint32_t {
    TimingNormal = 0,
    TimingAlso420 = 1, // also YCbCr 4:2:0 capable
    Timing420Only = 2, // only in the YCbCr 4:2:0 video data block
};

struct FactoryTimingEntry {
    uint32_t timingIndex; // kFactoryTimingEnd ends a list
    uint32_t kind;
};

inline constexpr uint32_t kFactoryTimingEnd = 255;
inline constexpr uint32_t kFactoryEdidCount = 146;

// Lookups by built-in index; index 0 and indexes above 146 give the empty text, 0, the empty
// list and -1 (the empty entry's number is 0).
const char* factoryEdidName(uint32_t index);
FactoryEdidCaps factoryEdidCaps(uint32_t index);
const FactoryTimingEntry* factoryEdidTimings(uint32_t index);
int32_t factoryEdidNumber(uint32_t index);

// The built-in indexes the product offers, in this order.
inline constexpr uint8_t kFactoryEdidProducts[] = {
    1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20,
    21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  36,  37,  38,  39,  40,
    41,  42,  43,  44,  45,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,  96,  97,  98,  99,  100,
    101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120,
    121, 122, 123, 124, 125, 126, 127, 129, 130, 131, 133, 134, 135, 136, 141, 142, 143, 144, 145, 146,
};
inline constexpr size_t kFactoryEdidProductCount = sizeof(kFactoryEdidProducts);
static_assert(kFactoryEdidProductCount == 100);

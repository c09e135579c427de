#pragma once

#include <cstddef>
#include <cstdint>

#include "edid/CeaDataBlock.hpp"
#include "edid/EdidView.hpp"

// Audio data blocks (tag 1) with their 3-byte short audio descriptors, and the speaker
// allocation block (tag 4).

class CeaAudioBlockView : public CeaDataBlockView {
public:
    using CeaDataBlockView::CeaDataBlockView;
};

class CeaSpeakerBlockView : public CeaDataBlockView {
public:
    using CeaDataBlockView::CeaDataBlockView;
};

class ShortAudioDescriptorView : public EdidView {
public:
    using EdidView::EdidView;
};

inline constexpr size_t kSadSize = 3;

// Audio format codes (bits 6-3 of SAD byte 0).
enum SadFormat : uint8_t {
    SadFormatLpcm = 1,
    SadFormatAc3 = 2,
    SadFormatMpeg1 = 3,
    SadFormatMp3 = 4,
    SadFormatMpeg2 = 5,
    SadFormatAac = 6,
    SadFormatDts = 7,
    SadFormatAtrac = 8,
    SadFormatDsd = 9,
    SadFormatDdPlus = 10,
    SadFormatDtsHd = 11,
    SadFormatMlp = 12,
    SadFormatDst = 13,
    SadFormatWmaPro = 14,
};

// A speaker: payload byte index in bits 15-8, bit mask in bits 7-0.
enum CeaSpeaker : uint16_t {
    SpeakerFlFr = 0x0001,
    SpeakerLfe = 0x0002,
    SpeakerFc = 0x0004,
    SpeakerRlRr = 0x0008,
    SpeakerRc = 0x0010,
    SpeakerFlcFrc = 0x0020,
    SpeakerRlcRrc = 0x0040,
    SpeakerFlwFrw = 0x0080,
    SpeakerFlhFrh = 0x0101,
    SpeakerTc = 0x0102,
    SpeakerFch = 0x0104,
};

uint8_t sadFormatCode(ShortAudioDescriptorView sad);
unsigned sadChannels(ShortAudioDescriptorView sad);
// Every bit of the mask is set in the sample-rate byte.
bool sadHasSampleRates(ShortAudioDescriptorView sad, uint8_t mask);
bool sadIsValid(ShortAudioDescriptorView sad);
// Format 1-15.
bool sadSetFormat(ShortAudioDescriptorView sad, unsigned format);
bool sadInit(ShortAudioDescriptorView sad, unsigned format);
void sadSetRaw(ShortAudioDescriptorView sad, const uint8_t raw[kSadSize]);
// The format's text ("%dchLPCM" for LPCM, a short name otherwise, empty for codes 0 and 15),
// cut to size - 1 characters; answers the length of the text written.
size_t sadFormatName(ShortAudioDescriptorView sad, char* destination, size_t size);

void audioBlockInit(CeaAudioBlockView block);
bool audioBlockIsValid(CeaAudioBlockView block);
unsigned audioBlockSadCount(CeaAudioBlockView block);
// Builder: three more payload bytes for one SAD; refused past 10 SADs.
bool audioBlockAddSadSlot(CeaAudioBlockView block);
// The SAD at the index; the first SAD for an index beyond the count, and the empty view when the
// block holds no SAD at all.
ShortAudioDescriptorView audioBlockSad(CeaAudioBlockView block, unsigned index);

void speakerBlockInit(CeaSpeakerBlockView block);
bool speakerBlockIsValid(CeaSpeakerBlockView block);
bool speakerBlockHas(CeaSpeakerBlockView block, uint16_t speaker);
// Byte 0 takes any mask, byte 1 only bits 0-2; anything else writes nothing (false).
bool speakerBlockSet(CeaSpeakerBlockView block, uint16_t speaker, bool on);

/*
 * Reads, builds and checks CEA audio data blocks and speaker allocation blocks in place, through
 * the bytes a view points at. Each short audio descriptor is three bytes, and its first byte packs
 * the format code and the channel count. An audio block's payload is a run of these descriptors,
 * so the SAD count is the payload length divided by three. Headers and lengths go through the
 * generic data block functions, and speaker fields go through the bounded payload accessors.
 */
#include "edid/CeaAudioBlocks.hpp"

#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned kMaxFormat = 15;
constexpr unsigned kMaxSadPayload = 28; // one more SAD still fits the 31-byte header length
constexpr unsigned kSpeakerPayload = 3;

// Short names of the audio formats, indexed by the format code; LPCM is preceded by its channel
// count ("2chLPCM").
constexpr const char* kFormatNames[] = {
    "",      "LPCM", "DD",  "MPEG1",  "MP3", "MPEG2", "AAC",    "DTS",
    "ATRAC", "DSD",  "DD+", "DTS-HD", "MLP", "DST",   "WMAPro", "",
};
// The format code is four bits wide, so every code sadFormatCode can answer indexes inside this
// table, 15 included.
static_assert(sizeof(kFormatNames) / sizeof(kFormatNames[0]) == kMaxFormat + 1);

} // namespace

uint8_t sadFormatCode(ShortAudioDescriptorView sad)
{
    return (sad.bytes()[0] >> 3) & 0x0F;
}

unsigned sadChannels(ShortAudioDescriptorView sad)
{
    // Bits 2-0 hold the count less one, so the result runs from 1 to 8.
    return (sad.bytes()[0] & 0x07) + 1u;
}

bool sadHasSampleRates(ShortAudioDescriptorView sad, uint8_t mask)
{
    return (sad.bytes()[1] & mask) == mask;
}

bool sadIsValid(ShortAudioDescriptorView sad)
{
    return sadFormatCode(sad) != 0 && (sad.bytes()[0] & 0x80) == 0 && (sad.bytes()[1] & 0x80) == 0;
}

bool sadSetFormat(ShortAudioDescriptorView sad, unsigned format)
{
    if (format == 0 || format > kMaxFormat) {
        return false;
    }
    uint8_t& b = sad.bytes()[0];
    // The 0x78 mask keeps bit 7 and the channel bits; format 6 written over a byte of 0x01 gives
    // 0x31.
    b = static_cast<uint8_t>((b & ~0x78) | (format << 3));
    return true;
}

bool sadInit(ShortAudioDescriptorView sad, unsigned format)
{
    std::memset(sad.bytes(), 0, kSadSize);
    // The descriptor is left zeroed even when the format is refused.
    return sadSetFormat(sad, format);
}

void sadSetRaw(ShortAudioDescriptorView sad, const uint8_t raw[kSadSize])
{
    std::memmove(sad.bytes(), raw, kSadSize);
}

size_t sadFormatName(ShortAudioDescriptorView sad, char* destination, size_t size)
{
    if (destination == nullptr || size == 0) {
        return 0;
    }
    const uint8_t format = sadFormatCode(sad);
    int length = 0;
    if (format == SadFormatLpcm) {
        length = std::snprintf(destination, size, "%dch%s", static_cast<int>(sadChannels(sad)),
                               kFormatNames[format]);
    } else {
        length = std::snprintf(destination, size, "%s", kFormatNames[format]);
    }
    if (length < 0) {
        destination[0] = '\0';
        return 0;
    }
    // snprintf answers the untruncated length, so the result is cut to what was really written:
    // 2-channel LPCM into 5 bytes writes "2chL" and answers 4.
    return static_cast<size_t>(length) < size ? static_cast<size_t>(length) : size - 1;
}

void audioBlockInit(CeaAudioBlockView block)
{
    dataBlockInit(block, CeaTagAudio);
}

bool audioBlockIsValid(CeaAudioBlockView block)
{
    if (dataBlockTag(block) != CeaTagAudio || dataBlockPayloadLength(block) % kSadSize != 0) {
        return false;
    }
    // An audio block with no descriptors passes, because the loop then checks nothing.
    const unsigned count = audioBlockSadCount(block);
    for (unsigned i = 0; i < count; ++i) {
        if (!sadIsValid(audioBlockSad(block, i))) {
            return false;
        }
    }
    return true;
}

unsigned audioBlockSadCount(CeaAudioBlockView block)
{
    return dataBlockPayloadLength(block) / kSadSize;
}

bool audioBlockAddSadSlot(CeaAudioBlockView block)
{
    const unsigned length = dataBlockPayloadLength(block);
    // Nine SADs (27 bytes) may grow to 30 bytes; ten SADs (30 bytes) are over 28 and are refused.
    if (length > kMaxSadPayload) {
        return false;
    }
    return dataBlockSetPayloadLength(block, length + kSadSize);
}

ShortAudioDescriptorView audioBlockSad(CeaAudioBlockView block, unsigned index)
{
    const unsigned count = audioBlockSadCount(block);
    // Without any SAD the first position lies past the block.
    if (count == 0) {
        return ShortAudioDescriptorView();
    }
    // With a count of 2, an index of 5 falls back to payload bytes 0-2.
    return ShortAudioDescriptorView(dataBlockPayload(block) + kSadSize * (index < count ? index : 0));
}

void speakerBlockInit(CeaSpeakerBlockView block)
{
    dataBlockInit(block, CeaTagSpeakerAllocation);
    // The tag is written first so that the stored length does not count an extended tag byte; the
    // zeroing then starts at byte 1.
    dataBlockSetPayloadLength(block, kSpeakerPayload);
    std::memset(dataBlockPayload(block), 0, kSpeakerPayload);
}

bool speakerBlockIsValid(CeaSpeakerBlockView block)
{
    // Byte 1 may use only bits 0-2, the same bits speakerBlockSet accepts there, and byte 2 must
    // be zero.
    return dataBlockTag(block) == CeaTagSpeakerAllocation &&
           dataBlockPayloadLength(block) == kSpeakerPayload && dataBlockPayloadByte(block, 1) < 8 &&
           dataBlockPayloadByte(block, 2) == 0;
}

bool speakerBlockHas(CeaSpeakerBlockView block, uint16_t speaker)
{
    const unsigned index = speaker >> 8;
    const uint8_t mask = static_cast<uint8_t>(speaker & 0xFF);
    // SpeakerTc (0x0102) tests mask 0x02 in payload byte 1; an index above 1 answers false, and a
    // byte past the payload reads 0.
    return index <= 1 && (dataBlockPayloadByte(block, index) & mask) != 0;
}

bool speakerBlockSet(CeaSpeakerBlockView block, uint16_t speaker, bool on)
{
    const unsigned index = speaker >> 8;
    const uint8_t mask = static_cast<uint8_t>(speaker & 0xFF);
    if (index > 1 || (index == 1 && (mask & ~0x07) != 0)) {
        return false;
    }
    uint8_t* field = dataBlockPayloadField(block, index);
    // The field is null when the payload is shorter than the index, as in a block not set up by
    // speakerBlockInit.
    if (field == nullptr) {
        return false;
    }
    edidSetBits(*field, mask, on);
    return true;
}

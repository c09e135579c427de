/*
 * Reads and writes the colorimetry and HDR static metadata blocks, both of them extended data
 * blocks that are recognised by their extended tag. Each flag is one bit of a payload byte, and
 * each luminance value is a whole payload byte. Every access goes through the bounded payload
 * accessors, so a field past the payload reads 0 and a write to it answers false.
 */
#include "edid/CeaColorBlocks.hpp"

#include <cstring>

namespace {

constexpr unsigned kColorimetryPayload = 2;
constexpr unsigned kHdrFixedPayload = 2;
constexpr unsigned kHdrMaxLuminanceBytes = 3;
// These are the payload offsets of the three optional luminance bytes, which follow the two fixed
// bytes.
constexpr size_t kMaxLuminance = 2;
constexpr size_t kMaxFrameAverage = 3;
constexpr size_t kMinLuminance = 4;

bool isExtendedWith(const CeaDataBlockView& block, uint8_t extendedTag)
{
    return dataBlockTag(block) == CeaTagExtended && dataBlockExtendedTag(block) == extendedTag;
}

bool writeBit(const CeaDataBlockView& block, size_t index, uint8_t mask, bool on)
{
    return on ? dataBlockSetBits(block, index, mask) : dataBlockClearBits(block, index, mask);
}

bool writeByte(const CeaDataBlockView& block, size_t index, uint8_t value)
{
    uint8_t* field = dataBlockPayloadField(block, index);
    if (field == nullptr) {
        return false;
    }
    *field = value;
    return true;
}

void initWithPayload(const CeaDataBlockView& block, uint8_t extendedTag, unsigned payload)
{
    // dataBlockInitExtended leaves a header length of 1 for the extended tag alone, so the next
    // step stores payload + 1, and the zeroing starts at byte 2.
    dataBlockInitExtended(block, extendedTag);
    dataBlockSetPayloadLength(block, payload);
    std::memset(dataBlockPayload(block), 0, payload);
}

} // namespace

void colorimetryBlockInit(CeaColorimetryBlockView block)
{
    initWithPayload(block, CeaExtColorimetry, kColorimetryPayload);
}

bool colorimetryBlockIsValid(CeaColorimetryBlockView block)
{
    // Byte 1 may use only its low four bits.
    return isExtendedWith(block, CeaExtColorimetry) && dataBlockPayloadLength(block) == kColorimetryPayload &&
           dataBlockPayloadByte(block, 1) < 16;
}

bool colorimetryBlockHas(CeaColorimetryBlockView block, unsigned colorimetry)
{
    // Colorimetry 3 tests bit 0x08 of byte 0; any value above 7 answers false.
    return colorimetry <= ColorimetryBt2020Rgb && (dataBlockPayloadByte(block, 0) & (1u << colorimetry)) != 0;
}

bool colorimetryBlockSet(CeaColorimetryBlockView block, unsigned colorimetry, bool on)
{
    return colorimetry <= ColorimetryBt2020Rgb &&
           writeBit(block, 0, static_cast<uint8_t>(1u << colorimetry), on);
}

void hdrBlockInit(CeaHdrBlockView block, unsigned luminanceBytes)
{
    const unsigned n = luminanceBytes < kHdrMaxLuminanceBytes ? luminanceBytes : kHdrMaxLuminanceBytes;
    // A request of 5 is cut to 3, which gives a 5-byte payload, a header length of 6 and a 7-byte
    // block.
    initWithPayload(block, CeaExtHdrStaticMetadata, kHdrFixedPayload + n);
}

bool hdrBlockIsValid(CeaHdrBlockView block)
{
    // Only the two fixed bytes are required, and bits 7-6 of the EOTF byte must be clear.
    return isExtendedWith(block, CeaExtHdrStaticMetadata) &&
           dataBlockPayloadLength(block) >= kHdrFixedPayload && (dataBlockPayloadByte(block, 0) & 0xC0) == 0;
}

bool hdrBlockEotf(CeaHdrBlockView block, unsigned eotf)
{
    return eotf <= EotfHlg && (dataBlockPayloadByte(block, 0) & (1u << eotf)) != 0;
}

bool hdrBlockSetEotf(CeaHdrBlockView block, unsigned eotf, bool on)
{
    return eotf <= EotfHlg && writeBit(block, 0, static_cast<uint8_t>(1u << eotf), on);
}

bool hdrBlockStaticMetadataType1(CeaHdrBlockView block)
{
    return (dataBlockPayloadByte(block, 1) & 0x01) != 0;
}

bool hdrBlockSetStaticMetadataType1(CeaHdrBlockView block, bool on)
{
    return writeBit(block, 1, 0x01, on);
}

uint8_t hdrBlockMaxLuminance(CeaHdrBlockView block)
{
    return dataBlockPayloadByte(block, kMaxLuminance);
}

bool hdrBlockSetMaxLuminance(CeaHdrBlockView block, uint8_t value)
{
    return writeByte(block, kMaxLuminance, value);
}

uint8_t hdrBlockMaxFrameAverageLuminance(CeaHdrBlockView block)
{
    return dataBlockPayloadByte(block, kMaxFrameAverage);
}

bool hdrBlockSetMaxFrameAverageLuminance(CeaHdrBlockView block, uint8_t value)
{
    // After hdrBlockInit(block, 1) the payload ends before this byte, so this setter answers false
    // and its getter reads 0, as does the minimum luminance.
    return writeByte(block, kMaxFrameAverage, value);
}

uint8_t hdrBlockMinLuminance(CeaHdrBlockView block)
{
    return dataBlockPayloadByte(block, kMinLuminance);
}

bool hdrBlockSetMinLuminance(CeaHdrBlockView block, uint8_t value)
{
    return writeByte(block, kMinLuminance, value);
}

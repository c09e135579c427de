/*
 * Reads and builds the short video descriptor blocks of a CEA-861 extension on top of the generic
 * data block accessors. The video and YCbCr 4:2:0 video blocks share one SVD reader, the 4:2:0
 * capability map keeps one bit per SVD index, and the preference block holds references to either
 * a VIC or a detailed timing. Every builder grows the payload through appendPayloadByte.
 */
#include "edid/CeaVideoBlocks.hpp"

namespace {

constexpr uint8_t kNativeFlag = 0x80;
constexpr unsigned kMaxNativeVic = 64;
// 240 SVD bits fill 30 payload bytes.
constexpr unsigned kMapMaxSvds = 240;
// SVRs 129-144 name detailed timings 1-16; 145-192 are neither a timing nor a VIC reference.
constexpr uint8_t kFirstTimingSvr = 129;
constexpr uint8_t kLastTimingSvr = 144;
constexpr uint8_t kLastNativeSvr = 192;
constexpr uint8_t kNoTiming = 255;

bool isExtendedWith(const CeaDataBlockView& block, uint8_t extendedTag)
{
    return dataBlockTag(block) == CeaTagExtended && dataBlockExtendedTag(block) == extendedTag;
}

bool everySvdValid(const CeaDataBlockView& block)
{
    // An empty block has count 0 and passes.
    const unsigned count = videoBlockSvdCount(block);
    for (unsigned i = 0; i < count; ++i) {
        if (!svdIsValid(videoBlockSvd(block, i))) {
            return false;
        }
    }
    return true;
}

// Grows the payload by one byte and writes it; refused when the header length would pass 31.
bool appendPayloadByte(const CeaDataBlockView& block, uint8_t value)
{
    // The length is raised before the byte is written, so a refused length leaves the payload
    // untouched; the new byte lands at the old length as index.
    const unsigned length = dataBlockPayloadLength(block);
    if (!dataBlockSetPayloadLength(block, length + 1)) {
        return false;
    }
    dataBlockPayload(block)[length] = value;
    return true;
}

uint8_t svr(const CeaVideoPreferenceBlockView& block, unsigned index, bool& present)
{
    // The byte is read whatever the index; present marks whether it lies inside the payload, so an
    // index past the end is never taken for a VIC reference.
    present = index < dataBlockPayloadLength(block);
    return dataBlockPayloadByte(block, index);
}

} // namespace

uint8_t svdMake(unsigned vic, bool native)
{
    // Example: VIC 16 native gives 0x90 (144); VIC 65 native gives 65, since the flag would make
    // 193, outside the native range.
    if (native && vic <= kMaxNativeVic) {
        return static_cast<uint8_t>(vic | kNativeFlag);
    }
    return static_cast<uint8_t>(vic);
}

SvdKind svdKind(uint8_t svd)
{
    if (svd <= kMaxNativeVic) {
        return SvdPlain;
    }
    if (svd >= 128 && svd <= kLastNativeSvr) {
        return SvdNative;
    }
    return SvdWithoutNativeFlag;
}

uint8_t svdVic(uint8_t svd)
{
    // Example: 0x90 gives 16; 200 is not native and stays 200, beyond kMaxKnownVic. 128 is native
    // with VIC 0, which svdIsValid rejects.
    return svdKind(svd) == SvdNative ? static_cast<uint8_t>(svd & ~kNativeFlag) : svd;
}

bool svdIsValid(uint8_t svd)
{
    const uint8_t vic = svdVic(svd);
    return vic >= 1 && vic <= kMaxKnownVic;
}

void videoBlockInit(CeaVideoBlockView block)
{
    dataBlockInit(block, CeaTagVideo);
}

bool videoBlockIsValid(CeaVideoBlockView block)
{
    return dataBlockTag(block) == CeaTagVideo && everySvdValid(block);
}

unsigned videoBlockSvdCount(CeaDataBlockView block)
{
    return dataBlockPayloadLength(block);
}

SvdKind videoBlockSvdKind(CeaDataBlockView block, unsigned index)
{
    return index < videoBlockSvdCount(block) ? svdKind(videoBlockSvd(block, index)) : SvdPlain;
}

uint8_t videoBlockVic(CeaDataBlockView block, unsigned index)
{
    const uint8_t svd = videoBlockSvd(block, index);
    return svdIsValid(svd) ? svdVic(svd) : 0;
}

uint8_t videoBlockSvd(CeaDataBlockView block, unsigned index)
{
    return dataBlockPayloadByte(block, index);
}

bool videoBlockAppendSvd(CeaDataBlockView block, uint8_t svd)
{
    // Only SVDs 0 and 128 give VIC 0 and are refused here; other VICs outside 1-107 are still
    // written.
    if (svdVic(svd) == 0) {
        return false;
    }
    return appendPayloadByte(block, svd);
}

void y420VideoBlockInit(CeaY420VideoBlockView block)
{
    dataBlockInitExtended(block, CeaExtY420Video);
}

bool y420VideoBlockIsValid(CeaY420VideoBlockView block)
{
    return isExtendedWith(block, CeaExtY420Video) && everySvdValid(block);
}

bool y420MapIs(CeaDataBlockView block)
{
    return isExtendedWith(block, CeaExtY420CapabilityMap);
}

void y420MapInit(CeaY420MapView map)
{
    dataBlockInitExtended(map, CeaExtY420CapabilityMap);
}

bool y420MapIsEmpty(CeaY420MapView map)
{
    return dataBlockPayloadLength(map) == 0;
}

bool y420MapSupports(CeaY420MapView map, unsigned svdIndex)
{
    if (y420MapIsEmpty(map)) {
        return true;
    }
    // Example: index 10 is payload byte 1, mask 0x04; a byte past the payload gives null and so
    // false.
    const uint8_t* field = dataBlockPayloadField(map, svdIndex / 8);
    return field != nullptr && (*field & (1u << (svdIndex % 8))) != 0;
}

bool y420MapSet(CeaY420MapView map, unsigned svdIndex, bool on)
{
    if (svdIndex >= kMapMaxSvds) {
        return false;
    }
    // Example: index 17 on an empty map appends three zero bytes, then sets mask 0x02 in byte 2.
    // Growing ends the empty-map rule, so every index not set reads unsupported afterwards; a
    // refused append keeps the bytes already added.
    const unsigned needed = svdIndex / 8 + 1;
    for (unsigned length = dataBlockPayloadLength(map); length < needed; ++length) {
        if (!appendPayloadByte(map, 0)) {
            return false;
        }
    }
    edidSetBits(*dataBlockPayloadField(map, svdIndex / 8), static_cast<uint8_t>(1u << (svdIndex % 8)), on);
    return true;
}

bool videoPreferenceIs(CeaDataBlockView block)
{
    return isExtendedWith(block, CeaExtVideoFormatPreference);
}

void videoPreferenceInit(CeaVideoPreferenceBlockView block)
{
    dataBlockInitExtended(block, CeaExtVideoFormatPreference);
}

bool videoPreferenceAppendSvr(CeaVideoPreferenceBlockView block, uint8_t value)
{
    return appendPayloadByte(block, value);
}

bool videoPreferenceAppendTiming(CeaVideoPreferenceBlockView block, unsigned timingNumber)
{
    // Only timings 1-15 are written (SVR 129-143), though 144 still reads back as timing 16.
    if (timingNumber < 1 || timingNumber > 15) {
        return false;
    }
    return videoPreferenceAppendSvr(block, static_cast<uint8_t>(128 + timingNumber));
}

bool videoPreferenceIsVicReference(CeaVideoPreferenceBlockView block, unsigned index)
{
    bool present = false;
    const uint8_t value = svr(block, index, present);
    // 0-128 and 193-255 count as VIC references; the raw byte is the VIC.
    return present && (value < kFirstTimingSvr || value > kLastNativeSvr);
}

bool videoPreferenceIsTimingReference(CeaVideoPreferenceBlockView block, unsigned index)
{
    bool present = false;
    const uint8_t value = svr(block, index, present);
    return present && value >= kFirstTimingSvr && value <= kLastTimingSvr;
}

uint8_t videoPreferenceVic(CeaVideoPreferenceBlockView block, unsigned index)
{
    return videoPreferenceIsVicReference(block, index) ? dataBlockPayloadByte(block, index) : 0;
}

uint8_t videoPreferenceTimingNumber(CeaVideoPreferenceBlockView block, unsigned index)
{
    if (!videoPreferenceIsTimingReference(block, index)) {
        return kNoTiming;
    }
    // Example: SVR 129 gives 1, 144 gives 16.
    return static_cast<uint8_t>(dataBlockPayloadByte(block, index) - 128);
}

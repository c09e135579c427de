/*
 * Reads and writes the HDMI Forum vendor-specific data block through the data block's payload
 * accessors, so every field access is bounded by the payload length the block declares.
 * dataBlockPayloadField yields null for a byte past the payload. For that reason the build routine
 * sets the tag and payload length first and only then calls the setters.
 */
#include "edid/HfVsdb.hpp"

#include <cstring>

namespace {

constexpr uint8_t kIdentifier[4] = {0xD8, 0x5D, 0xC4, 0x01}; // OUI, then version 1
constexpr size_t kRateByte = 4;
constexpr size_t kFlagsByte = 5;
constexpr size_t kDeepColorByte = 6;
constexpr unsigned kBuiltPayload = 7;
constexpr uint8_t kAllowedFlags =
    HfScdcPresent | HfRrCapable | HfLte340McscScramble | HfIndependentView | HfDualView | Hf3dOsdDisparity;

// Shared by the flag and deep colour setters. It sets or clears mask in one payload byte, and it
// returns false without writing when that byte lies outside the payload.
bool writeBits(const HfVsdbView& block, size_t index, uint8_t mask, bool on)
{
    uint8_t* field = dataBlockPayloadField(block, index);
    if (field == nullptr) {
        return false;
    }
    edidSetBits(*field, mask, on);
    return true;
}

// Accepts one flag or a combination, but rejects 0 and any bit outside the six known flags. For a
// combination, hfVsdbFlag is true only when every bit in it is set.
bool validFlag(uint8_t flag)
{
    return flag != 0 && (flag & ~kAllowedFlags) == 0;
}

} // namespace

bool hfVsdbIsHf(HfVsdbView block)
{
    return dataBlockPayloadLength(block) >= sizeof(kIdentifier) &&
           std::memcmp(dataBlockPayload(block), kIdentifier, sizeof(kIdentifier)) == 0;
}

bool hfVsdbSetIdentifier(HfVsdbView block)
{
    if (dataBlockPayloadLength(block) < sizeof(kIdentifier)) {
        return false;
    }
    std::memcpy(dataBlockPayload(block), kIdentifier, sizeof(kIdentifier));
    return true;
}

bool hfVsdbIsValid(HfVsdbView block)
{
    return dataBlockTag(block) == CeaTagVendorSpecific && hfVsdbIsHf(block);
}

unsigned hfVsdbMaxTmdsRate(HfVsdbView block)
{
    return dataBlockPayloadByte(block, kRateByte) * 5u;
}

// The byte counts 5 MHz steps. 600 MHz is stored as 120 and read back as 600, while 597 is stored
// as 119 and read back as 595.
bool hfVsdbSetMaxTmdsRate(HfVsdbView block, unsigned mhz)
{
    uint8_t* field = dataBlockPayloadField(block, kRateByte);
    if (field == nullptr || mhz > kHfMaxTmdsRate) {
        return false;
    }
    *field = static_cast<uint8_t>(mhz / 5);
    return true;
}

bool hfVsdbFlag(HfVsdbView block, uint8_t flag)
{
    return validFlag(flag) && (dataBlockPayloadByte(block, kFlagsByte) & flag) == flag;
}

bool hfVsdbSetFlag(HfVsdbView block, uint8_t flag, bool on)
{
    return validFlag(flag) && writeBits(block, kFlagsByte, flag, on);
}

bool hfVsdbDeepColor420(HfVsdbView block, unsigned depth)
{
    return depth <= 2 && (dataBlockPayloadByte(block, kDeepColorByte) & (1u << depth)) != 0;
}

bool hfVsdbSetDeepColor420(HfVsdbView block, unsigned depth, bool on)
{
    return depth <= 2 && writeBits(block, kDeepColorByte, static_cast<uint8_t>(1u << depth), on);
}

void hfVsdbBuild(HfVsdbView block, bool scdcPresent, bool lte340McscScramble, unsigned maxTmdsRate)
{
    dataBlockInit(block, CeaTagVendorSpecific);
    dataBlockSetPayloadLength(block, kBuiltPayload);
    // Zeroing the whole payload clears the rate, flag and deep colour bytes, so only the requested
    // fields end up set. The setters' results are not checked, so a rate they refuse, such as one
    // above 1275, leaves its byte at 0.
    std::memset(dataBlockPayload(block), 0, kBuiltPayload);
    hfVsdbSetIdentifier(block);
    hfVsdbSetMaxTmdsRate(block, maxTmdsRate);
    hfVsdbSetFlag(block, HfScdcPresent, scdcPresent);
    hfVsdbSetFlag(block, HfLte340McscScramble, lte340McscScramble);
}

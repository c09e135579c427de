/*
 * Reads and writes the fields of an HDMI vendor-specific data block through an HdmiVsdbView, using
 * byte offsets into the block payload. The payload starts with the identifier, physical address,
 * flags, TMDS clock and presence byte. The latency fields, the HDMI video section, the VICs and
 * the 3D data follow, and each starts at an offset that depends on the flags before it. Most
 * accessors therefore recompute positions from the presence byte, so changing the latency kind or
 * the VIC count moves every later field. hdmiVsdbBuild lays out a fresh block in a fixed order of
 * setter calls, and hdmiVsdbIsCompliant checks the reserved bits, the 3D length and the VICs.
 */
#include "edid/HdmiVsdb.hpp"

#include <cstring>

#include "edid/CeaVideoBlocks.hpp"

namespace {

// Compared with and copied to the first three payload bytes by hdmiVsdbIsHdmi and
// hdmiVsdbSetIdentifier.
constexpr uint8_t kIdentifier[3] = {0x03, 0x0C, 0x00};
// Payload byte positions before the latency fields.
constexpr size_t kAddressHigh = 3;
constexpr size_t kAddressLow = 4;
constexpr size_t kFlagsByte = 5;
constexpr size_t kTmdsByte = 6;
constexpr size_t kPresenceByte = 7;
constexpr size_t kLatencyStart = 8;

// Bits of the presence byte; the two latency bits select the index into kLatencySizes.
constexpr uint8_t kLatencyFieldsPresent = 0x80;
constexpr uint8_t kInterlacedLatencyPresent = 0x40;
constexpr uint8_t kHdmiVideoPresent = 0x20;
// Bits of the 3D flags byte at videoStart; bits 5-6 hold the 3D multi value.
constexpr uint8_t k3dPresent = 0x80;
constexpr uint8_t k3dMultiMask = 0x60;
// Low five bits of the byte at videoStart + 1; the top three bits of that byte hold the VIC count.
constexpr uint8_t k3dLengthMask = 0x1F;
// Value 2 in the multi bits, written by hdmiVsdbSet3dPresent; the compliance check then needs a 3D
// length of at least 4.
constexpr unsigned k3dMultiAll = 2;
// Two structure bytes plus two mask bytes, so the further 3D entries start at afterVics + 4.
constexpr unsigned k3dDefaultLength = 4;
constexpr uint8_t kLatencyNotSupported = 255;
constexpr unsigned kMaxLatencyMs = 500;
constexpr unsigned kMaxLatencyValue = 251;

// Deep colour bits of byte 5, indexed by the depth.
constexpr uint8_t kDeepColorBits[] = {0x10, 0x20, 0x40};
// The only flag bits hdmiVsdbFlag and hdmiVsdbSetFlag accept; any other bit makes them fail.
constexpr uint8_t kAllowedFlags = HdmiSupportsAi | HdmiDcY444 | HdmiDviDual;
// L, indexed by the latency kind.
constexpr unsigned kLatencySizes[] = {0, 2, 4};

// Where each 3D structure bit is: byte offset after the HDMI VICs (10 + L + V = 0) and mask.
struct StructureBit {
    uint8_t byte;
    uint8_t mask;
};
// Structures 0 and 1 sit in the second byte after the VICs, structure 2 in the first.
constexpr StructureBit kStructureBits[] = {{1, 0x01}, {1, 0x40}, {0, 0x01}};

uint8_t payloadByte(const HdmiVsdbView& block, size_t index)
{
    return dataBlockPayloadByte(block, index);
}

size_t payloadLength(const HdmiVsdbView& block)
{
    return dataBlockPayloadLength(block);
}

// The latency kind the presence flags announce, whether or not the payload holds the fields.
unsigned announcedLatencyKind(const HdmiVsdbView& block)
{
    // Reads the flags even if the payload is shorter than the fields they announce;
    // hdmiVsdbLatencyKind does the length check.
    const uint8_t presence = payloadByte(block, kPresenceByte);
    if ((presence & kLatencyFieldsPresent) == 0) {
        return HdmiLatencyNone;
    }
    return (presence & kInterlacedLatencyPresent) != 0 ? HdmiLatencyInterlaced : HdmiLatencyProgressive;
}

// Later fields sit behind the announced latency fields, present or not.
size_t videoStart(const HdmiVsdbView& block)
{
    return kLatencyStart + kLatencySizes[announcedLatencyKind(block)];
}

size_t vicStart(const HdmiVsdbView& block)
{
    return videoStart(block) + 2;
}

// First byte after the HDMI VICs: the 3D structure.
size_t afterVics(const HdmiVsdbView& block)
{
    return vicStart(block) + hdmiVsdbVicCount(block);
}

size_t latencyPosition(const HdmiVsdbView& block, unsigned field)
{
    // With only progressive latency, the interlaced field numbers move back two bytes onto the
    // progressive bytes, so they alias the video and audio latency.
    if (hdmiVsdbLatencyKind(block) == HdmiLatencyProgressive && field >= HdmiLatencyInterlacedVideo) {
        field -= 2;
    }
    return kLatencyStart + field;
}

// Value of a latency field, or -1 when there is none.
int latencyValue(const HdmiVsdbView& block, unsigned field)
{
    // Fields past the interlaced audio latency, or a block with no latency fields that fit, give
    // -1.
    if (field > HdmiLatencyInterlacedAudio || hdmiVsdbLatencyKind(block) == HdmiLatencyNone) {
        return -1;
    }
    // A null field pointer also gives -1, so callers can tell a missing byte from a stored 0.
    const uint8_t* value = dataBlockPayloadField(block, latencyPosition(block, field));
    return value != nullptr ? *value : -1;
}

bool writeLatency(const HdmiVsdbView& block, unsigned field, uint8_t value)
{
    if (field > HdmiLatencyInterlacedAudio || hdmiVsdbLatencyKind(block) == HdmiLatencyNone) {
        return false;
    }
    uint8_t* target = dataBlockPayloadField(block, latencyPosition(block, field));
    if (target == nullptr) {
        return false;
    }
    *target = value;
    return true;
}

bool writeBits(const HdmiVsdbView& block, size_t index, uint8_t mask, bool on)
{
    uint8_t* field = dataBlockPayloadField(block, index);
    if (field == nullptr) {
        return false;
    }
    edidSetBits(*field, mask, on);
    return true;
}

bool validContentType(unsigned mask)
{
    // Exactly one of the four low presence bits; 0, 3 or 5 are rejected.
    return mask == 1 || mask == 2 || mask == 4 || mask == 8;
}

bool set3dLength(const HdmiVsdbView& block, unsigned length)
{
    // Rewrites only the low five bits and keeps the VIC count in the top three.
    uint8_t* field = dataBlockPayloadField(block, videoStart(block) + 1);
    if (field == nullptr || length > k3dLengthMask) {
        return false;
    }
    *field = static_cast<uint8_t>((*field & ~k3dLengthMask) | length);
    return true;
}

} // namespace

bool hdmiVsdbIsHdmi(HdmiVsdbView block)
{
    return payloadLength(block) >= sizeof(kIdentifier) &&
           std::memcmp(dataBlockPayload(block), kIdentifier, sizeof(kIdentifier)) == 0;
}

bool hdmiVsdbSetIdentifier(HdmiVsdbView block)
{
    if (payloadLength(block) < sizeof(kIdentifier)) {
        return false;
    }
    std::memcpy(dataBlockPayload(block), kIdentifier, sizeof(kIdentifier));
    return true;
}

uint16_t hdmiVsdbPhysicalAddress(HdmiVsdbView block)
{
    // The address needs payload bytes 3 and 4; a shorter payload reads as address 0.
    if (payloadLength(block) <= kAddressLow) {
        return 0;
    }
    return static_cast<uint16_t>((payloadByte(block, kAddressHigh) << 8) | payloadByte(block, kAddressLow));
}

bool hdmiVsdbSetPhysicalAddress(HdmiVsdbView block, uint16_t address)
{
    if (payloadLength(block) <= kAddressLow) {
        return false;
    }
    dataBlockPayload(block)[kAddressHigh] = static_cast<uint8_t>(address >> 8);
    dataBlockPayload(block)[kAddressLow] = static_cast<uint8_t>(address & 0xFF);
    return true;
}

bool hdmiVsdbFlag(HdmiVsdbView block, uint8_t flag)
{
    // All bits of a multi-bit flag must be set for true; a zero or disallowed flag is false.
    return (flag & ~kAllowedFlags) == 0 && flag != 0 && (payloadByte(block, kFlagsByte) & flag) == flag;
}

bool hdmiVsdbSetFlag(HdmiVsdbView block, uint8_t flag, bool on)
{
    if ((flag & ~kAllowedFlags) != 0 || flag == 0) {
        return false;
    }
    return writeBits(block, kFlagsByte, flag, on);
}

bool hdmiVsdbDeepColor(HdmiVsdbView block, unsigned depth)
{
    // Depth 0, 1 or 2 selects bit 0x10, 0x20 or 0x40 of the flags byte; larger depths read false.
    return depth < sizeof(kDeepColorBits) && (payloadByte(block, kFlagsByte) & kDeepColorBits[depth]) != 0;
}

bool hdmiVsdbSetDeepColor(HdmiVsdbView block, unsigned depth, bool on)
{
    return depth < sizeof(kDeepColorBits) && writeBits(block, kFlagsByte, kDeepColorBits[depth], on);
}

unsigned hdmiVsdbMaxTmdsClock(HdmiVsdbView block)
{
    // Stored in units of 5 MHz, for example a byte of 60 reads as 300 MHz.
    return payloadByte(block, kTmdsByte) * 5u;
}

bool hdmiVsdbSetMaxTmdsClock(HdmiVsdbView block, unsigned mhz)
{
    uint8_t* field = dataBlockPayloadField(block, kTmdsByte);
    // The store rounds up to the next 5 MHz step: 297 MHz gives (297 + 4) / 5 = 60, which reads
    // back as 300.
    if (field == nullptr || mhz > kHdmiMaxTmdsClock) {
        return false;
    }
    *field = static_cast<uint8_t>((mhz + 4) / 5);
    return true;
}

HdmiLatencyKind hdmiVsdbLatencyKind(HdmiVsdbView block)
{
    // Steps down from the announced kind to the largest one whose fields fit. With interlaced
    // announced and a 10-byte payload, 8 + 4 > 10 but 8 + 2 fits, so the result is progressive.
    const unsigned announced = announcedLatencyKind(block);
    // Each presence flag counts only when the payload holds the fields it announces.
    for (unsigned kind = announced; kind > HdmiLatencyNone; --kind) {
        if (kLatencyStart + kLatencySizes[kind] <= payloadLength(block)) {
            return static_cast<HdmiLatencyKind>(kind);
        }
    }
    return HdmiLatencyNone;
}

bool hdmiVsdbSetLatencyKind(HdmiVsdbView block, unsigned kind)
{
    // Only the presence bits change and the payload length stays the same, so later fields move by
    // the new latency size.
    if (kind > HdmiLatencyInterlaced) {
        return false;
    }
    uint8_t* field = dataBlockPayloadField(block, kPresenceByte);
    if (field == nullptr) {
        return false;
    }
    edidSetBits(*field, kLatencyFieldsPresent, kind != HdmiLatencyNone);
    edidSetBits(*field, kInterlacedLatencyPresent, kind == HdmiLatencyInterlaced);
    return true;
}

unsigned hdmiLatencyFieldSize(unsigned kind)
{
    return kind <= HdmiLatencyInterlaced ? kLatencySizes[kind] : 0;
}

bool hdmiVsdbLatencyPresent(HdmiVsdbView block, unsigned field)
{
    const int value = latencyValue(block, field);
    // 0 ("unknown") counts as present, while 255 (not supported) and -1 do not.
    return value >= 0 && value < kLatencyNotSupported;
}

bool hdmiVsdbLatencyAvailable(HdmiVsdbView block, unsigned field)
{
    // Also excludes 0, so only a stored delay value passes.
    return hdmiVsdbLatencyPresent(block, field) && latencyValue(block, field) != 0;
}

unsigned hdmiVsdbLatencyMs(HdmiVsdbView block, unsigned field)
{
    const int value = latencyValue(block, field);
    // Values 1-251 map to (value - 1) * 2 ms, for example 26 gives 50 ms; 0, 252-255 and -1 give
    // 0.
    if (value < 1 || value > static_cast<int>(kMaxLatencyValue)) {
        return 0;
    }
    return (static_cast<unsigned>(value) - 1) * 2;
}

bool hdmiVsdbSetLatencyUnknown(HdmiVsdbView block, unsigned field)
{
    return writeLatency(block, field, 0);
}

bool hdmiVsdbSetLatencyNotSupported(HdmiVsdbView block, unsigned field)
{
    return writeLatency(block, field, kLatencyNotSupported);
}

bool hdmiVsdbSetLatencyMs(HdmiVsdbView block, unsigned field, unsigned ms)
{
    if (ms > kMaxLatencyMs) {
        return false;
    }
    // The inverse of hdmiVsdbLatencyMs, truncated to even values: 51 ms stores 26, which reads
    // back as 50; 500 ms stores 251.
    return writeLatency(block, field, static_cast<uint8_t>(ms / 2 + 1));
}

// Requires the flag and room for the 3D flags byte and the VIC count byte at videoStart.
bool hdmiVsdbHdmiVideoPresent(HdmiVsdbView block)
{
    // The flag announces the 3D flags and the VIC count byte behind the latency fields.
    return (payloadByte(block, kPresenceByte) & kHdmiVideoPresent) != 0 &&
           videoStart(block) + 2 <= payloadLength(block);
}

bool hdmiVsdbSetHdmiVideoPresent(HdmiVsdbView block, bool on)
{
    return writeBits(block, kPresenceByte, kHdmiVideoPresent, on);
}

bool hdmiVsdbContentType(HdmiVsdbView block, unsigned mask)
{
    return validContentType(mask) && (payloadByte(block, kPresenceByte) & mask) != 0;
}

bool hdmiVsdbSetContentType(HdmiVsdbView block, unsigned mask, bool on)
{
    return validContentType(mask) && writeBits(block, kPresenceByte, static_cast<uint8_t>(mask), on);
}

bool hdmiVsdb3dPresent(HdmiVsdbView block)
{
    return hdmiVsdbHdmiVideoPresent(block) && (payloadByte(block, videoStart(block)) & k3dPresent) != 0;
}

bool hdmiVsdbSet3dPresent(HdmiVsdbView block, bool on)
{
    if (!hdmiVsdbHdmiVideoPresent(block)) {
        return false;
    }
    uint8_t& flags = dataBlockPayload(block)[videoStart(block)];
    // Clears the multi bits with the present bit, so turning 3D off leaves multi at 0.
    flags = static_cast<uint8_t>(flags & ~(k3dPresent | k3dMultiMask));
    if (on) {
        flags = static_cast<uint8_t>(flags | k3dPresent | (k3dMultiAll << 5));
    }
    // Resets the 3D length to 4 or 0, which drops any further 3D entries from the count.
    return set3dLength(block, on ? k3dDefaultLength : 0);
}

unsigned hdmiVsdb3dMultiPresent(HdmiVsdbView block)
{
    return hdmiVsdbHdmiVideoPresent(block) ? (payloadByte(block, videoStart(block)) & k3dMultiMask) >> 5 : 0;
}

unsigned hdmiVsdbVicCount(HdmiVsdbView block)
{
    return hdmiVsdbHdmiVideoPresent(block) ? payloadByte(block, videoStart(block) + 1) >> 5 : 0;
}

unsigned hdmiVsdb3dLength(HdmiVsdbView block)
{
    return hdmiVsdbHdmiVideoPresent(block) ? payloadByte(block, videoStart(block) + 1) & k3dLengthMask : 0;
}

bool hdmiVsdbSetVicCount(HdmiVsdbView block, unsigned count)
{
    if (count > kHdmiMaxVics || !hdmiVsdbHdmiVideoPresent(block)) {
        return false;
    }
    // Packs the count into the top three bits and writes 4 into the 3D length. For example, a
    // count of 2 gives 0x44, which overwrites any previous 3D length.
    dataBlockPayload(block)[videoStart(block) + 1] = static_cast<uint8_t>(count * 32 + k3dDefaultLength);
    return true;
}

uint8_t hdmiVsdbVic(HdmiVsdbView block, unsigned index)
{
    if (index >= hdmiVsdbVicCount(block)) {
        return 0;
    }
    const uint8_t* vic = dataBlockPayloadField(block, vicStart(block) + index);
    // Gives 0 for an index past the count, a missing byte or a VIC above kMaxKnownVic, so 0 marks
    // an unusable entry.
    return vic != nullptr && *vic <= kMaxKnownVic ? *vic : 0;
}

bool hdmiVsdbSetVic(HdmiVsdbView block, unsigned index, uint8_t vic)
{
    if (index >= hdmiVsdbVicCount(block)) {
        return false;
    }
    uint8_t* field = dataBlockPayloadField(block, vicStart(block) + index);
    if (field == nullptr) {
        return false;
    }
    *field = vic;
    return true;
}

bool hdmiVsdb3dStructure(HdmiVsdbView block, unsigned structure)
{
    // The structure bits sit behind the VICs, so a change in the VIC count moves them.
    if (structure >= sizeof(kStructureBits) / sizeof(kStructureBits[0]) || !hdmiVsdb3dPresent(block)) {
        return false;
    }
    const StructureBit& bit = kStructureBits[structure];
    return (payloadByte(block, afterVics(block) + bit.byte) & bit.mask) != 0;
}

bool hdmiVsdbSet3dStructure(HdmiVsdbView block, unsigned structure, bool on)
{
    if (structure >= sizeof(kStructureBits) / sizeof(kStructureBits[0]) || !hdmiVsdb3dPresent(block)) {
        return false;
    }
    const StructureBit& bit = kStructureBits[structure];
    return writeBits(block, afterVics(block) + bit.byte, bit.mask, on);
}

bool hdmiVsdb3dMaskBit(HdmiVsdbView block, unsigned bit)
{
    if (bit > 15 || !hdmiVsdb3dPresent(block)) {
        return false;
    }
    // The 3D mask is big-endian after the two structure bytes: bits 8-15 at afterVics + 2 and bits
    // 0-7 at afterVics + 3.
    const size_t index = afterVics(block) + (bit < 8 ? 3 : 2);
    return (payloadByte(block, index) & (1u << (bit % 8))) != 0;
}

bool hdmiVsdbSet3dMaskBit(HdmiVsdbView block, unsigned bit, bool on)
{
    if (bit > 15 || !hdmiVsdb3dPresent(block)) {
        return false;
    }
    const size_t index = afterVics(block) + (bit < 8 ? 3 : 2);
    return writeBits(block, index, static_cast<uint8_t>(1u << (bit % 8)), on);
}

uint8_t* hdmiVsdbFurther3dEntries(HdmiVsdbView block)
{
    if (!hdmiVsdb3dPresent(block)) {
        return nullptr;
    }
    // Points at the first byte after the two structure bytes and the two mask bytes.
    return dataBlockPayloadField(block, afterVics(block) + 4);
}

bool hdmiVsdbBuild(HdmiVsdbView block, unsigned latencyKind, bool hdmiVideo, bool present3d,
                   unsigned vicCount, unsigned further3dBytes)
{
    if (latencyKind > HdmiLatencyInterlaced) {
        return false;
    }
    // Clamps the VIC count instead of failing, so hdmiVsdbSetVicCount below cannot reject it for
    // size.
    const unsigned vics = vicCount < kHdmiMaxVics ? vicCount : kHdmiMaxVics;
    // Payload size is 8 + L, then 2 + VICs with HDMI video, then 4 + further bytes with 3D. For
    // example, interlaced latency, 2 VICs and 3D with no further bytes give 8 + 4 + 2 + 2 + 4 =
    // 20.
    unsigned payload = kLatencyStart + kLatencySizes[latencyKind];
    if (hdmiVideo) {
        payload += 2 + vics;
        if (present3d) {
            payload += 4 + further3dBytes;
        }
    }
    if (payload > kCeaMaxHeaderLength) {
        return false;
    }
    // The length is set and the payload zeroed before any setter runs, because the setters check
    // field positions against the payload length.
    dataBlockInit(block, CeaTagVendorSpecific);
    dataBlockSetPayloadLength(block, payload);
    std::memset(dataBlockPayload(block), 0, payload);
    hdmiVsdbSetIdentifier(block);
    // Must precede the HDMI video setters, because videoStart depends on the announced latency
    // kind.
    hdmiVsdbSetLatencyKind(block, latencyKind);
    hdmiVsdbSetHdmiVideoPresent(block, hdmiVideo);
    // Writes a provisional 3D length of 4; the 3D calls below overwrite it.
    hdmiVsdbSetVicCount(block, vics);
    // Reserved bits must stay zero.
    dataBlockClearBits(block, kFlagsByte, 0x06);
    dataBlockClearBits(block, kPresenceByte, 0x10);
    if (hdmiVideo) {
        dataBlockClearBits(block, videoStart(block), 0x07);
        // Needs the HDMI video flag set above, and in turn sets the 3D length to 4 or 0 before the
        // final length is written.
        hdmiVsdbSet3dPresent(block, present3d);
        // The 3D length counts the bytes behind it: structure, mask and the further entries.
        set3dLength(block, present3d ? k3dDefaultLength + further3dBytes : 0);
    }
    // Latency fields present are left at 0, "unknown".
    return true;
}

bool hdmiVsdbIsCompliant(HdmiVsdbView block)
{
    if (dataBlockTag(block) != CeaTagVendorSpecific || !hdmiVsdbIsHdmi(block)) {
        return false;
    }
    // The reserved bits are checked only when the payload reaches the byte that holds them.
    if (payloadLength(block) >= 6 && (payloadByte(block, kFlagsByte) & 0x06) != 0) {
        return false;
    }
    if (payloadLength(block) >= 8 && (payloadByte(block, kPresenceByte) & 0x10) != 0) {
        return false;
    }
    if (hdmiVsdbHdmiVideoPresent(block) && (payloadByte(block, videoStart(block)) & 0x07) != 0) {
        return false;
    }
    if (hdmiVsdb3dPresent(block)) {
        const unsigned multi = hdmiVsdb3dMultiPresent(block);
        // With multi 2 the length must cover structure and mask (4 bytes); with multi 1 only the
        // structure (2 bytes). Other multi values are not checked.
        if ((multi == 2 && hdmiVsdb3dLength(block) < 4) || (multi == 1 && hdmiVsdb3dLength(block) < 2)) {
            return false;
        }
    } else if (hdmiVsdb3dLength(block) != 0) {
        return false;
    }
    // Every announced VIC must read nonzero, so a VIC byte missing from the payload, a zero or a
    // VIC above kMaxKnownVic fails.
    const unsigned vics = hdmiVsdbVicCount(block);
    for (unsigned i = 0; i < vics; ++i) {
        if (hdmiVsdbVic(block, i) == 0) {
            return false;
        }
    }
    return true;
}

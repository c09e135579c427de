/*
 * Reads, checks and builds the DisplayID section carried in one EDID extension block, its data
 * blocks, and the 20-byte timings inside a timing block. Lookups go through walk, which steps over
 * data blocks from byte 5 by their stored lengths. findBlock, displayIdIsValid and the block
 * getters all rely on it, and blockAt hands out views whose room stops at the section checksum, so
 * later reads stay inside the section. Building runs the other way: a data block is filled in its
 * own buffer, then displayIdAppendBlock copies it behind the blocks appended so far, counts it in
 * the handle and refreshes both checksums. Timing fields are stored as value minus one, and each
 * porch field shares its top bit with a sync polarity.
 */
#include "edid/DisplayId.hpp"

#include <cstring>

#include "edid/EdidContainer.hpp"

namespace {

// Written to byte 2 by displayIdInitBlock and never read back in this file.
constexpr uint8_t kSectionByteCount = 0x79;
constexpr size_t kVersionByte = 1;
constexpr size_t kByteCountByte = 2;
constexpr size_t kProductTypeByte = 3;
constexpr size_t kDataStart = 5;
// Section checksum byte; blockAt gives each block room up to this byte but not including it.
constexpr size_t kSectionChecksum = 126;
// The walk looks at no block starting from this offset on: its header would reach the checksum.
constexpr size_t kWalkLimit = 118;
// Tag, revision and payload length, in front of every data block's payload.
constexpr size_t kHeaderSize = 3;

// Product payload as displayIdProductBlockInit lays it out: 3 letters from payload byte 0, the
// name length at payload byte 11, the name from payload byte 12.
constexpr size_t kProductPayload = 12;
constexpr size_t kProductNameLength = 11;
constexpr size_t kProductName = 12;

// Timing byte layout.
constexpr size_t kClock = 0;
constexpr size_t kOptions = 3;
constexpr size_t kHorizontalActive = 4;
constexpr size_t kHorizontalBlanking = 6;
constexpr size_t kHorizontalFrontPorch = 8;
constexpr size_t kHorizontalSync = 10;
constexpr size_t kVerticalActive = 12;
constexpr size_t kVerticalBlanking = 14;
constexpr size_t kVerticalFrontPorch = 16;
constexpr size_t kVerticalSync = 18;
constexpr uint8_t kPreferred = 0x80;
constexpr uint8_t kStereoMask = 0x60;
constexpr uint8_t kInterlaced = 0x10;
constexpr uint8_t kAspectMask = 0x0F;
constexpr uint8_t kPolarityHighBit = 0x80; // bit 15 of a porch field, in its second byte
// Each field holds value - 1, so a 24-bit clock takes 1 to 2^24, a 16-bit field 1 to 65536, and a
// 15-bit porch 1 to 32768.
constexpr uint32_t kMaxClock = 1u << 24;
constexpr unsigned kMaxField = 1u << 16;
constexpr unsigned kMaxPorch = 1u << 15;

// Adds bytes 1 through last modulo 256; byte 0, the extension tag, lies outside the section and is
// left out.
uint8_t sectionSum(const uint8_t* b, size_t last)
{
    unsigned sum = 0;
    for (size_t i = 1; i <= last; ++i) {
        sum += b[i];
    }
    return static_cast<uint8_t>(sum & 0xFF);
}

// Runs the walk: calls visit(offset, block) for every block until it answers false; answers
// false when the walk met an unfilled block.
template <typename Visit> bool walk(const DisplayIdHandle& handle, Visit visit)
{
    size_t offset = 0;
    while (offset < kWalkLimit) {
        uint8_t* block = handle.bytes() + kDataStart + offset;
        // A payload length of 0 ends the data. It is checked before the tag, so a zero-length
        // block that carries the invalid tag still counts as the end rather than a failure.
        if (block[2] == 0) {
            break;
        }
        // The invalid tag marks an unfilled block and makes the walk, and so displayIdIsValid,
        // answer false.
        if (block[0] == kDisplayIdInvalidTag) {
            return false;
        }
        if (!visit(offset, block)) {
            break;
        }
        // Steps over header and payload: payloads of 12 and 60 put blocks at offsets 0, 15 and 78.
        // A length that carries offset to 118 or more ends the loop.
        offset += block[2] + kHeaderSize;
    }
    return true;
}

// Where a block with the tag starts, or -1.
long findBlock(const DisplayIdHandle& handle, uint8_t tag)
{
    // Stays -1 when the walk ends before reaching a block with the tag, including when it stops at
    // an unfilled block.
    long found = -1;
    walk(handle, [&](size_t offset, const uint8_t* block) {
        if (block[0] == tag) {
            found = static_cast<long>(offset);
            return false;
        }
        return true;
    });
    return found;
}

DisplayIdDataBlockView blockAt(const DisplayIdHandle& handle, size_t offset)
{
    const size_t start = kDataStart + offset;
    // Room runs up to the section checksum: a block at offset 0 starts at byte 5 and gets 121
    // bytes.
    return DisplayIdDataBlockView(handle.bytes() + start, kSectionChecksum - start);
}

// Payload bytes the view may read: the stored length, cut at the block's room.
size_t payloadReach(const DisplayIdDataBlockView& block)
{
    // Example: a block at offset 0 that claims 200 payload bytes has room 121, so its reach is
    // 118.
    const size_t stored = displayIdBlockPayloadLength(block);
    const size_t room = block.room() > kHeaderSize ? block.room() - kHeaderSize : 0;
    return stored < room ? stored : room;
}

uint16_t read16(const DisplayIdTiming& timing, size_t at)
{
    return edidReadLe16(timing.bytes + at);
}

// A field stored as value - 1 in 16 bits.
unsigned readMinusOne(const DisplayIdTiming& timing, size_t at)
{
    return read16(timing, at) + 1u;
}

bool writeMinusOne(DisplayIdTiming& timing, size_t at, unsigned value)
{
    // 0 cannot be stored because the field holds value - 1; 65536 is stored as 0xFFFF.
    if (value == 0 || value > kMaxField) {
        return false;
    }
    edidWriteLe16(timing.bytes + at, static_cast<uint16_t>(value - 1));
    return true;
}

// A porch: bits 14-0 value - 1, bit 15 the sync polarity, which is kept.
unsigned readPorch(const DisplayIdTiming& timing, size_t at)
{
    return (read16(timing, at) & 0x7FFFu) + 1u;
}

bool writePorch(DisplayIdTiming& timing, size_t at, unsigned value)
{
    if (value == 0 || value > kMaxPorch) {
        return false;
    }
    // Bit 15 belongs to the sync polarity setters, so a porch and its polarity can be written in
    // either order.
    const uint16_t polarity = read16(timing, at) & 0x8000u;
    edidWriteLe16(timing.bytes + at, static_cast<uint16_t>(polarity | (value - 1)));
    return true;
}

} // namespace

void displayIdInit(DisplayIdHandle& handle, uint8_t* block)
{
    // A fresh handle, so the appended count starts at 0 again.
    handle = DisplayIdHandle(block);
}

void displayIdInitBlock(DisplayIdHandle& handle)
{
    uint8_t* b = handle.bytes();
    // Only bytes 0-2 are written; the zero block the caller supplies provides the zero product
    // type, extension count and empty data area.
    b[0] = kEdidDisplayIdTag;
    b[kVersionByte] = kDisplayIdVersion;
    b[kByteCountByte] = kSectionByteCount;
    displayIdFixChecksums(handle);
    handle.setAppended(0);
}

void displayIdSetProductType(DisplayIdHandle handle, uint8_t type)
{
    handle.bytes()[kProductTypeByte] = type;
}

void displayIdFixChecksums(DisplayIdHandle handle)
{
    uint8_t* b = handle.bytes();
    // Example: bytes 1-125 summing to 0x1234 leave 0x34, so byte 126 becomes 0xCC and the section
    // sums to 0; a sum ending in 0x00 gives 256 & 0xFF = 0. The section byte is written first so
    // the block checksum covers its final value.
    b[kSectionChecksum] = static_cast<uint8_t>((256 - sectionSum(b, kSectionChecksum - 1)) & 0xFF);
    edidFixBlockChecksum(b);
}

bool displayIdSectionChecksumValid(DisplayIdHandle handle)
{
    // Includes byte 126, so a section fixed by displayIdFixChecksums sums to 0.
    return sectionSum(handle.bytes(), kSectionChecksum) == 0;
}

bool displayIdIsValid(DisplayIdHandle handle)
{
    const uint8_t* b = handle.bytes();
    if (b[0] != kEdidDisplayIdTag || b[kVersionByte] != kDisplayIdVersion) {
        return false;
    }
    if (!displayIdSectionChecksumValid(handle)) {
        return false;
    }
    // The visitor never stops the walk, so only an unfilled block met before the end makes this
    // false.
    return walk(handle, [](size_t, const uint8_t*) { return true; });
}

bool displayIdHasBlock(DisplayIdHandle handle, uint8_t tag)
{
    return findBlock(handle, tag) >= 0;
}

size_t displayIdBlockOffset(DisplayIdHandle handle, uint8_t tag)
{
    const long offset = findBlock(handle, tag);
    // A missing block and a block at offset 0 both give 0; displayIdHasBlock tells the two apart.
    return offset < 0 ? 0 : static_cast<size_t>(offset);
}

DisplayIdDataBlockView displayIdProductBlock(DisplayIdHandle handle)
{
    return blockAt(handle, displayIdBlockOffset(handle, kDisplayIdProductTag));
}

DisplayIdDataBlockView displayIdTimingBlock(DisplayIdHandle handle)
{
    return blockAt(handle, displayIdBlockOffset(handle, kDisplayIdTimingTag));
}

ErrorCode displayIdAppendBlock(DisplayIdHandle& handle, DisplayIdDataBlockView block)
{
    const size_t size = displayIdBlockPayloadLength(block) + kHeaderSize;
    // Keeps appended at 120 or less, so its uint8_t count cannot wrap. Example: with 100 bytes
    // appended, a 23-byte block gives 123 and is refused with nothing copied.
    if (handle.appended() + size > kDisplayIdDataCapacity) {
        return ErrorCode(2);
    }
    // memmove copes with a source that overlaps the destination.
    std::memmove(handle.bytes() + kDataStart + handle.appended(), block.bytes(), size);
    handle.setAppended(static_cast<uint8_t>(handle.appended() + size));
    // Both checksums are refreshed after every successful append.
    displayIdFixChecksums(handle);
    return ErrorCode::success;
}

void displayIdBlockBind(DisplayIdDataBlockView& block, uint8_t* bytes)
{
    block = DisplayIdDataBlockView(bytes);
}

uint8_t displayIdBlockTag(DisplayIdDataBlockView block)
{
    return block.bytes()[0];
}

uint8_t displayIdBlockPayloadLength(DisplayIdDataBlockView block)
{
    return block.bytes()[2];
}

uint8_t displayIdBlockTotalLength(DisplayIdDataBlockView block)
{
    return static_cast<uint8_t>((displayIdBlockPayloadLength(block) + kHeaderSize) & 0xFF);
}

void displayIdBlockSetTag(DisplayIdDataBlockView block, uint8_t tag)
{
    block.bytes()[0] = tag;
    // Resetting the length here means any payload length must be set after the tag. Byte 1, the
    // revision, is left as it was.
    block.bytes()[2] = 0;
}

void displayIdBlockSetPayloadLength(DisplayIdDataBlockView block, uint8_t length)
{
    block.bytes()[2] = length;
}

void displayIdBlockInitInvalid(DisplayIdDataBlockView block)
{
    displayIdBlockSetTag(block, kDisplayIdInvalidTag);
}

bool displayIdBlockIsValid(DisplayIdDataBlockView block)
{
    return displayIdBlockTag(block) != kDisplayIdInvalidTag;
}

void displayIdTimingBlockInit(DisplayIdDataBlockView block)
{
    displayIdBlockSetTag(block, kDisplayIdTimingTag);
}

bool displayIdTimingBlockIsValid(DisplayIdDataBlockView block)
{
    // An empty block of length 0 passes; a length of 30 fails because it is not a whole number of
    // timings.
    return displayIdBlockPayloadLength(block) % kDisplayIdTimingSize == 0 && displayIdBlockIsValid(block);
}

unsigned displayIdTimingBlockCount(DisplayIdDataBlockView block)
{
    // Example: 60 stored bytes give 3; a block that claims more than its room is counted only as
    // far as the room reaches.
    return static_cast<unsigned>(payloadReach(block) / kDisplayIdTimingSize);
}

DisplayIdTiming displayIdTimingBlockTiming(DisplayIdDataBlockView block, unsigned index)
{
    DisplayIdTiming timing;
    const size_t start = kDisplayIdTimingSize * index;
    // A length byte from a display can announce more than the section holds.
    if (start < displayIdBlockPayloadLength(block) &&
        kHeaderSize + start + kDisplayIdTimingSize <= block.room()) {
        std::memcpy(timing.bytes, block.payload() + start, kDisplayIdTimingSize);
    }
    return timing;
}

DisplayIdTiming displayIdTimingBlockPreferred(DisplayIdDataBlockView block)
{
    // Bounded by the stored length. A timing past the room comes back zeroed from
    // displayIdTimingBlockTiming, and a zeroed timing has its preferred bit clear, so it is never
    // returned here.
    for (unsigned i = 0; kDisplayIdTimingSize * i < displayIdBlockPayloadLength(block); ++i) {
        const DisplayIdTiming timing = displayIdTimingBlockTiming(block, i);
        if (displayIdTimingIsPreferred(timing)) {
            return timing;
        }
    }
    return DisplayIdTiming();
}

ErrorCode displayIdTimingBlockAppend(DisplayIdDataBlockView block, const DisplayIdTiming& timing)
{
    // The payload length byte would wrap after 12 timings, and a section takes only 5 anyway:
    // a block that no longer fits a section is refused before anything is written.
    const size_t length = displayIdBlockPayloadLength(block);
    const size_t grown = kHeaderSize + length + kDisplayIdTimingSize;
    // Example: at 80 payload bytes grown is 103 and the fifth timing fits; at 100 it would be 123,
    // so the sixth is refused.
    if (grown > kDisplayIdDataCapacity || grown > block.room()) {
        return ErrorCode(2);
    }
    std::memcpy(block.payload() + length, timing.bytes, kDisplayIdTimingSize);
    displayIdBlockSetPayloadLength(block, static_cast<uint8_t>(length + kDisplayIdTimingSize));
    return ErrorCode::success;
}

void displayIdProductBlockInit(DisplayIdDataBlockView block)
{
    // Clears the header and the 12-byte payload, so the letters and the name length start at 0.
    std::memset(block.bytes(), 0, kHeaderSize + kProductPayload);
    displayIdBlockSetTag(block, kDisplayIdProductTag);
    // Must follow displayIdBlockSetTag, which resets the length to 0.
    displayIdBlockSetPayloadLength(block, kProductPayload);
}

ErrorCode displayIdProductManufacturerId(DisplayIdDataBlockView block, char letters[3])
{
    // Copies three bytes with no terminator and always answers success.
    std::memcpy(letters, block.payload(), 3);
    return ErrorCode::success;
}

ErrorCode displayIdProductSetManufacturerId(DisplayIdDataBlockView block, const char letters[3])
{
    std::memcpy(block.payload(), letters, 3);
    return ErrorCode::success;
}

ErrorCode displayIdProductName(DisplayIdDataBlockView block, char* destination, size_t& length, size_t size)
{
    // A name (or its length byte) running past the section is not there to be read.
    if (destination == nullptr || kHeaderSize + kProductName > block.room()) {
        return ErrorCode(1);
    }
    // Read only after the check above has confirmed that byte 14 of the block, the length byte,
    // lies within the room.
    const size_t nameLength = block.payload()[kProductNameLength];
    // Example: a 5-character name needs a size of at least 5 and a room of at least 20. On
    // failure, length and destination are left untouched.
    if (size < nameLength || kHeaderSize + kProductName + nameLength > block.room()) {
        return ErrorCode(1);
    }
    std::memcpy(destination, block.payload() + kProductName, nameLength);
    length = nameLength;
    return ErrorCode::success;
}

ErrorCode displayIdProductSetName(DisplayIdDataBlockView block, const char* text, size_t length)
{
    // 236 + 12 = 248 keeps the payload length within one byte. The room check also refuses names
    // that would run past the section, for example more than 106 characters in a block at offset 0
    // with room 121.
    if (text == nullptr || length > kDisplayIdMaxProductName ||
        kHeaderSize + kProductName + length > block.room()) {
        return ErrorCode(1);
    }
    std::memcpy(block.payload() + kProductName, text, length);
    // The length byte sits beside the name, and the block's payload grows to cover both: 5
    // characters give a payload length of 17.
    block.payload()[kProductNameLength] = static_cast<uint8_t>(length);
    displayIdBlockSetPayloadLength(block, static_cast<uint8_t>(kProductName + length));
    return ErrorCode::success;
}

uint32_t displayIdTimingPixelClock(const DisplayIdTiming& timing)
{
    const uint8_t* b = timing.bytes + kClock;
    // 24-bit little-endian value plus one: bytes 01 3A 00 read as 14849 + 1 = 14850.
    return (b[0] | (b[1] << 8) | (static_cast<uint32_t>(b[2]) << 16)) + 1u;
}

bool displayIdTimingSetPixelClock(DisplayIdTiming& timing, uint32_t clock)
{
    // 0 and anything above 2^24 cannot be stored as clock - 1 in three bytes.
    if (clock == 0 || clock > kMaxClock) {
        return false;
    }
    const uint32_t stored = clock - 1;
    for (size_t i = 0; i < 3; ++i) {
        timing.bytes[kClock + i] = static_cast<uint8_t>((stored >> (8 * i)) & 0xFF);
    }
    return true;
}

unsigned displayIdTimingHorizontalActive(const DisplayIdTiming& timing)
{
    return readMinusOne(timing, kHorizontalActive);
}

bool displayIdTimingSetHorizontalActive(DisplayIdTiming& timing, unsigned value)
{
    return writeMinusOne(timing, kHorizontalActive, value);
}

unsigned displayIdTimingHorizontalBlanking(const DisplayIdTiming& timing)
{
    return readMinusOne(timing, kHorizontalBlanking);
}

bool displayIdTimingSetHorizontalBlanking(DisplayIdTiming& timing, unsigned value)
{
    return writeMinusOne(timing, kHorizontalBlanking, value);
}

unsigned displayIdTimingHorizontalFrontPorch(const DisplayIdTiming& timing)
{
    return readPorch(timing, kHorizontalFrontPorch);
}

bool displayIdTimingSetHorizontalFrontPorch(DisplayIdTiming& timing, unsigned value)
{
    return writePorch(timing, kHorizontalFrontPorch, value);
}

unsigned displayIdTimingHorizontalSyncWidth(const DisplayIdTiming& timing)
{
    return readMinusOne(timing, kHorizontalSync);
}

bool displayIdTimingSetHorizontalSyncWidth(DisplayIdTiming& timing, unsigned value)
{
    return writeMinusOne(timing, kHorizontalSync, value);
}

unsigned displayIdTimingVerticalActive(const DisplayIdTiming& timing)
{
    return readMinusOne(timing, kVerticalActive);
}

bool displayIdTimingSetVerticalActive(DisplayIdTiming& timing, unsigned value)
{
    return writeMinusOne(timing, kVerticalActive, value);
}

unsigned displayIdTimingVerticalBlanking(const DisplayIdTiming& timing)
{
    return readMinusOne(timing, kVerticalBlanking);
}

bool displayIdTimingSetVerticalBlanking(DisplayIdTiming& timing, unsigned value)
{
    return writeMinusOne(timing, kVerticalBlanking, value);
}

unsigned displayIdTimingVerticalFrontPorch(const DisplayIdTiming& timing)
{
    return readPorch(timing, kVerticalFrontPorch);
}

bool displayIdTimingSetVerticalFrontPorch(DisplayIdTiming& timing, unsigned value)
{
    return writePorch(timing, kVerticalFrontPorch, value);
}

unsigned displayIdTimingVerticalSyncWidth(const DisplayIdTiming& timing)
{
    return readMinusOne(timing, kVerticalSync);
}

bool displayIdTimingSetVerticalSyncWidth(DisplayIdTiming& timing, unsigned value)
{
    return writeMinusOne(timing, kVerticalSync, value);
}

bool displayIdTimingIsInterlaced(const DisplayIdTiming& timing)
{
    return (timing.bytes[kOptions] & kInterlaced) != 0;
}

void displayIdTimingSetInterlaced(DisplayIdTiming& timing, bool on)
{
    edidSetBits(timing.bytes[kOptions], kInterlaced, on);
}

bool displayIdTimingIsPreferred(const DisplayIdTiming& timing)
{
    return (timing.bytes[kOptions] & kPreferred) != 0;
}

void displayIdTimingSetPreferred(DisplayIdTiming& timing, bool on)
{
    edidSetBits(timing.bytes[kOptions], kPreferred, on);
}

bool displayIdTimingSetAspectRatio(DisplayIdTiming& timing, unsigned code)
{
    if (code > kAspectMask) {
        return false;
    }
    uint8_t& b = timing.bytes[kOptions];
    // Keeps bits 7-4 (preferred, stereo, interlaced) and replaces bits 3-0.
    b = static_cast<uint8_t>((b & ~kAspectMask) | code);
    return true;
}

bool displayIdTimingSetStereo(DisplayIdTiming& timing, unsigned mode)
{
    if (mode > 3) {
        return false;
    }
    uint8_t& b = timing.bytes[kOptions];
    // The mode goes to bits 6-5, so mode 3 sets 0x60.
    b = static_cast<uint8_t>((b & ~kStereoMask) | (mode << 5));
    return true;
}

void displayIdTimingSetHorizontalSyncPositive(DisplayIdTiming& timing, bool on)
{
    // Bit 7 of the porch's high byte is bit 15 of its little-endian field, the bit that writePorch
    // keeps and readPorch masks off.
    edidSetBits(timing.bytes[kHorizontalFrontPorch + 1], kPolarityHighBit, on);
}

void displayIdTimingSetVerticalSyncPositive(DisplayIdTiming& timing, bool on)
{
    edidSetBits(timing.bytes[kVerticalFrontPorch + 1], kPolarityHighBit, on);
}

bool displayIdTimingFromRecord(DisplayIdTiming& timing, const TimingRecord* record)
{
    if (record == nullptr) {
        return false;
    }
    // Each setter's answer is ignored. A record value outside a field's range leaves that field's
    // bytes as they were, and the call still answers true.
    displayIdTimingSetPixelClock(timing, record->pixelClock);
    displayIdTimingSetAspectRatio(timing, 8); // undefined
    displayIdTimingSetInterlaced(timing, (record->flags & TimingInterlaced) != 0);
    displayIdTimingSetStereo(timing, 0);
    displayIdTimingSetPreferred(timing, false);
    displayIdTimingSetHorizontalActive(timing, record->horizontalActive);
    displayIdTimingSetHorizontalBlanking(timing, record->horizontalBlanking);
    displayIdTimingSetHorizontalFrontPorch(timing, record->horizontalFrontPorch);
    displayIdTimingSetHorizontalSyncWidth(timing, record->horizontalSyncWidth);
    displayIdTimingSetVerticalActive(timing, record->verticalActive);
    displayIdTimingSetVerticalBlanking(timing, record->verticalBlanking);
    displayIdTimingSetVerticalFrontPorch(timing, record->verticalFrontPorch);
    displayIdTimingSetVerticalSyncWidth(timing, record->verticalSyncWidth);
    // The porches are written first, but writePorch keeps bit 15, so the polarity bits set here
    // would survive either order.
    displayIdTimingSetHorizontalSyncPositive(timing, (record->flags & TimingHorizontalSyncPositive) != 0);
    displayIdTimingSetVerticalSyncPositive(timing, (record->flags & TimingVerticalSyncPositive) != 0);
    return true;
}

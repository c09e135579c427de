/*
 * Reads and builds a CEA extension block of an EDID. The layout is header bytes 0-3, a data block
 * collection from byte 4, and detailed timing slots from the offset stored in byte 2 up to the
 * checksum. Every walk starts at firstBlock and steps with ceaNextBlock, which stops at an end
 * tag, at the timing area, or at a block that would reach the checksum. A builder appends blocks
 * at the first end-tagged position, and then ceaCloseCollection moves byte 2 to just after the
 * last block. The flag, count, timing and block edits leave byte 127 unchanged; ceaFixChecksum
 * recomputes it.
 */
#include "edid/CeaExtension.hpp"

#include <cstring>

#include "edid/EdidContainer.hpp"

namespace {

constexpr uint8_t kRevision = 0x03;
constexpr size_t kTimingOffsetByte = 2;
constexpr size_t kFlagsByte = 3;
constexpr size_t kCollectionStart = 4;
// Byte 127 is the checksum, so a block or timing ends by byte 126.
constexpr size_t kDataEnd = kEdidBlockSize - 1;

constexpr uint8_t kUnderscan = 0x80;
constexpr uint8_t kBasicAudio = 0x40;
constexpr uint8_t kYcbcr444 = 0x20;
constexpr uint8_t kYcbcr422 = 0x10;
constexpr uint8_t kNativeCountMask = 0x0F;

size_t timingAreaOffset(const CeaHandle& cea)
{
    const uint8_t d = cea.bytes()[kTimingOffsetByte];
    // A stored 0, or any value below 4 or above 127, puts the area at 127, where it holds no slot,
    // so the collection may then run up to the checksum.
    return d >= kCollectionStart && d <= kDataEnd ? d : kDataEnd;
}

// A block at this offset belongs to the collection: it starts before the timing area and ends
// inside the extension.
bool blockFits(const CeaHandle& cea, size_t offset)
{
    if (offset >= timingAreaOffset(cea)) {
        return false;
    }
    // A block at offset 120 with a header length of 6 is 7 bytes long and occupies bytes 120-126,
    // so it fits; a header length of 7 would not fit.
    return offset + dataBlockSize(CeaDataBlockView(cea.bytes() + offset)) <= kDataEnd;
}

uint8_t* firstBlock(const CeaHandle& cea)
{
    // When byte 2 holds 4, there is no room for a collection, so there is no first block.
    return blockFits(cea, kCollectionStart) ? cea.bytes() + kCollectionStart : nullptr;
}

void setFlag(const CeaHandle& cea, uint8_t mask, bool on)
{
    edidSetBits(cea.bytes()[kFlagsByte], mask, on);
}

bool flag(const CeaHandle& cea, uint8_t mask)
{
    return (cea.bytes()[kFlagsByte] & mask) != 0;
}

bool extendedMatches(uint8_t* block, uint8_t extendedTag)
{
    return dataBlockExtendedTag(CeaDataBlockView(block)) == extendedTag;
}

// The n-th block satisfying the predicate in the order of the walk; the first block counts by
// its own tag even when that tag would end the walk.
template <typename Matches> uint8_t* findNth(const CeaHandle& cea, unsigned n, Matches matches)
{
    for (uint8_t* block = firstBlock(cea); block != nullptr; block = ceaNextBlock(cea, block)) {
        if (matches(block)) {
            if (n == 0) {
                return block;
            }
            --n;
        }
    }
    return nullptr;
}

template <typename Matches> unsigned countMatching(const CeaHandle& cea, Matches matches)
{
    unsigned count = 0;
    for (uint8_t* block = firstBlock(cea); block != nullptr; block = ceaNextBlock(cea, block)) {
        if (matches(block)) {
            ++count;
        }
    }
    return count;
}

} // namespace

void ceaInit(CeaHandle& cea, uint8_t* block)
{
    cea = CeaHandle(block);
}

void ceaInitHeader(CeaHandle cea)
{
    uint8_t* b = cea.bytes();
    b[0] = kEdidCeaTag;
    b[1] = kRevision;
    b[kTimingOffsetByte] = 0;
    // Only bytes 0-2 and the checksum are written here; ceaInitExtension zeroes the other bytes
    // beforehand.
    ceaFixChecksum(cea);
}

bool ceaInitExtension(CeaHandle cea, unsigned timingSlots)
{
    if (timingSlots > kCeaMaxTimingSlots) {
        return false;
    }
    std::memset(cea.bytes(), 0, kEdidBlockSize);
    ceaInitHeader(cea);
    cea.bytes()[kTimingOffsetByte] =
        timingSlots == 0 ? 0 : static_cast<uint8_t>(kDataEnd - kEdidDescriptorSize * timingSlots);
    return true;
}

uint8_t ceaRevision(CeaHandle cea)
{
    return cea.bytes()[1];
}

void ceaSetRevision(CeaHandle cea, uint8_t revision)
{
    cea.bytes()[1] = revision;
}

void ceaSetUnderscan(CeaHandle cea, bool on)
{
    setFlag(cea, kUnderscan, on);
}

bool ceaBasicAudio(CeaHandle cea)
{
    return flag(cea, kBasicAudio);
}

void ceaSetBasicAudio(CeaHandle cea, bool on)
{
    setFlag(cea, kBasicAudio, on);
}

bool ceaYcbcr444(CeaHandle cea)
{
    return flag(cea, kYcbcr444);
}

void ceaSetYcbcr444(CeaHandle cea, bool on)
{
    setFlag(cea, kYcbcr444, on);
}

bool ceaYcbcr422(CeaHandle cea)
{
    return flag(cea, kYcbcr422);
}

void ceaSetYcbcr422(CeaHandle cea, bool on)
{
    setFlag(cea, kYcbcr422, on);
}

uint8_t ceaNativeTimingCount(CeaHandle cea)
{
    return cea.bytes()[kFlagsByte] & kNativeCountMask;
}

bool ceaSetNativeTimingCount(CeaHandle cea, unsigned count)
{
    if (count > kNativeCountMask) {
        return false;
    }
    uint8_t& b = cea.bytes()[kFlagsByte];
    // The four flag bits above the count are kept.
    b = static_cast<uint8_t>((b & ~kNativeCountMask) | count);
    return true;
}

bool ceaBlockChecksumValid(CeaHandle cea)
{
    return edidBlockChecksumValid(cea.bytes());
}

void ceaFixChecksum(CeaHandle cea)
{
    edidFixBlockChecksum(cea.bytes());
}

unsigned ceaCountBlocks(CeaHandle cea, uint8_t tag)
{
    return countMatching(cea, [tag](uint8_t* block) { return dataBlockTag(CeaDataBlockView(block)) == tag; });
}

bool ceaHasBlock(CeaHandle cea, uint8_t tag)
{
    return ceaFindBlock(cea, tag, 0) != nullptr;
}

unsigned ceaCountExtendedBlocks(CeaHandle cea, uint8_t extendedTag)
{
    return countMatching(cea, [extendedTag](uint8_t* block) { return extendedMatches(block, extendedTag); });
}

bool ceaHasExtendedBlock(CeaHandle cea, uint8_t extendedTag)
{
    return ceaFindExtendedBlock(cea, extendedTag, 0) != nullptr;
}

uint8_t* ceaFindBlock(CeaHandle cea, uint8_t tag, unsigned n)
{
    return findNth(cea, n, [tag](uint8_t* block) { return dataBlockTag(CeaDataBlockView(block)) == tag; });
}

uint8_t* ceaFindExtendedBlock(CeaHandle cea, uint8_t extendedTag, unsigned n)
{
    return findNth(cea, n, [extendedTag](uint8_t* block) { return extendedMatches(block, extendedTag); });
}

uint8_t* ceaNextBlock(CeaHandle cea, uint8_t* block)
{
    // A block at offset 4 with a header of 0x43 (tag 2, length 3) is 4 bytes long, so the next
    // block starts at 8.
    const size_t next = static_cast<size_t>(block - cea.bytes()) + dataBlockSize(CeaDataBlockView(block));
    if (!blockFits(cea, next)) {
        return nullptr;
    }
    uint8_t* candidate = cea.bytes() + next;
    // A stored tag of 0 or 6 at that position ends the collection.
    return dataBlockTag(CeaDataBlockView(candidate)) == CeaTagEnd ? nullptr : candidate;
}

uint8_t* ceaNextBlockWithTag(CeaHandle cea, uint8_t tag, uint8_t* block)
{
    for (uint8_t* next = ceaNextBlock(cea, block); next != nullptr; next = ceaNextBlock(cea, next)) {
        if (dataBlockTag(CeaDataBlockView(next)) == tag) {
            return next;
        }
    }
    return nullptr;
}

uint8_t* ceaTimingAreaStart(CeaHandle cea)
{
    return cea.bytes() + timingAreaOffset(cea);
}

unsigned ceaTimingSlotCount(CeaHandle cea)
{
    // With the area at 127 this is 0; a remainder shorter than one descriptor is not counted.
    return static_cast<unsigned>((kDataEnd - timingAreaOffset(cea)) / kEdidDescriptorSize);
}

uint8_t* ceaTimingSlot(CeaHandle cea, unsigned index)
{
    if (index >= ceaTimingSlotCount(cea)) {
        return nullptr;
    }
    return ceaTimingAreaStart(cea) + kEdidDescriptorSize * index;
}

unsigned ceaValidTimingCount(CeaHandle cea)
{
    const unsigned slots = ceaTimingSlotCount(cea);
    unsigned count = 0;
    // Counting stops at the first invalid slot, so valid timings after a gap are not counted.
    while (count < slots && dtdIsValid(DetailedTimingView(ceaTimingSlot(cea, count)))) {
        ++count;
    }
    return count;
}

DetailedTimingView ceaTiming(CeaHandle cea, unsigned index)
{
    uint8_t* slot = ceaTimingSlot(cea, index);
    if (slot == nullptr || !dtdIsValid(DetailedTimingView(slot))) {
        return DetailedTimingView();
    }
    return DetailedTimingView(slot);
}

bool ceaAddTiming(CeaHandle cea, DetailedTimingView timing)
{
    const unsigned slots = ceaTimingSlotCount(cea);
    for (unsigned i = 0; i < slots; ++i) {
        uint8_t* slot = ceaTimingSlot(cea, i);
        // The first slot that does not hold a valid timing is overwritten; the answer is false
        // once every slot is valid.
        if (!dtdIsValid(DetailedTimingView(slot))) {
            std::memmove(slot, timing.bytes(), kEdidDescriptorSize);
            return true;
        }
    }
    return false;
}

uint8_t* ceaFreePosition(CeaHandle cea)
{
    // With byte 2 at 4 the timing area starts where the collection would, so nothing can be
    // appended.
    if (cea.bytes()[kTimingOffsetByte] == kCollectionStart) {
        return nullptr;
    }
    const size_t area = timingAreaOffset(cea);
    size_t position = kCollectionStart;
    while (position < area) {
        const CeaDataBlockView block(cea.bytes() + position);
        // The first block whose tag reads as end (stored 0 or 6) is the free position; a
        // collection that fills the area up to its start has no free position.
        if (dataBlockTag(block) == CeaTagEnd) {
            return cea.bytes() + position;
        }
        position += dataBlockSize(block);
    }
    return nullptr;
}

bool ceaAppendBlock(CeaHandle cea, CeaDataBlockView block)
{
    uint8_t* free = ceaFreePosition(cea);
    if (free == nullptr) {
        return false;
    }
    // The room is the distance to the timing area, so the copy fails when the block would run into
    // it.
    const size_t room = static_cast<size_t>(ceaTimingAreaStart(cea) - free) % 256;
    return dataBlockCopyOut(block, free, room);
}

bool ceaCloseCollection(CeaHandle cea)
{
    uint8_t* free = ceaFreePosition(cea);
    if (free == nullptr) {
        return false;
    }
    // The timing area then starts right after the last block, so its slot count can grow, and
    // later appends find no free position.
    cea.bytes()[kTimingOffsetByte] = static_cast<uint8_t>(free - cea.bytes());
    return true;
}

/*
 * Treats the caller's buffer as a base block followed by extension blocks and answers questions
 * about it in place: header and extension count, lookups of extension blocks by their tag byte,
 * validity and compliance checks, and checksum repair. Lookups by block 0 return pointers into the
 * same buffer, so writes through them change the EDID directly. Counted lookups go through
 * countedBlocksHeld, which clips byte 126 to the blocks the buffer holds. Compliance defers to the
 * descriptor, CEA and DisplayID checks and adds the EDID 1.3 rules last.
 */
#include "edid/EdidContainer.hpp"

#include <cstring>

#include "edid/CeaLookups.hpp"
#include "edid/DetailedTiming.hpp"
#include "edid/DisplayId.hpp"
#include "edid/EdidBaseBlock.hpp"
#include "edid/EdidDescriptor.hpp"
#include "edid/RangeLimits.hpp"

namespace {

// Compared byte for byte by edidHasValidHeader and written by edidInitHeader.
constexpr uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr size_t kExtensionCountByte = 126;
// Extension blocks the buffer holds, whatever byte 126 declares.
constexpr unsigned kHeldExtensions = kEdidBlockCount - 1;
// Compliance refuses a larger byte 126 even though the lookups would simply stop at the last held
// block.
constexpr unsigned kMaxCompliantExtensions = 2;

uint8_t* block(const EdidHandle& edid, unsigned index)
{
    // Blocks are contiguous, so block 2 starts at byte 2 x kEdidBlockSize of the buffer.
    return edid.bytes() + index * kEdidBlockSize;
}

// Blocks 1 .. byte 126, cut at the last block the buffer holds.
unsigned countedBlocksHeld(const EdidHandle& edid)
{
    // Example: byte 126 = 5 gives kHeldExtensions, so only blocks 1 and 2 are scanned; byte 126 =
    // 1 gives 1, so block 2 is never looked at.
    const unsigned declared = edidExtensionCount(edid);
    return declared < kHeldExtensions ? declared : kHeldExtensions;
}

// Rules that only EDID 1.3 adds to compliance.
bool edid13RulesHold(const EdidHandle& edid)
{
    // Descriptor 0 must be a valid detailed timing; descriptors 1-3 are then scanned for the
    // remaining rules.
    if (!dtdIsValid(DetailedTimingView(edidDescriptorView(edid, 0).bytes()))) {
        return false;
    }
    bool rangeLimitsSeen = false;
    bool productNameSeen = false;
    for (unsigned i = 1; i < 4; ++i) {
        const DescriptorView descriptor = edidDescriptorView(edid, i);
        const EdidDescriptorKind kind = descriptorKind(descriptor);
        // Only the first range limits descriptor is checked for the CVT kind; a later one is not
        // examined.
        if (kind == EdidDescriptorKind::RangeLimits && !rangeLimitsSeen) {
            rangeLimitsSeen = true;
            if (rangeLimitsKind(descriptor) == RangeLimitsCvt) {
                return false;
            }
        }
        if (kind == EdidDescriptorKind::Text && textDescriptorType(descriptor) == TextDescriptorProductName) {
            productNameSeen = true;
        }
        // A detailed timing is tolerated in descriptor 1 only; descriptors 2 and 3 fail.
        if (i >= 2 && kind == EdidDescriptorKind::DetailedTiming) {
            return false;
        }
        if (kind == EdidDescriptorKind::Cvt3ByteCodes || kind == EdidDescriptorKind::EstablishedTimings3) {
            return false;
        }
    }
    return rangeLimitsSeen && productNameSeen;
}

} // namespace

void edidInit(EdidHandle& edid, uint8_t* bytes)
{
    // The handle only wraps the pointer; the caller keeps owning the bytes for as long as the
    // handle is used.
    edid = EdidHandle(bytes);
}

uint8_t* edidBytes(EdidHandle edid)
{
    return edid.bytes();
}

void edidClear(EdidHandle edid)
{
    std::memset(edid.bytes(), 0, kEdidBufferSize);
}

void edidCopyOut(EdidHandle edid, uint8_t* destination)
{
    // memmove, so source and destination may overlap.
    std::memmove(destination, edid.bytes(), kEdidBufferSize);
}

void edidCopy(EdidHandle edid, EdidHandle source)
{
    std::memmove(edid.bytes(), source.bytes(), kEdidBufferSize);
}

void edidInitHeader(EdidHandle edid)
{
    // Clearing first drops any stale extension blocks. The checksum is not set: the header bytes
    // sum to 6 x 0xFF = 1530, which is 250 modulo 256, so the base checksum stays invalid until
    // edidFixChecksums runs.
    edidClear(edid);
    std::memcpy(edid.bytes(), kHeader, sizeof(kHeader));
}

uint8_t edidExtensionCount(EdidHandle edid)
{
    return edid.bytes()[kExtensionCountByte];
}

bool edidSetExtensionCount(EdidHandle edid, unsigned count)
{
    if (count > 255) {
        return false;
    }
    // Byte 126 lies in the base block, so its checksum is stale after this until edidFixChecksums.
    edid.bytes()[kExtensionCountByte] = static_cast<uint8_t>(count);
    return true;
}

int edidExtensionIndex(EdidHandle edid, uint8_t tag)
{
    const unsigned held = countedBlocksHeld(edid);
    for (unsigned i = 1; i <= held; ++i) {
        if (block(edid, i)[0] == tag) {
            // Converts the block number to a 0-based index: a CEA block in block 2 with byte 126 =
            // 2 gives 1.
            return static_cast<int>(i - 1);
        }
    }
    return -1;
}

bool edidHasExtensionTag(EdidHandle edid, uint8_t tag)
{
    return edidExtensionIndex(edid, tag) >= 0;
}

bool edidHasCeaExtension(EdidHandle edid)
{
    return edidHasExtensionTag(edid, kEdidCeaTag);
}

bool edidHasDisplayIdExtension(EdidHandle edid)
{
    return edidHasExtensionTag(edid, kEdidDisplayIdTag);
}

uint8_t* edidCeaExtensionBlock(EdidHandle edid)
{
    const int index = edidExtensionIndex(edid, kEdidCeaTag);
    // When nothing matches, index -1 + 1 = 0 yields the base block, so callers test
    // edidHasCeaExtension first, as edidIsCompliant and edidFixChecksums do.
    return block(edid, static_cast<unsigned>(index + 1));
}

uint8_t* edidCountedDisplayIdBlock(EdidHandle edid)
{
    const int index = edidExtensionIndex(edid, kEdidDisplayIdTag);
    return block(edid, static_cast<unsigned>(index + 1));
}

uint8_t* edidFreeExtensionBlock(EdidHandle edid)
{
    const int index = edidExtensionIndex(edid, 0x00);
    return block(edid, static_cast<unsigned>(index + 1));
}

bool edidHasDisplayIdBlock(EdidHandle edid)
{
    // edidDisplayIdBlock returns the base block pointer when nothing is found, so pointer equality
    // is the "absent" test.
    return edidDisplayIdBlock(edid) != edid.bytes();
}

uint8_t* edidDisplayIdBlock(EdidHandle edid)
{
    // Scans both held blocks regardless of byte 126, so an uncounted trailing DisplayID block is
    // still found.
    for (unsigned i = 1; i <= kHeldExtensions; ++i) {
        if (block(edid, i)[0] == kEdidDisplayIdTag) {
            return block(edid, i);
        }
    }
    return edid.bytes();
}

bool edidHasValidHeader(EdidHandle edid)
{
    return std::memcmp(edid.bytes(), kHeader, sizeof(kHeader)) == 0;
}

bool edidBaseChecksumValid(EdidHandle edid)
{
    return edidBlockChecksumValid(edid.bytes());
}

bool edidIsValid(EdidHandle edid)
{
    if (!edidHasValidHeader(edid) || !edidBaseChecksumValid(edid)) {
        return false;
    }
    // With no extensions declared only the base block has to hold.
    if (edidExtensionCount(edid) == 0) {
        return true;
    }
    // Without a counted CEA extension this is the base block again, so the EDID is valid.
    return edidBlockChecksumValid(edidCeaExtensionBlock(edid));
}

bool edidIsCompliant(EdidHandle edid)
{
    if (!edidHasValidHeader(edid) || !edidBaseChecksumValid(edid)) {
        return false;
    }
    for (unsigned i = 0; i < 4; ++i) {
        if (!descriptorIsCompliant(edidDescriptorView(edid, i))) {
            return false;
        }
    }
    // Checked after the descriptors but before the extension blocks, so an over-long count fails
    // without any extension being parsed.
    if (edidExtensionCount(edid) > kMaxCompliantExtensions) {
        return false;
    }
    if (edidHasCeaExtension(edid)) {
        CeaHandle cea;
        ceaInit(cea, edidCeaExtensionBlock(edid));
        if (!ceaIsCompliant(cea)) {
            return false;
        }
    }
    if (edidHasDisplayIdExtension(edid)) {
        DisplayIdHandle displayId;
        displayIdInit(displayId, edidCountedDisplayIdBlock(edid));
        if (!displayIdIsValid(displayId)) {
            return false;
        }
    }
    const EdidVersionView version = edidVersionView(edid);
    // The extra 1.3 rules decide the result only for exactly version 1 revision 3; other versions
    // are compliant at this point.
    if (versionNumber(version) == 1 && versionRevision(version) == 3) {
        return edid13RulesHold(edid);
    }
    return true;
}

void edidFixChecksums(EdidHandle edid)
{
    // The base block is fixed unconditionally; the extension fixes only touch counted blocks found
    // by tag.
    edidFixBlockChecksum(edid.bytes());
    if (edidHasCeaExtension(edid)) {
        edidFixBlockChecksum(edidCeaExtensionBlock(edid));
    }
    if (edidHasDisplayIdExtension(edid)) {
        DisplayIdHandle displayId;
        displayIdInit(displayId, edidCountedDisplayIdBlock(edid));
        displayIdFixChecksums(displayId);
    }
}

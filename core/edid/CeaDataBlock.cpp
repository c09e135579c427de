/*
 * Decodes and edits the header byte of a CEA data block and gives bounded access to its payload.
 * The tag and the header length share byte 0. Whether a block is extended decides where its
 * payload starts and how the payload length relates to the header length, so every length and
 * offset here first asks dataBlockTag. A stored reserved tag reads as CeaTagEnd, and an unknown
 * extended tag reads as CeaExtNone.
 */
#include "edid/CeaDataBlock.hpp"

#include <cstring>

namespace {

// Extended tags that read as themselves.
constexpr uint8_t kKnownExtendedTags[] = {
    CeaExtVideoCapability, CeaExtVendorSpecificVideo, CeaExtVesaDisplayDevice, CeaExtVesaVideoTiming,
    CeaExtHdmiVideo,       CeaExtColorimetry,         CeaExtHdrStaticMetadata, CeaExtVideoFormatPreference,
    CeaExtY420Video,       CeaExtY420CapabilityMap,   CeaExtMiscAudio,         CeaExtVendorSpecificAudio,
    CeaExtHdmiAudio,       CeaExtInfoFrame,
};

constexpr uint8_t kReservedTag = 6;

bool isExtended(const CeaDataBlockView& block)
{
    return dataBlockTag(block) == CeaTagExtended;
}

} // namespace

uint8_t dataBlockTag(CeaDataBlockView block)
{
    const uint8_t tag = block.bytes()[0] >> 5;
    // A header of 0xC5 (stored tag 6) reads as CeaTagEnd.
    return tag == kReservedTag ? static_cast<uint8_t>(CeaTagEnd) : tag;
}

uint8_t dataBlockExtendedTag(CeaDataBlockView block)
{
    // With header length 0 byte 1 already belongs to the next block.
    if (!isExtended(block) || dataBlockHeaderLength(block) == 0) {
        return CeaExtNone;
    }
    const uint8_t stored = block.bytes()[1];
    for (uint8_t known : kKnownExtendedTags) {
        if (known == stored) {
            return stored;
        }
    }
    return CeaExtNone;
}

uint8_t dataBlockHeaderLength(CeaDataBlockView block)
{
    return block.bytes()[0] & 0x1F;
}

uint8_t dataBlockPayloadLength(CeaDataBlockView block)
{
    const uint8_t length = dataBlockHeaderLength(block);
    // A header of 0xE3 (extended, length 3) gives a payload of 2; a header of 0xE0 gives 0 instead
    // of wrapping below zero.
    return isExtended(block) && length != 0 ? static_cast<uint8_t>(length - 1) : length;
}

bool dataBlockSetPayloadLength(CeaDataBlockView block, unsigned length)
{
    // An extended block can therefore hold at most 30 payload bytes, and a plain block 31.
    const unsigned header = isExtended(block) ? length + 1 : length;
    if (header > kCeaMaxHeaderLength) {
        return false;
    }
    uint8_t& b = block.bytes()[0];
    // The 0xE0 mask keeps the tag bits.
    b = static_cast<uint8_t>((b & 0xE0) | header);
    return true;
}

uint8_t* dataBlockPayload(CeaDataBlockView block)
{
    return block.bytes() + (isExtended(block) ? 2 : 1);
}

size_t dataBlockSize(CeaDataBlockView block)
{
    return dataBlockHeaderLength(block) + 1u;
}

void dataBlockInit(CeaDataBlockView block, unsigned tag)
{
    // Only the low three bits of the tag are kept, and the header length becomes 0.
    block.bytes()[0] = static_cast<uint8_t>((tag & 0x07) << 5);
}

void dataBlockInitExtended(CeaDataBlockView block, unsigned extendedTag)
{
    // A length of 1 counts only the extended tag byte, so the payload is empty.
    block.bytes()[0] = static_cast<uint8_t>((CeaTagExtended << 5) | 1);
    block.bytes()[1] = static_cast<uint8_t>(extendedTag);
}

bool dataBlockHeaderValid(CeaDataBlockView block)
{
    const uint8_t tag = dataBlockTag(block);
    if (tag == CeaTagEnd) {
        return false;
    }
    if (tag != CeaTagExtended) {
        return true;
    }
    return dataBlockHeaderLength(block) != 0 && dataBlockExtendedTag(block) == block.bytes()[1];
}

uint8_t dataBlockPayloadByte(CeaDataBlockView block, size_t index)
{
    return index < dataBlockPayloadLength(block) ? dataBlockPayload(block)[index] : 0;
}

uint8_t* dataBlockPayloadField(CeaDataBlockView block, size_t index)
{
    return index < dataBlockPayloadLength(block) ? dataBlockPayload(block) + index : nullptr;
}

bool dataBlockSetBits(CeaDataBlockView block, size_t index, uint8_t mask)
{
    uint8_t* field = dataBlockPayloadField(block, index);
    if (field == nullptr) {
        return false;
    }
    *field = static_cast<uint8_t>(*field | mask);
    return true;
}

bool dataBlockClearBits(CeaDataBlockView block, size_t index, uint8_t mask)
{
    uint8_t* field = dataBlockPayloadField(block, index);
    if (field == nullptr) {
        return false;
    }
    *field = static_cast<uint8_t>(*field & ~mask);
    return true;
}

bool dataBlockTestBits(CeaDataBlockView block, size_t index, uint8_t mask)
{
    // Both tests are needed for a zero mask: past the payload the byte reads 0 and passes the
    // first test, so only the null field makes the answer false.
    return (dataBlockPayloadByte(block, index) & mask) == mask &&
           dataBlockPayloadField(block, index) != nullptr;
}

bool dataBlockCopyOut(CeaDataBlockView block, uint8_t* destination, size_t room)
{
    const size_t size = dataBlockSize(block);
    if (destination == nullptr || size > room) {
        return false;
    }
    // memmove is used, so the destination may overlap the block.
    std::memmove(destination, block.bytes(), size);
    return true;
}

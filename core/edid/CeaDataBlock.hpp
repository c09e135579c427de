#pragma once

#include <cstddef>
#include <cstdint>

#include "edid/EdidView.hpp"

// One data block of a CEA-861 data block collection, seen through its header byte: bits 7-5 the
// tag, bits 4-0 the header length (bytes after the header byte). An extended block (tag 7)
// carries its extended tag in byte 1 and its payload from byte 2. Every typed block view of the
// codec derives from this one.
class CeaDataBlockView : public EdidView {
public:
    using EdidView::EdidView;
};

// Tags as they read; 0 (and a stored 6) ends the collection.
enum CeaTag : uint8_t {
    CeaTagEnd = 0,
    CeaTagAudio = 1,
    CeaTagVideo = 2,
    CeaTagVendorSpecific = 3,
    CeaTagSpeakerAllocation = 4,
    CeaTagVesaTransfer = 5,
    CeaTagExtended = 7,
};

// Extended tags that read as themselves; every other one reads as CeaExtNone.
enum CeaExtendedTag : uint8_t {
    CeaExtVideoCapability = 0,
    CeaExtVendorSpecificVideo = 1,
    CeaExtVesaDisplayDevice = 2,
    CeaExtVesaVideoTiming = 3,
    CeaExtHdmiVideo = 4,
    CeaExtColorimetry = 5,
    CeaExtHdrStaticMetadata = 6,
    CeaExtVideoFormatPreference = 13,
    CeaExtY420Video = 14,
    CeaExtY420CapabilityMap = 15,
    CeaExtMiscAudio = 16,
    CeaExtVendorSpecificAudio = 17,
    CeaExtHdmiAudio = 18,
    CeaExtInfoFrame = 32,
    CeaExtNone = 255,
};

inline constexpr unsigned kCeaMaxHeaderLength = 31;

uint8_t dataBlockTag(CeaDataBlockView block);
// CeaExtNone for a block that is not extended, or an extended block too short to hold the tag.
uint8_t dataBlockExtendedTag(CeaDataBlockView block);
uint8_t dataBlockHeaderLength(CeaDataBlockView block);
// Bytes of payload: the header length, less the extended tag byte of an extended block.
uint8_t dataBlockPayloadLength(CeaDataBlockView block);
// Refused when the header length would exceed 31.
bool dataBlockSetPayloadLength(CeaDataBlockView block, unsigned length);
uint8_t* dataBlockPayload(CeaDataBlockView block);
// Whole size of the block, header byte included.
size_t dataBlockSize(CeaDataBlockView block);
// Tag and an empty payload.
void dataBlockInit(CeaDataBlockView block, unsigned tag);
void dataBlockInitExtended(CeaDataBlockView block, unsigned extendedTag);
bool dataBlockHeaderValid(CeaDataBlockView block);

// Payload bytes are only reached through these, which never go past the payload length: a byte
// beyond it reads 0 and is not written, so a block whose fields run past its end reads them as
// absent.
uint8_t dataBlockPayloadByte(CeaDataBlockView block, size_t index);
// The payload byte's address, or null beyond the payload length.
uint8_t* dataBlockPayloadField(CeaDataBlockView block, size_t index);

// Set, clear or test the mask's bits in one payload byte; false beyond the payload.
bool dataBlockSetBits(CeaDataBlockView block, size_t index, uint8_t mask);
bool dataBlockClearBits(CeaDataBlockView block, size_t index, uint8_t mask);
bool dataBlockTestBits(CeaDataBlockView block, size_t index, uint8_t mask);
// Copies the whole block when it fits the room; false otherwise.
bool dataBlockCopyOut(CeaDataBlockView block, uint8_t* destination, size_t room);

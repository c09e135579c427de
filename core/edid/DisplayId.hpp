#pragma once

#include <cstddef>
#include <cstdint>

#include "ErrorCode/ErrorCode.hpp"
#include "edid/EdidView.hpp"
#include "edid/TimingDatabase.hpp"

// The DisplayID structure an EDID carries in an extension block with tag 0x70: byte 0 the tag,
// bytes 1-126 the section (version, byte count, product type, extension count, data blocks from
// byte 5, section checksum at byte 126), byte 127 the block checksum. Data blocks are tag,
// revision, payload length, payload; a payload length of 0 ends the walk.
//
// Failures answer ErrorCode values: 1 for a product name that does not fit, 2 for a data block
// or timing that does not fit into the section; nothing is written in either case.

// One extension block, with the count of data block bytes appended so far while building.
class DisplayIdHandle : public EdidView {
public:
    using EdidView::EdidView;

    uint8_t appended() const { return appended_; }
    void setAppended(uint8_t count) { appended_ = count; }

private:
    uint8_t appended_ = 0;
};

// One data block. A block found inside a section only reads what lies inside that section;
// a block bound by its builder may use a whole data block's worth of bytes.
class DisplayIdDataBlockView : public EdidView {
public:
    DisplayIdDataBlockView() : room_(0) {}
    explicit DisplayIdDataBlockView(uint8_t* block, size_t room = kMaxRoom) : EdidView(block), room_(room) {}

    uint8_t* payload() const { return bytes() + 3; }
    // Bytes from the block's start that belong to it at most.
    size_t room() const { return room_; }

    static constexpr size_t kMaxRoom = 3 + 255;

private:
    size_t room_;
};

// One 20-byte Type I detailed timing, passed by value. Fields read as stored + 1.
struct DisplayIdTiming {
    uint8_t bytes[20] = {};
};

inline constexpr uint8_t kDisplayIdVersion = 0x12;
inline constexpr uint8_t kDisplayIdProductTag = 0x00;
inline constexpr uint8_t kDisplayIdTimingTag = 0x03;
inline constexpr uint8_t kDisplayIdInvalidTag = 0xFF;
inline constexpr size_t kDisplayIdTimingSize = 20;
// Bytes 5-124 are open to data blocks.
inline constexpr size_t kDisplayIdDataCapacity = 120;
inline constexpr size_t kDisplayIdMaxProductName = 236;

// Section.
void displayIdInit(DisplayIdHandle& handle, uint8_t* block);
// Tag, version, byte count 121, checksums fixed, nothing appended; the block must be zero.
void displayIdInitBlock(DisplayIdHandle& handle);
void displayIdSetProductType(DisplayIdHandle handle, uint8_t type);
// Section checksum (byte 126), then block checksum (byte 127).
void displayIdFixChecksums(DisplayIdHandle handle);
bool displayIdSectionChecksumValid(DisplayIdHandle handle);
// Tag, version, section checksum and no unfilled block in the walk; byte 127 is not checked.
bool displayIdIsValid(DisplayIdHandle handle);
bool displayIdHasBlock(DisplayIdHandle handle, uint8_t tag);
// Offset from byte 5 of the first block with the tag; 0 when there is none.
size_t displayIdBlockOffset(DisplayIdHandle handle, uint8_t tag);
// The first product or Type I timing block; the first block when there is none.
DisplayIdDataBlockView displayIdProductBlock(DisplayIdHandle handle);
DisplayIdDataBlockView displayIdTimingBlock(DisplayIdHandle handle);
// Copies a finished data block behind the ones appended so far and fixes both checksums.
ErrorCode displayIdAppendBlock(DisplayIdHandle& handle, DisplayIdDataBlockView block);

// Data blocks.
void displayIdBlockBind(DisplayIdDataBlockView& block, uint8_t* bytes);
uint8_t displayIdBlockTag(DisplayIdDataBlockView block);
uint8_t displayIdBlockPayloadLength(DisplayIdDataBlockView block);
// Payload length + 3, modulo 256.
uint8_t displayIdBlockTotalLength(DisplayIdDataBlockView block);
// Writes the tag and an empty payload.
void displayIdBlockSetTag(DisplayIdDataBlockView block, uint8_t tag);
void displayIdBlockSetPayloadLength(DisplayIdDataBlockView block, uint8_t length);
void displayIdBlockInitInvalid(DisplayIdDataBlockView block);
bool displayIdBlockIsValid(DisplayIdDataBlockView block);

void displayIdTimingBlockInit(DisplayIdDataBlockView block);
bool displayIdTimingBlockIsValid(DisplayIdDataBlockView block);
unsigned displayIdTimingBlockCount(DisplayIdDataBlockView block);
// A copy of timing i, or 20 zero bytes when it is not there.
DisplayIdTiming displayIdTimingBlockTiming(DisplayIdDataBlockView block, unsigned index);
// The first timing marked preferred, or 20 zero bytes.
DisplayIdTiming displayIdTimingBlockPreferred(DisplayIdDataBlockView block);
// Refused (code 2) when the block would no longer fit into a section.
ErrorCode displayIdTimingBlockAppend(DisplayIdDataBlockView block, const DisplayIdTiming& timing);

// 15 bytes zero, tag 0x00, payload length 12.
void displayIdProductBlockInit(DisplayIdDataBlockView block);
ErrorCode displayIdProductManufacturerId(DisplayIdDataBlockView block, char letters[3]);
ErrorCode displayIdProductSetManufacturerId(DisplayIdDataBlockView block, const char letters[3]);
// Copies the name (not terminated) when the destination holds it.
ErrorCode displayIdProductName(DisplayIdDataBlockView block, char* destination, size_t& length, size_t size);
// Refused (code 1) from 237 characters on; sets the payload length to 12 + length.
ErrorCode displayIdProductSetName(DisplayIdDataBlockView block, const char* text, size_t length);

// Timings. Writes of a value outside the field are refused and change nothing.
uint32_t displayIdTimingPixelClock(const DisplayIdTiming& timing);
bool displayIdTimingSetPixelClock(DisplayIdTiming& timing, uint32_t clock);
unsigned displayIdTimingHorizontalActive(const DisplayIdTiming& timing);
bool displayIdTimingSetHorizontalActive(DisplayIdTiming& timing, unsigned value);
unsigned displayIdTimingHorizontalBlanking(const DisplayIdTiming& timing);
bool displayIdTimingSetHorizontalBlanking(DisplayIdTiming& timing, unsigned value);
unsigned displayIdTimingHorizontalFrontPorch(const DisplayIdTiming& timing);
bool displayIdTimingSetHorizontalFrontPorch(DisplayIdTiming& timing, unsigned value);
unsigned displayIdTimingHorizontalSyncWidth(const DisplayIdTiming& timing);
bool displayIdTimingSetHorizontalSyncWidth(DisplayIdTiming& timing, unsigned value);
unsigned displayIdTimingVerticalActive(const DisplayIdTiming& timing);
bool displayIdTimingSetVerticalActive(DisplayIdTiming& timing, unsigned value);
unsigned displayIdTimingVerticalBlanking(const DisplayIdTiming& timing);
bool displayIdTimingSetVerticalBlanking(DisplayIdTiming& timing, unsigned value);
unsigned displayIdTimingVerticalFrontPorch(const DisplayIdTiming& timing);
bool displayIdTimingSetVerticalFrontPorch(DisplayIdTiming& timing, unsigned value);
unsigned displayIdTimingVerticalSyncWidth(const DisplayIdTiming& timing);
bool displayIdTimingSetVerticalSyncWidth(DisplayIdTiming& timing, unsigned value);
bool displayIdTimingIsInterlaced(const DisplayIdTiming& timing);
void displayIdTimingSetInterlaced(DisplayIdTiming& timing, bool on);
bool displayIdTimingIsPreferred(const DisplayIdTiming& timing);
void displayIdTimingSetPreferred(DisplayIdTiming& timing, bool on);
// Aspect ratio code 0-15; stereo mode 0-3.
bool displayIdTimingSetAspectRatio(DisplayIdTiming& timing, unsigned code);
bool displayIdTimingSetStereo(DisplayIdTiming& timing, unsigned mode);
void displayIdTimingSetHorizontalSyncPositive(DisplayIdTiming& timing, bool on);
void displayIdTimingSetVerticalSyncPositive(DisplayIdTiming& timing, bool on);
// Fills the timing from a timing record (aspect undefined, not preferred); false and nothing
// written for a null record.
bool displayIdTimingFromRecord(DisplayIdTiming& timing, const TimingRecord* record);

#pragma once

#include <cstdint>

#include "edid/CeaDataBlock.hpp"
#include "edid/DetailedTiming.hpp"
#include "edid/EdidView.hpp"

// One 128-byte CEA-861 extension block: byte 0 tag 0x02, byte 1 revision, byte 2 the offset d of
// the detailed timing area, byte 3 flags; the data block collection from byte 4 up to d, then
// 18-byte detailed timings, byte 127 the checksum.
//
// The collection is walked from byte 4, block by block, while a block starts before the timing
// area. A block is only taken when it also ends inside the extension (by byte 126): a length
// byte from a display can announce more than is there, and no view may reach past the block.
class CeaHandle : public EdidView {
public:
    using EdidView::EdidView;
};

inline constexpr unsigned kCeaMaxTimingSlots = 6;

void ceaInit(CeaHandle& cea, uint8_t* block);
// Tag, revision 3, no timing area; checksum fixed.
void ceaInitHeader(CeaHandle cea);
// Refused above 6 slots; zeroes the block, writes the header and places the timing area so it
// holds the slots (no area at all for 0). The checksum is left for the builder to fix last.
bool ceaInitExtension(CeaHandle cea, unsigned timingSlots);

uint8_t ceaRevision(CeaHandle cea);
void ceaSetRevision(CeaHandle cea, uint8_t revision);
void ceaSetUnderscan(CeaHandle cea, bool on);
bool ceaBasicAudio(CeaHandle cea);
void ceaSetBasicAudio(CeaHandle cea, bool on);
bool ceaYcbcr444(CeaHandle cea);
void ceaSetYcbcr444(CeaHandle cea, bool on);
bool ceaYcbcr422(CeaHandle cea);
void ceaSetYcbcr422(CeaHandle cea, bool on);
uint8_t ceaNativeTimingCount(CeaHandle cea);
// Refused above 15.
bool ceaSetNativeTimingCount(CeaHandle cea, unsigned count);

bool ceaBlockChecksumValid(CeaHandle cea);
void ceaFixChecksum(CeaHandle cea);

// The walk over the collection.
unsigned ceaCountBlocks(CeaHandle cea, uint8_t tag);
bool ceaHasBlock(CeaHandle cea, uint8_t tag);
unsigned ceaCountExtendedBlocks(CeaHandle cea, uint8_t extendedTag);
bool ceaHasExtendedBlock(CeaHandle cea, uint8_t extendedTag);
// The n-th block (from 0) with the tag; null when there are fewer.
uint8_t* ceaFindBlock(CeaHandle cea, uint8_t tag, unsigned n);
uint8_t* ceaFindExtendedBlock(CeaHandle cea, uint8_t extendedTag, unsigned n);
// The block after one of this collection's blocks; null at the end of the walk.
uint8_t* ceaNextBlock(CeaHandle cea, uint8_t* block);
uint8_t* ceaNextBlockWithTag(CeaHandle cea, uint8_t tag, uint8_t* block);

// Detailed timing area: byte d when 4 <= d <= 127, else byte 127 (no slots).
uint8_t* ceaTimingAreaStart(CeaHandle cea);
unsigned ceaTimingSlotCount(CeaHandle cea);
// Null when the slot does not exist.
uint8_t* ceaTimingSlot(CeaHandle cea, unsigned index);
// Leading slots holding a timing; stops at the first slot whose pixel clock is 0.
unsigned ceaValidTimingCount(CeaHandle cea);
// The slot's timing, or the empty view when the slot does not hold one.
DetailedTimingView ceaTiming(CeaHandle cea, unsigned index);
// Copies the timing into the first free slot; false when every slot is in use.
bool ceaAddTiming(CeaHandle cea, DetailedTimingView timing);

// Building: the first byte after the collection where a block may start; null when none.
uint8_t* ceaFreePosition(CeaHandle cea);
// Copies the block to the free position when the whole block fits before the timing area.
bool ceaAppendBlock(CeaHandle cea, CeaDataBlockView block);
// Moves the timing area to the free position so timings added afterwards follow the data
// blocks directly. With no free position nothing changes and the answer is false.
bool ceaCloseCollection(CeaHandle cea);

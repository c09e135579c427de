#pragma once

#include <cstdint>

#include "edid/EdidView.hpp"

// The EDID buffer as a whole: 384 bytes held by the caller, block 0 the base block, blocks 1 and
// 2 extension blocks. The codec keeps no state and allocates nothing; every operation works in
// place on the caller's bytes.
//
// Two families of extension lookups answer different questions:
// - counted lookups examine blocks 1 .. byte 126 in order (what the EDID itself declares). A
//   display may declare more blocks than the buffer holds; the lookups never go past block 2.
// - attached DisplayID lookups examine exactly blocks 1 and 2, whatever byte 126 says (the
//   DisplayID block that travels behind the EDID without being counted).
class EdidHandle : public EdidView {
public:
    using EdidView::EdidView;
};

inline constexpr uint8_t kEdidCeaTag = 0x02;
inline constexpr uint8_t kEdidDisplayIdTag = 0x70;

void edidInit(EdidHandle& edid, uint8_t* bytes);
uint8_t* edidBytes(EdidHandle edid);
void edidClear(EdidHandle edid);
void edidCopyOut(EdidHandle edid, uint8_t* destination);
void edidCopy(EdidHandle edid, EdidHandle source);
// All 384 bytes zero, then the header 00 FF FF FF FF FF FF 00.
void edidInitHeader(EdidHandle edid);

uint8_t edidExtensionCount(EdidHandle edid);
// Refused above 255.
bool edidSetExtensionCount(EdidHandle edid, unsigned count);

// Counted lookups.
bool edidHasExtensionTag(EdidHandle edid, uint8_t tag);
// 0-based index among the counted extensions (the block is index + 1); -1 when none.
int edidExtensionIndex(EdidHandle edid, uint8_t tag);
bool edidHasCeaExtension(EdidHandle edid);
bool edidHasDisplayIdExtension(EdidHandle edid);
// These answer the base block when nothing matches.
uint8_t* edidCeaExtensionBlock(EdidHandle edid);
uint8_t* edidCountedDisplayIdBlock(EdidHandle edid);
// The first counted block not yet filled (byte 0 is 0x00).
uint8_t* edidFreeExtensionBlock(EdidHandle edid);

// Attached DisplayID lookups; the block pointer is the base block when neither block 1 nor 2
// starts with 0x70.
bool edidHasDisplayIdBlock(EdidHandle edid);
uint8_t* edidDisplayIdBlock(EdidHandle edid);

bool edidHasValidHeader(EdidHandle edid);
bool edidBaseChecksumValid(EdidHandle edid);
// Header and base checksum; with extensions counted, also the checksum of the first counted
// CEA extension when there is one.
bool edidIsValid(EdidHandle edid);
// The stricter rule the output port applies before it trusts a display's EDID.
bool edidIsCompliant(EdidHandle edid);
// Base block, first counted CEA extension and first counted DisplayID extension; an attached
// DisplayID block that is not counted is left alone.
void edidFixChecksums(EdidHandle edid);

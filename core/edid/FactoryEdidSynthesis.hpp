#pragma once

#include <cstdint>

#include "edid/EdidContainer.hpp"
#include "edid/FactoryEdidTable.hpp"

// Synthesis of the built-in EDIDs: from an entry's capability word and timing list, an EDID 1.3
// or 1.4 base block, a CEA-861 extension when the signal type carries one, and for the entries
// that ask for it a DisplayID block that lies behind the EDID without being counted in byte 126.
// Stateless; touches only the buffer it is given.

struct FactoryEdidParams {
    FactoryEdidParams(const char* manufacturerId, uint8_t keepName)
        : manufacturer(manufacturerId), keepTableName(keepName), addEstablished640x480(0)
    {
    }

    // Three upper-case letters: the EDID manufacturer ID and the DisplayID vendor ID.
    const char* manufacturer;
    // 0 names the single-timing EDIDs after their signal type and factory number instead.
    uint8_t keepTableName;
    // Single-timing EDIDs also set the established timing of 640x480 at 60 Hz.
    uint8_t addEstablished640x480;
};

// Index 0 clears the whole 384-byte buffer (and answers 1); any other index synthesizes that
// entry.
uint32_t synthesizeFactoryEdid(const FactoryEdidParams& params, EdidHandle edid, uint32_t index);
// 1 when an EDID was made; 0 for an empty list (buffer untouched) or when no timing of the list
// fits a detailed timing descriptor (buffer left as far as it got, without checksum).
uint32_t synthesizeEdid(const FactoryEdidParams& params, EdidHandle edid, const FactoryTimingEntry* timings,
                        FactoryEdidCaps caps, const char* name, int32_t number);

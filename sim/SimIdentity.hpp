#pragma once

#include <cstdint>
#include <vector>

#include "UidImageBuilder.hpp"

// The identity records of the simulated frames: what the EEPROM of a chassis of a given frame
// row (or of any part number) holds when it leaves the factory. Each board slot of the frame
// gets its own hardware version word where the boot's board-kind reading looks for it: by slot
// on the 1U and multi-U frames (input boards V11_n, output boards V12_n, n the board number
// from 1), by board kind on the 48x48 frames (V2k_1, k the kind index).

// The fields of a frame row (1-33); the defaults of an 8x8 frame for another row.
UidImageFields uidFieldsOfRow(unsigned row);
// The fields of any 8-digit part number; a number of no frame gets a record without boards.
UidImageFields uidFieldsOfPartNumber(uint32_t partNumber);

// The 1024-byte record of a frame row (1-33); empty for another row.
std::vector<uint8_t> identityImageOfRow(unsigned row);
std::vector<uint8_t> identityImageOfPartNumber(uint32_t partNumber);
// The frame row of a part number; 0 when no row has it.
unsigned frameRowOfPartNumber(uint32_t partNumber);

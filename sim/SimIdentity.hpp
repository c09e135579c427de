#pragma once

#include <cstdint>
#include <vector>

// The identity records of the simulated frames: what the EEPROM of a chassis of a given frame
// row (or of any part number) holds when it leaves the factory.
//
// The record builder and the frame table these come from are not part of the simulation yet:
// until they are, no image is built (every call answers empty or 0) and an EEPROM without an
// image file stays erased.

// The 1024-byte record of a frame row (1-33); empty for another row.
std::vector<uint8_t> identityImageOfRow(unsigned row);
// The record of any 8-digit part number; a number of no frame gets a record without boards.
std::vector<uint8_t> identityImageOfPartNumber(uint32_t partNumber);
// The frame row of a part number; 0 when no row has it.
unsigned frameRowOfPartNumber(uint32_t partNumber);

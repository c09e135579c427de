#pragma once

#include <cstdint>

#include "edid/EdidContainer.hpp"

// Runs every read-only operation of the codec over one 384-byte EDID buffer: the checks, the
// base block fields, the four descriptors, for blocks 1 and 2 (counted or not) the whole
// CEA-861 reading (walk, typed lookups, every data block and every timing slot) and the
// DisplayID reading (walk, product and timing blocks), and the capability texts. The results are
// folded into one value so that nothing is optimised away. Shared by the fuzz target, the
// real-EDID test and the decode benchmark.
uint64_t edidExercise(EdidHandle edid);

#pragma once

#include <cstdint>

#include "hardware/PartNumber.hpp"

class Log;

// One row of the frame table: the model data of one chassis.
struct FrameDescriptor {
    PartNumber partNumber;
    const char* name;
    uint32_t audioInputMask;
    uint32_t videoInputMask;
    uint32_t audioOutputMask;
    uint32_t videoOutputMask;

    uint32_t inputCount() const;
    uint32_t outputCount() const;
};

// The part number of the table's 8x8 frame, the fallback for unknown chassis.
extern const PartNumber frame8x8PartNumber;

// Null when the table has no row with that part number.
const FrameDescriptor* findFrameDescriptor(PartNumber partNumber);

// The process-wide frame: selected once at boot from the product part number. 0 when the table
// has it; -1 when the 8x8 frame was taken instead (logged).
int selectFrameDescriptor(PartNumber partNumber);
// Null before the selection.
const FrameDescriptor* currentFrameDescriptor();
// Where the selection logs; null (the start) means the core log.
void setFrameSelectionLog(Log* log);

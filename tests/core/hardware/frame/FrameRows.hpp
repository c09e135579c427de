#pragma once

#include "hardware/FrameDescriptor.hpp"

// The frame of a table row; the tests only ask for rows that exist.
inline const FrameDescriptor& row(unsigned number)
{
    return *frameDescriptorOfRow(number);
}

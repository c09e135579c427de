#pragma once

#include <cstdint>

class BoardPortChannels;

// Finds the channels of a board port by direction and 0-based index over the frame's ports of
// that direction; null when the frame has no such port.
class BoardPortLookupInterface {
public:
    virtual ~BoardPortLookupInterface() = default;
    virtual BoardPortChannels* findPortChannels(bool isOutput, uint32_t index) = 0;
};

#pragma once

#include <cstdint>

// What an input hands to the outputs it feeds when they are switched to it. Filled from the
// input's video status by the input port; a fresh record is the "no signal" state.
class PortConfig {
public:
    uint32_t hdcpVersion = 0;
    uint32_t hdcp2StreamType = 0;
    uint32_t tmdsClockRatio = 0;
    bool scrambling = false;
    bool sourceMute = false;
};

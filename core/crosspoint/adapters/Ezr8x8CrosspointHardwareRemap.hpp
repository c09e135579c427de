#pragma once

#include <cstdint>

#include "crosspoint/adapters/CrosspointHardwareRemap.hpp"

// The 8x8 frame's wiring of its eight inputs and outputs to the ADN4612 chip ports. A commit
// also saves the VIDEO layer's state file (it writes only when the crosspoint changed).
class Ezr8x8CrosspointHardwareRemap : public CrosspointHardwareRemap {
public:
    // The chip port of any frame port beyond the table.
    static constexpr uint32_t OutsideFrame = 15;

    // The counts are the current frame's (0 before a frame is selected). inner is not owned.
    explicit Ezr8x8CrosspointHardwareRemap(CrosspointHardwareInterface* inner);

    void commit() override;
    uint32_t remapInput(uint32_t index) const override;
    uint32_t remapOutput(uint32_t index) const override;
};

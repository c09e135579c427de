#pragma once

#include <cstdint>

#include "hardware/CrosspointPortMapping.hpp"

struct FrameDescriptor;

// Where the lanes of a frame port sit on the crosspoint chips: for a 0-based input or output
// index, pair j is lane j's {chip, chip port}; every pair is unused beyond the frame.
class PortNumberTranslator {
public:
    virtual ~PortNumberTranslator() = default;
    virtual CrosspointPortMapping translateInput(uint8_t index) const = 0;
    virtual CrosspointPortMapping translateOutput(uint8_t index) const = 0;
};

// The frame table's wiring of one frame.
class EzrPortNumberTranslator : public PortNumberTranslator {
public:
    // frame is not owned and outlives the translator (a frame table row).
    explicit EzrPortNumberTranslator(const FrameDescriptor* frame) : frame_(frame) {}

    CrosspointPortMapping translateInput(uint8_t index) const override;
    CrosspointPortMapping translateOutput(uint8_t index) const override;

private:
    const FrameDescriptor* const frame_;
};

#pragma once

#include <cstdint>

#include "crosspoint/PortId.hpp"

// Mutes ports on their boards instead of in the crosspoint chips. Called with the layer's
// crosspoint mutex held; number is the port's stored number (1-based for inputs and outputs).
class PortMuteInterface {
public:
    virtual ~PortMuteInterface() = default;
    virtual void muteSource(PortDirection direction, uint16_t number, bool on) = 0;
    virtual void muteDestination(PortDirection direction, uint16_t number, bool on) = 0;
};

#pragma once

#include <cstdint>

#include "crosspoint/PortId.hpp"

// What an input hands to the outputs it feeds; defined by the I/O ports. Opaque here: the
// crosspoint engine passes it on unchanged.
class PortConfig;

// The I/O manager's side of a video switch. Called on the thread that executes a crosspoint
// update, with the layer's crosspoint mutex held, and on the I/O thread when an input
// republishes its configuration. Numbers are 1-based.
class PortConfigInterface {
public:
    virtual ~PortConfigInterface() = default;

    // The current configuration of an input; an answer is always given (a default one for a
    // port that has none). The reference stays valid for the life of the I/O manager.
    virtual const PortConfig& getPortConfig(PortDirection direction, uint16_t number) = 0;
    // Null means "no source": the output was disconnected.
    virtual void setPortConfig(PortDirection direction, uint16_t number, const PortConfig* config) = 0;
    // The output is about to be switched; it gets the switch delay to prepare.
    virtual void prepareSwitch(PortDirection direction, uint16_t number) = 0;
};

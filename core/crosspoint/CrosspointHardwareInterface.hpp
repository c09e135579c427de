#pragma once

#include <cstdint>

// The crosspoint chips of one high-speed layer. Input and output numbers are 1-based.
// connect and disconnect only record; commit makes every recorded change effective at once.
// Called with the layer's crosspoint mutex held, except setInputEnabled, which the port-status
// handling calls on the I/O thread: an implementation guards its chips itself.
class CrosspointHardwareInterface {
public:
    virtual ~CrosspointHardwareInterface() = default;

    // One byte per hardware input, non-zero while the chips see a signal; valid until the next
    // call.
    virtual const uint8_t* getInputStates() = 0;
    virtual uint32_t getInputCount() = 0;
    virtual uint32_t getOutputCount() = 0;
    virtual void connect(uint32_t input, uint32_t output) = 0;
    // input 0 disconnects whatever feeds the output.
    virtual void disconnect(uint32_t input, uint32_t output) = 0;
    virtual void commit() = 0;
    virtual void setInputEnabled(uint32_t input, bool on) = 0;
};

#pragma once

#include <cstdint>

#include "Gpio/GpioBus.hpp"

// A cached copy of a slower bus. Reads answer from the words of the last sync; writes only
// change the pending word, which sync sends in one go. Directions and optional settings go
// straight to the inner bus. Not locked: one user at a time.
class GpioBusBuffered : public GpioBus {
public:
    static constexpr uint8_t MaxPins = 32;

    // pinCount: above MaxPins taken as MaxPins. inner: not owned, outlives this bus.
    GpioBusBuffered(uint8_t pinCount, GpioBus* inner);

    ErrorCode setInput(uint8_t pin) override;
    ErrorCode setInputs(uint32_t mask) override;
    ErrorCode setOutput(uint8_t pin, bool level) override;
    ErrorCode setOutputs(uint32_t mask, uint32_t levels) override;
    ErrorCode getDirection(uint8_t pin, uint32_t& direction) override;
    ErrorCode setPinMode(uint8_t pin, uint32_t mode) override;
    ErrorCode setPinsMode(uint32_t mask, uint32_t mode) override;
    ErrorCode setPinOption(uint8_t pin, uint32_t option) override;
    ErrorCode setPinsOption(uint32_t mask, uint32_t option) override;
    ErrorCode readInput(uint8_t pin, bool& level) override;
    ErrorCode readInputs(uint32_t& levels) override;
    ErrorCode readOutput(uint8_t pin, bool& level) override;
    ErrorCode readOutputs(uint32_t& levels) override;
    ErrorCode writeOutput(uint8_t pin, bool level) override;
    ErrorCode writeOutputs(uint32_t levels) override;
    ErrorCode writeOutputsMasked(uint32_t mask, uint32_t levels) override;

    // Reads all inputs of the inner bus into the cache, then sends the pending word when it
    // differs from the one last sent. Both steps run; the first failure is returned.
    ErrorCode sync();

private:
    bool exists(uint8_t pin) const { return pin < pinCount_; }
    // A driven level set through the inner bus directly becomes the cached one too, so the
    // next sync does not undo it.
    void noteDriven(uint32_t mask, uint32_t levels);

    uint8_t pinCount_;
    GpioBus* inner_;
    uint32_t inputs_ = 0;  // as of the last sync
    uint32_t written_ = 0; // last sent to the inner bus
    uint32_t pending_ = 0; // to send at the next sync
    uint32_t existing_;    // mask of pins 0 .. pinCount_-1
};

#pragma once

#include <cstdint>

// The outside world's side of a 16-pin port expander model: what hangs on each pin (a board's
// card-present contact, a supply's state line) and what the pin carries. Both expander
// models offer it, so the chassis drives either kind the same way.
class ExpanderPinModel {
public:
    static constexpr uint8_t pinCount = 16;

    virtual ~ExpanderPinModel() = default;
    // The level the world puts on an input pin; pins are pulled up, so 1 until set.
    virtual void setExternalLevel(uint8_t pin, bool level) = 0;
    virtual bool externalLevel(uint8_t pin) const = 0;
    // The level on the pin as the chip reads it back.
    virtual bool pinLevel(uint8_t pin) const = 0;
};

#pragma once

#include <cstdint>

#include "ExpanderPinModel.hpp"
#include "RegisterChipModel.hpp"

// The 16-pin register-based port expander. Registers (pairs: pins 0-7, then 8-15):
// 0x00-0x01 input levels (read only), 0x02-0x03 output levels, 0x06-0x07 port configuration
// (bit set: input), 0x0E master intensity, 0x0F configuration, 0x10-0x17 output intensities.
// At power-up every pin is an input and every output bit is 1. An input pin reads the level
// the outside world puts on it (setExternalLevel; pulled up, so 1 by default: a card-present
// pin reads 1 for a fitted board); an output pin reads what it drives. A peek of the input
// registers shows the levels a read would answer.
class Max7314Model : public RegisterChipModel, public ExpanderPinModel {
public:
    static constexpr uint8_t RegisterCount = 0x18;

    Max7314Model();

    void setExternalLevel(uint8_t pin, bool level) override;
    void setExternalLevels(uint16_t levels);
    bool externalLevel(uint8_t pin) const override;
    // The level on the pin: driven for an output, the outside world's for an input.
    bool pinLevel(uint8_t pin) const override;
    bool isOutput(uint8_t pin) const;

    using RegisterChipModel::peek;
    bool peek(uint32_t offset, uint8_t* buffer, size_t length) override;

protected:
    uint8_t onRead(uint8_t reg) override;
    void onWrite(uint8_t reg, uint8_t value) override;

private:
    uint16_t pinsLocked() const;

    uint16_t external_ = 0xFFFF;
};

#pragma once

#include <cstdint>

#include "RegisterChipModel.hpp"

// The STMPE port expander beside the i.MX6 control unit's live LEDs, at 7-bit 0x41 on its
// second I2C bus: writing a mask to 0x11 sets output pins, to 0x10 clears them; the other
// registers (clock, pin functions and directions) only store what is written.
class StmpeModel : public RegisterChipModel {
public:
    static constexpr uint16_t Address7 = 0x41;
    static constexpr uint8_t liveLed = 0x80;
    static constexpr uint8_t secondLed = 0x10;

    StmpeModel() : RegisterChipModel(256) {}

    // The output pins' levels; all high at power-up.
    uint8_t outputs() const;

protected:
    void onWrite(uint8_t reg, uint8_t value) override;

private:
    uint8_t outputs_ = 0xFF; // guarded by mutex_
};

/*
 * Tracks the expander's output pin levels after the base class has stored each write: a value
 * written to register 0x11 sets those bits, and to 0x10 clears them.
 */
#include "StmpeModel.hpp"

uint8_t StmpeModel::outputs() const
{
    std::lock_guard hold(mutex_);
    return outputs_;
}

void StmpeModel::onWrite(uint8_t reg, uint8_t value)
{
    RegisterChipModel::onWrite(reg, value);
    if (reg == 0x11) {
        outputs_ |= value;
    } else if (reg == 0x10) {
        outputs_ &= static_cast<uint8_t>(~value);
    }
}

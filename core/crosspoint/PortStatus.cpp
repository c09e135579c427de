/*
 * Marks bits 2-3 reported and true when they are clear and the chip sees a signal.
 */
#include "crosspoint/PortStatus.hpp"

uint16_t PortStatus::getEffectiveStatus() const
{
    const uint16_t status = getStatus();
    if ((status & 0xC) != 0 || !isInputActive()) {
        return status;
    }
    return status | 0xC;
}

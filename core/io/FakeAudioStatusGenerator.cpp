/*
 * Keeps an audio-only output's status word in step with the signal presence of each audio status,
 * and writes it to the port only when it changes.
 */
#include "io/FakeAudioStatusGenerator.hpp"

#include "crosspoint/PhysicalPort.hpp"

void FakeAudioStatusGenerator::update(AudioStatusInterface& status)
{
    if (!status.hasSignalPresent()) {
        return;
    }
    // Presence sets both 0x04 and 0x08; absence clears 0x04 and keeps 0x08, so 0x8C becomes 0x88.
    const uint16_t next = status.getSignalPresent() ? static_cast<uint16_t>(status_ | 0x0C)
                                                    : static_cast<uint16_t>((status_ & ~0x04) | 0x08);
    if (next == status_) {
        return;
    }
    status_ = next;
    push();
}

void FakeAudioStatusGenerator::push()
{
    if (port_ != nullptr) {
        port_->setStatus(status_);
    }
}

#pragma once

#include <cstdint>

#include "rooms/AudioStatusInterface.hpp"

class PhysicalPort;

// The crosspoint status word of an audio-only output, which has no video status to derive it
// from: it follows signalPresent of the audio status. A port missing from the video layer
// gets no writes.
class FakeAudioStatusGenerator : public AudioStatusUpdateInterface {
public:
    static constexpr uint16_t initialStatus = 0x88;

    // Not owned; may be null.
    explicit FakeAudioStatusGenerator(PhysicalPort* port) : port_(port) {}

    // I/O thread.
    void update(AudioStatusInterface& status) override;
    // Writes the current word whether or not it changed.
    void push();
    uint16_t status() const { return status_; }

private:
    PhysicalPort* port_;
    uint16_t status_ = initialStatus;
};

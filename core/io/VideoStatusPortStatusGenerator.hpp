#pragma once

#include <cstdint>

#include "rooms/VideoStatusInterface.hpp"

class PhysicalPort;

// Folds a port's video status into the status word of its crosspoint port on the video layer:
// four two-bit fields (2 no, 3 yes) for cable connected (bits 0-1), signal present (2-3),
// HDCP active (4-5) and embedded audio present (6-7). A field the message does not carry keeps
// its bits; only a changed word is written. I/O thread.
class VideoStatusPortStatusGenerator : public VideoStatusUpdateInterface {
public:
    static constexpr uint16_t initialStatus = 0xAA;

    // Not owned; a port missing from the video layer (null) is skipped. Writes the initial word
    // at once.
    explicit VideoStatusPortStatusGenerator(PhysicalPort* port);

    void update(VideoStatusInterface& status) override;
    uint16_t status() const { return status_; }

private:
    PhysicalPort* port_;
    uint16_t status_ = initialStatus;
};

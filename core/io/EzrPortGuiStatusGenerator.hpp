#pragma once

#include <cstdint>

#include "rooms/VideoStatusInterface.hpp"

class PhysicalPort;

// The front panel's four-bit signal summary of a port, kept in the crosspoint's GUI status
// word. HDMI and DVI: bits 0-1 the signal type (2 DVI, 3 HDMI), bits 2-3 the clock class (2
// below 300 MHz, 3 for HDMI at 300 MHz or more). DisplayPort: bits 0-3 the link rate (0xA RBR,
// 0xB HBR, 0xF HBR2). The whole word is 0 while no signal is present.
class EzrPortGuiStatusGenerator : public VideoStatusUpdateInterface {
public:
    // port: not owned; null (a port the video layer lacks) gets no writes.
    EzrPortGuiStatusGenerator(PhysicalPort* port, bool isDisplayPort);

    // I/O thread.
    void update(VideoStatusInterface& status) override;

    // The word that follows from current and the status (signal present as last reported).
    static uint32_t nextWord(uint32_t current, bool signalPresent, bool isDisplayPort,
                             const VideoStatusInterface& status);

private:
    PhysicalPort* port_;
    bool signalPresent_ = false;
    bool isDisplayPort_;
};

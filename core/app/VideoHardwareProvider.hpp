#pragma once

#include <cstdint>
#include <memory>

class CrosspointHardwareInterface;

// Where the boot takes the video layer's crosspoint hardware from while the daemon has no chip
// adapter of its own. A device factory that models the chips sets the provider before the boot;
// without one the video layer runs on the model alone (switching, state file, no chips).
using VideoHardwareProvider = std::unique_ptr<CrosspointHardwareInterface> (*)(uint32_t inputs,
                                                                               uint32_t outputs);

void setVideoHardwareProvider(VideoHardwareProvider provider);
// The provider's hardware for a frame of that size; null without a provider.
std::unique_ptr<CrosspointHardwareInterface> makeVideoHardware(uint32_t inputs, uint32_t outputs);

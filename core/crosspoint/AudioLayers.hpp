#pragma once

#include "crosspoint/HighSpeedLayer.hpp"

// Forward audio runs like video (inputs feed outputs) but prepares nothing on the boards.
class ForwardAudioLayer : public HighSpeedLayer {
public:
    explicit ForwardAudioLayer(CpuRedundancyHandlerInterface* cpuRedundancyHandler);
};

// Return audio runs the other way: outputs feed inputs.
class ReturnAudioLayer : public HighSpeedLayer {
public:
    explicit ReturnAudioLayer(CpuRedundancyHandlerInterface* cpuRedundancyHandler);
};

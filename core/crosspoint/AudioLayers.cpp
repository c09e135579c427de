/*
 * Constructors of the two audio layers: each sets the base layer's capability fields. They differ
 * only in which side, inputs or outputs, serves as sources and which as destinations.
 */
#include "crosspoint/AudioLayers.hpp"

ForwardAudioLayer::ForwardAudioLayer(CpuRedundancyHandlerInterface* cpuRedundancyHandler)
    : HighSpeedLayer(LayerType_fwdAudio, cpuRedundancyHandler)
{
    muteAvailable_ = true;
    maxDstToSrc_ = kUnlimited;
    maxSrcToDst_ = 1;
    inputsAreSources_ = true;
    outputsAreDestinations_ = true;
}

ReturnAudioLayer::ReturnAudioLayer(CpuRedundancyHandlerInterface* cpuRedundancyHandler)
    : HighSpeedLayer(LayerType_retAudio, cpuRedundancyHandler)
{
    muteAvailable_ = true;
    maxDstToSrc_ = kUnlimited;
    maxSrcToDst_ = 1;
    outputsAreSources_ = true;
    inputsAreDestinations_ = true;
}

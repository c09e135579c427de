/*
 * Gives the video layer its fixed shape, one-way with mute, inputs as sources and outputs as
 * destinations, and passes status refreshes on to the HDCP manager.
 */
#include "crosspoint/VideoLayer.hpp"

#include "crosspoint/HDCPManagerInterface.hpp"

PortConfigInterface* VideoLayer::portConfigInterface = nullptr;

VideoLayer::VideoLayer(CpuRedundancyHandlerInterface* cpuRedundancyHandler, HDCPManagerInterface* hdcpManager)
    : HighSpeedLayer(LayerType_video, cpuRedundancyHandler), hdcpManager_(hdcpManager)
{
    bidirectional_ = false;
    muteAvailable_ = true;
    subports_ = 0;
    maxDstToSrc_ = kUnlimited;
    maxSrcToDst_ = 1;
    outputsAreSources_ = false;
    inputsAreSources_ = true;
    outputsAreDestinations_ = true;
    inputsAreDestinations_ = false;
    vcpPorts_ = 0;
}

void VideoLayer::notifyHdcpManager()
{
    // Without a manager a refresh notifies nobody.
    if (hdcpManager_ != nullptr) {
        hdcpManager_->onPortStatusChanged();
    }
}

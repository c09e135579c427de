/*
 * Implements the FPGA-side layers. The shared base queues switches keyed by port id, and each
 * concrete layer's constructor sets its capability fields. SerialLayer can also switch between
 * bidirectional and unidirectional use, which recomputes its maxDstToSrc_ from the port counts.
 */
#include "crosspoint/FPGALayer.hpp"

#include "Log/Log.hpp"
#include "crosspoint/CrosspointLog.hpp"
#include "crosspoint/PhysicalCrosspoint.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"
#include "crosspoint/PhysicalPort.hpp"

void FPGALayer::initPending()
{
    beginPending(kPortIdSpace);
}

void FPGALayer::queueSwitch(PhysicalPort* source, PhysicalPort* destination, bool connect)
{
    queuePendingSwitch(source->getId(), destination->getId(), connect);
}

SerialLayer::SerialLayer() : FPGALayer(LayerType_serial)
{
    bidirectional_ = true;
    muteAvailable_ = false;
    subports_ = 4;
    maxDstToSrc_ = 1;
    maxSrcToDst_ = 1;
    outputsAreSources_ = true;
    inputsAreSources_ = true;
    outputsAreDestinations_ = true;
    inputsAreDestinations_ = true;
    vcpPorts_ = 32;
}

bool SerialLayer::setDirections(bool unidirectional, bool force)
{
    // Without a crosspoint there are no connections, so the change is allowed.
    const uint32_t connections = getCrosspoint() != nullptr ? getCrosspoint()->getConnectionCount() : 0;
    if (!force && connections > 0) {
        crosspointLog(3, 0, "Failed to switch Serial layer directions (active connections :%d)",
                      static_cast<int>(connections));
        crosspointLog(3, 0, "Remove all to switch directions!");
        return false;
    }
    if (unidirectional) {
        const PhysicalCrosspointManager& manager = PhysicalCrosspointManager::instance();
        // Example: with vcpPorts_ 32, a manager with 16 inputs and 16 outputs, and both
        // destination flags set, ports is 64 and maxDstToSrc_ becomes 256.
        uint32_t ports = vcpPorts_;
        if (inputsAreDestinations_) {
            ports += manager.getInputCount();
        }
        if (outputsAreDestinations_) {
            ports += manager.getOutputCount();
        }
        bidirectional_ = false;
        maxDstToSrc_ = static_cast<uint16_t>(ports * 4);
    } else {
        bidirectional_ = true;
        // Restores the constructor's value of 1.
        maxDstToSrc_ = 1;
    }
    return true;
}

InfraLayer::InfraLayer() : FPGALayer(LayerType_ir)
{
    bidirectional_ = true;
    muteAvailable_ = true;
    subports_ = 2;
    maxDstToSrc_ = 1;
    maxSrcToDst_ = 1;
    outputsAreSources_ = true;
    inputsAreSources_ = true;
    outputsAreDestinations_ = true;
    inputsAreDestinations_ = true;
    vcpPorts_ = 32;
}

UsbKVMLayer::UsbKVMLayer() : FPGALayer(LayerType_usbKvm)
{
    bidirectional_ = true;
    muteAvailable_ = true;
    subports_ = 1;
    maxDstToSrc_ = 1;
    maxSrcToDst_ = 1;
    // Unlike the other FPGA layers, only inputs act as sources and only outputs act as
    // destinations.
    outputsAreSources_ = false;
    inputsAreSources_ = true;
    outputsAreDestinations_ = true;
    inputsAreDestinations_ = false;
    vcpPorts_ = 16;
}

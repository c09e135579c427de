/*
 * Keeps the process-wide registry of physical crosspoints, with one slot per layer type. The port
 * counts, the HDCP manager and the redundancy handler are stored first. createLayer then builds
 * the type's Layer with those collaborators and wraps it in a PhysicalCrosspoint sized by the
 * stored counts. Lookups by type or by Layer index the slot array after a bounds check, and a
 * static flag array records which layers are enabled.
 */
#include "crosspoint/PhysicalCrosspointManager.hpp"

#include <utility>

#include "crosspoint/AudioLayers.hpp"
#include "crosspoint/FPGALayer.hpp"
#include "crosspoint/HDCPManagerInterface.hpp"
#include "crosspoint/PhysicalCrosspoint.hpp"
#include "crosspoint/VideoLayer.hpp"

RecursiveMutex PhysicalCrosspointManager::crosspointLock;
// Value-initialised, so every layer counts as disabled until setLayerEnabled turns it on.
std::array<bool, kLayerTypeCount> PhysicalCrosspointManager::layerEnabled_{};

PhysicalCrosspointManager& PhysicalCrosspointManager::instance()
{
    // Never deleted: threads may look layers up until the process ends.
    static PhysicalCrosspointManager* manager = new PhysicalCrosspointManager();
    return *manager;
}

PhysicalCrosspointManager::~PhysicalCrosspointManager()
{
    // The crosspoints hold the HDCP manager by pointer: they go first.
    for (std::unique_ptr<PhysicalCrosspoint>& crosspoint : crosspoints_) {
        crosspoint.reset();
    }
}

void PhysicalCrosspointManager::setPortCounts(uint16_t inputs, uint16_t outputs)
{
    inputCount_ = inputs;
    outputCount_ = outputs;
}

void PhysicalCrosspointManager::setHdcpManager(std::unique_ptr<HDCPManagerInterface> manager)
{
    hdcpManager_ = std::move(manager);
}

void PhysicalCrosspointManager::setCpuRedundancyHandler(CpuRedundancyHandlerInterface* handler)
{
    cpuRedundancyHandler_ = handler;
}

void PhysicalCrosspointManager::createAllLayers()
{
    // Calls createLayer for every index below kLayerTypeCount; a type the switch does not build
    // leaves its slot as it was.
    for (uint32_t type = 0; type < kLayerTypeCount; ++type) {
        createLayer(static_cast<LayerType>(type));
    }
}

void PhysicalCrosspointManager::createLayer(LayerType type)
{
    std::unique_ptr<Layer> layer;
    switch (type) {
    case LayerType_video:
        // Only the video layer is given the HDCP manager, as a raw pointer, while the manager
        // keeps ownership.
        layer = std::make_unique<VideoLayer>(cpuRedundancyHandler_, hdcpManager_.get());
        break;
    case LayerType_fwdAudio:
        layer = std::make_unique<ForwardAudioLayer>(cpuRedundancyHandler_);
        break;
    case LayerType_retAudio:
        layer = std::make_unique<ReturnAudioLayer>(cpuRedundancyHandler_);
        break;
    case LayerType_serial:
        layer = std::make_unique<SerialLayer>();
        break;
    case LayerType_ir:
        layer = std::make_unique<InfraLayer>();
        break;
    case LayerType_usbKvm:
        layer = std::make_unique<UsbKVMLayer>();
        break;
    // The none type gets no crosspoint, and its slot is left untouched.
    case LayerType_none:
        return;
    }
    if (layer == nullptr) {
        return;
    }
    // Replacing an existing entry destroys the previous crosspoint together with its layer.
    crosspoints_[type] = std::make_unique<PhysicalCrosspoint>(std::move(layer), inputCount_, outputCount_);
}

void PhysicalCrosspointManager::destroyLayer(LayerType type)
{
    // Out-of-range types are ignored.
    if (type < kLayerTypeCount) {
        crosspoints_[type].reset();
    }
}

PhysicalCrosspoint* PhysicalCrosspointManager::getPhysicalCrosspoint(LayerType type) const
{
    // The bounds check lets any LayerType value be passed, with null as the answer for those
    // outside the table.
    return type < kLayerTypeCount ? crosspoints_[type].get() : nullptr;
}

PhysicalCrosspoint* PhysicalCrosspointManager::getPhysicalCrosspoint(const Layer* layer) const
{
    return layer != nullptr ? getPhysicalCrosspoint(layer->getType()) : nullptr;
}

Layer* PhysicalCrosspointManager::getLayer(LayerType type) const
{
    const PhysicalCrosspoint* crosspoint = getPhysicalCrosspoint(type);
    return crosspoint != nullptr ? crosspoint->getLayer() : nullptr;
}

bool PhysicalCrosspointManager::isLayerEnabled(LayerType type)
{
    return type < kLayerTypeCount && layerEnabled_[type];
}

void PhysicalCrosspointManager::setLayerEnabled(LayerType type, bool on)
{
    if (type < kLayerTypeCount) {
        layerEnabled_[type] = on;
    }
}

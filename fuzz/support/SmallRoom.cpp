/*
 * Builds the room in a fixed order: database and model, the global model, management with two
 * layers, the physical layers, the room's node tree and its preset. Any failure aborts. The
 * destructor undoes each process-wide setting so the next input starts over.
 */
#include "support/SmallRoom.hpp"

#include <cstdlib>

#include "crosspoint/HighSpeedLayer.hpp"
#include "crosspoint/PhysicalCrosspoint.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"

SmallRoom::SmallRoom()
{
    // A room that cannot be built is a broken fixture, not a finding.
    if (database_.open(":memory:", false, nullptr, false) != 0 || model_.init(database_) != 0) {
        std::abort();
    }
    PropertyDatabaseModel::setGlobal(&model_);
    management_ = std::make_unique<CrosspointManagement>(&database_, nullptr);
    management_->init(8, 8, nullptr, std::make_unique<NoHdcpManager>(), &log_);
    management_->enableLayer(LayerType_video);
    management_->enableLayer(LayerType_fwdAudio);
    management_->initLayers(false);
    PhysicalCrosspointManager& manager = PhysicalCrosspointManager::instance();
    for (LayerType type : {LayerType_video, LayerType_fwdAudio}) {
        // Layers that are not a HighSpeedLayer are left untouched, because the cast yields null
        // for them.
        if (auto* switching = dynamic_cast<HighSpeedLayer*>(manager.getLayer(type))) {
            switching->setSleepFunction([](uint32_t) {});
        }
    }
    if (!management_->createRoomNodeStructure(&tree_)) {
        std::abort();
    }
    // The cast yields null if the room is not a RoomNameNode, and the check below aborts on that
    // as well as on a missing layer.
    node_ = dynamic_cast<RoomNameNode*>(management_->getRoomNode("MEDIA"));
    if (node_ == nullptr || node_->getLogicalCrosspoint(LayerType_video) == nullptr ||
        node_->getLogicalCrosspoint(LayerType_fwdAudio) == nullptr) {
        std::abort();
    }
    PresetNode* presets = node_->getPresetNode();
    if (presets == nullptr || presets->createPreset("Morning", {"VIDEO"}) != 0) {
        std::abort();
    }
}

SmallRoom::~SmallRoom()
{
    // Management is released first, while the physical layers it was built over still exist.
    management_.reset();
    PhysicalCrosspointManager& manager = PhysicalCrosspointManager::instance();
    // Every layer type is destroyed and disabled, not only the two enabled ones, so no layer
    // carries over to the next input.
    for (uint32_t type = 0; type < kLayerTypeCount; ++type) {
        manager.destroyLayer(static_cast<LayerType>(type));
        PhysicalCrosspointManager::setLayerEnabled(static_cast<LayerType>(type), false);
    }
    manager.setPortCounts(0, 0);
    manager.setLogger(nullptr);
    manager.setHdcpManager(nullptr);
    PropertyDatabaseModel::setGlobal(nullptr);
    // The flag is set back to true, so a value changed while an input ran does not reach the next
    // one.
    PhysicalCrosspoint::notifyImmediately = true;
}

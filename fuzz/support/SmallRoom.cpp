#include "support/SmallRoom.hpp"

#include <cstdlib>

#include "crosspoint/HighSpeedLayer.hpp"
#include "crosspoint/PhysicalCrosspoint.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"

SmallRoom::SmallRoom()
{
    PhysicalCrosspointManager& manager = PhysicalCrosspointManager::instance();
    manager.setLogger(&log_);
    manager.setPortCounts(8, 8);
    video_ = makeLayer(LayerType_video);
    audio_ = makeLayer(LayerType_fwdAudio);
    node_ = std::make_shared<RoomNameNode>("MEDIA");
    node_->setLogicalCrosspoint(0, video_.get());
    node_->setLogicalCrosspoint(1, audio_.get());
    node_->addPreset(std::make_shared<PresetNameNode>("Morning"));
    management_ = std::make_unique<SingleRoom>(node_.get());
    CrosspointManagementInterface::install(management_.get());
}

SmallRoom::~SmallRoom()
{
    CrosspointManagementInterface::install(nullptr);
    node_.reset();
    audio_.reset();
    video_.reset();
    PhysicalCrosspointManager& manager = PhysicalCrosspointManager::instance();
    for (uint32_t type = 0; type < kLayerTypeCount; ++type) {
        manager.destroyLayer(static_cast<LayerType>(type));
    }
    manager.setPortCounts(0, 0);
    manager.setLogger(nullptr);
    PhysicalCrosspoint::notifyImmediately = true;
}

std::unique_ptr<LogicalCrosspoint> SmallRoom::makeLayer(LayerType type)
{
    PhysicalCrosspointManager& manager = PhysicalCrosspointManager::instance();
    manager.createLayer(type);
    Layer* layer = manager.getLayer(type);
    if (auto* switching = dynamic_cast<HighSpeedLayer*>(layer)) {
        switching->setSleepFunction([](uint32_t) {});
    }
    auto room = std::make_unique<LogicalCrosspoint>("MEDIA", layer);
    room->setPropertyUpdateInterface(&xp_);
    // A room that cannot take its own port lists is a broken fixture, not a finding.
    if (room->loadAssignList(PortDirection::Input, String(inputs)) != 0 ||
        room->loadAssignList(PortDirection::Output, String(outputs)) != 0) {
        std::abort();
    }
    return room;
}

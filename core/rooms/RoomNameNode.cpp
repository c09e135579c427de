#include "rooms/RoomNameNode.hpp"

#include "crosspoint/LogicalCrosspoint.hpp"
#include "nodes/ChangeNotificationInterface.hpp"
#include "rooms/PresetNameNode.hpp"

RoomNameNode::RoomNameNode(const char* name) : Qx3Node(name), presets_(std::make_shared<Qx3Node>("PRESET"))
{
    addChild(presets_);
    for (uint8_t layer = 0; layer < RoomConfig::layerCount; ++layer) {
        config_.setLayerEnabled(layer, true, false);
    }
}

LogicalCrosspoint* RoomNameNode::getLogicalCrosspoint(uint8_t layer) const
{
    return layer < RoomConfig::layerCount ? layers_[layer] : nullptr;
}

void RoomNameNode::setLogicalCrosspoint(uint8_t layer, LogicalCrosspoint* crosspoint)
{
    if (layer < RoomConfig::layerCount) {
        layers_[layer] = crosspoint;
    }
}

uint16_t RoomNameNode::getMaxPortCount(int kind, int layerMask) const
{
    uint16_t most = 0;
    for (uint8_t layer = 0; layer < RoomConfig::layerCount; ++layer) {
        if ((layerMask & (1 << layer)) == 0 || !config_.isLayerEnabled(layer) || layers_[layer] == nullptr) {
            continue;
        }
        const uint16_t count =
            kind == 1 ? layers_[layer]->getSourcePortCount() : layers_[layer]->getDestinationPortCount();
        if (count > most) {
            most = count;
        }
    }
    return most;
}

Qx3ErrorCode RoomNameNode::findPreset(const char* name, PresetNameNode*& preset)
{
    preset = nullptr;
    if (name == nullptr) {
        return 4;
    }
    std::shared_ptr<Qx3Node> found = presets_->getChild(name);
    auto* named = dynamic_cast<PresetNameNode*>(found.get());
    if (named == nullptr) {
        return 4;
    }
    preset = named;
    return 0;
}

void RoomNameNode::addPreset(const std::shared_ptr<PresetNameNode>& preset)
{
    presets_->addChild(preset);
}

void RoomNameNode::rebuildLayers()
{
    // The generator the node tree reports to; none in a tree without protocols.
    NotificationGeneratorInterface* generator = Qx3Node::getNotificationGenerator();
    if (generator == nullptr) {
        return;
    }
    generator->disableNotifications();
    // The per-layer parts belong to the room subsystem proper; nothing to rebuild here yet.
    generator->enableNotifications();
}

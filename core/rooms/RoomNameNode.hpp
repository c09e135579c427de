#pragma once

#include <cstdint>
#include <memory>

#include "nodes/Qx3ErrorCode.hpp"
#include "nodes/Qx3Node.hpp"
#include "rooms/RoomConfig.hpp"

class LogicalCrosspoint;
class PresetNameNode;

// The node of one room: its configuration, the logical crosspoint of each layer it has and its
// PRESET node.
class RoomNameNode : public Qx3Node {
public:
    explicit RoomNameNode(const char* name);

    // Null when the room has no such layer; layer 0-5.
    LogicalCrosspoint* getLogicalCrosspoint(uint8_t layer) const;
    // Not owned; null removes the layer.
    void setLogicalCrosspoint(uint8_t layer, LogicalCrosspoint* crosspoint);

    RoomConfig& getRoomConfig() { return config_; }

    // The largest source (kind 1) or destination (other kinds) count among the crosspoints of
    // the layers both in the mask (bit n = layer n) and enabled; 0 when none.
    uint16_t getMaxPortCount(int kind, int layerMask) const;

    // 0 and the preset, or 4 when the room has no preset of that name.
    Qx3ErrorCode findPreset(const char* name, PresetNameNode*& preset);
    void addPreset(const std::shared_ptr<PresetNameNode>& preset);

    // Rebuilds the per-layer parts without notifying anyone of the changes it makes.
    virtual void rebuildLayers();

private:
    RoomConfig config_;
    LogicalCrosspoint* layers_[RoomConfig::layerCount] = {};
    std::shared_ptr<Qx3Node> presets_;
};

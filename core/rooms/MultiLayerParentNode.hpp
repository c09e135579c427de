#pragma once

#include <cstdint>
#include <memory>

#include "nodes/Qx3Node.hpp"
#include "rooms/RoomConfig.hpp"
#include "rooms/RoomNameNode.hpp"

// A room subtree with one child of type T per active layer of the room (XP, SETTINGS, ...).
// T's constructor takes the layer's LogicalCrosspoint* and the RoomConfig*.
template <typename T> class MultiLayerParentNode : public Qx3Node {
public:
    // The room is not owned.
    MultiLayerParentNode(const char* name, RoomConfig* room) : Qx3Node(name), room_(room) {}

    ~MultiLayerParentNode() override
    {
        for (std::shared_ptr<T>& layer : layerNodes_) {
            if (layer) {
                removeChild(layer);
            }
        }
    }

    // Called once the node hangs under its room node: a layer node per active layer, then the
    // subtree's own hook. Always 1.
    int build()
    {
        roomNode_ = dynamic_cast<RoomNameNode*>(getParent());
        for (uint8_t layer = 0; layer < RoomConfig::layerCount; ++layer) {
            if (room_ != nullptr && room_->isLayerActive(layer)) {
                createLayerNode(layer);
            }
        }
        buildLayerNodes();
        return 1;
    }

    void createLayerNode(uint8_t layer)
    {
        if (layer >= RoomConfig::layerCount || layerNodes_[layer] || roomNode_ == nullptr ||
            roomNode_->getLogicalCrosspoint(layer) == nullptr) {
            return;
        }
        layerNodes_[layer] = std::make_shared<T>(roomNode_->getLogicalCrosspoint(layer), room_);
        addChild(layerNodes_[layer]);
    }

    T* getLayerNode(uint8_t layer) const
    {
        return layer < RoomConfig::layerCount ? layerNodes_[layer].get() : nullptr;
    }
    RoomConfig* getRoomConfig() const { return room_; }
    RoomNameNode* getRoomNode() const { return roomNode_; }

protected:
    virtual void buildLayerNodes() = 0;

private:
    std::shared_ptr<T> layerNodes_[RoomConfig::layerCount];
    RoomNameNode* roomNode_ = nullptr;
    RoomConfig* room_;
};

#pragma once

#include <cstdint>
#include <memory>

#include "String/String.hpp"
#include "rooms/RoomPaths.hpp"

class EdidManagement;
class RoomNameNode;
class RoomPortsBuilderInterface;

// The configuration record of one room: its name and database paths, which signal layers it
// has and how long its assign lists are. This device has one room, the router room, and never
// turns room management on.
class RoomConfig {
public:
    static constexpr uint8_t layerCount = 6;
    static constexpr uint8_t directionCount = 3;

    enum RoomType : uint32_t { Free = 0, Link = 1 };

    RoomConfig() = default;
    virtual ~RoomConfig() = default;
    RoomConfig(const RoomConfig&) = delete;
    RoomConfig& operator=(const RoomConfig&) = delete;

    // A null name gives "ROUTER".
    void initRouterRoom(const char* name);
    void setName(const char* name);
    String getName() const { return name_; }
    // Null until the name is set.
    RoomPaths* getRoomPaths() const { return paths_.get(); }

    bool isRouterRoom() const { return routerRoom_; }
    bool isLayerEditingAllowed() const { return layerEditingAllowed_; }
    void setRoomNameNode(RoomNameNode* node) { roomNameNode_ = node; }
    RoomNameNode* getRoomNameNode() const { return roomNameNode_; }
    uint32_t getRoomType() const { return roomType_; }
    void setRoomType(uint32_t type) { roomType_ = type; }

    // False for layers above 5.
    bool isLayerEnabled(uint8_t layer) const { return layer < layerCount && layerEnabled_[layer] != 0; }
    // Whether the system has the layer at all; the same for every room.
    static bool isLayerAvailable(uint8_t layer);
    bool isLayerActive(uint8_t layer) const { return isLayerEnabled(layer) && isLayerAvailable(layer); }
    // With persist, writes the layer row; a failed write restores the old state (false).
    bool setLayerEnabled(uint8_t layer, bool on, bool persist);
    // The stored layer set; on an empty one the router room takes and stores every available
    // layer.
    void loadLayers();

    void setAssignListSize(uint8_t layer, uint8_t direction, uint8_t count);
    uint8_t getAssignListSize(uint8_t layer, uint8_t direction) const;

    static bool isRoomManagementEnabled() { return false; }
    // Process-wide, not owned; set by the boot before any room exists.
    static void setRoomPortsBuilder(RoomPortsBuilderInterface* builder);
    static RoomPortsBuilderInterface* getRoomPortsBuilder();
    static void setEdidManagement(EdidManagement* management);
    static EdidManagement* getEdidManagement();

private:
    String name_;
    uint32_t roomType_ = Free;
    RoomNameNode* roomNameNode_ = nullptr;
    bool routerRoom_ = false;
    bool layerEditingAllowed_ = true;
    uint8_t layerEnabled_[layerCount] = {};
    uint8_t assignListSize_[layerCount][directionCount] = {};
    std::unique_ptr<RoomPaths> paths_;
};

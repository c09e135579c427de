#pragma once

#include <cstdint>
#include <memory>

#include "crosspoint/PortId.hpp"
#include "nodes/PropertyBool.hpp"
#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/PropertyInteger.hpp"
#include "nodes/PropertyList.hpp"
#include "nodes/PropertyText.hpp"
#include "rooms/MultiLayerParentNode.hpp"

class LogicalCrosspoint;
class SerialLayer;

// One layer of a room's SETTINGS node (/MEDIA/SETTINGS/VIDEO): the layer's fixed capabilities,
// the room's assign lists (which physical ports the room's logical ports stand for) and, on the
// serial layer, its Directions.
class SettingsLayerNode : public Qx3Node {
public:
    // One assign list of the room ("I1;I2;I3;"); loading it gives the room layer its ports.
    class AssignmentProperty : public PropertyList {
    public:
        AssignmentProperty(PortDirection direction, LogicalCrosspoint* crosspoint, RoomConfig* room,
                           SettingsLayerNode* owner);
        // Hands the list to the logical crosspoint; a refused list restores the earlier text.
        Qx3ErrorCode setFromString(const char* text, uint32_t length) override;
        // In the router room, empty until the first load.
        Qx3ErrorCode toString(char* buffer, uint32_t size) override;
        void clearFirstLoad() { firstLoad_ = 0; }

    private:
        Qx3ErrorCode apply(const char* text, uint32_t length);

        PortDirection direction_;
        LogicalCrosspoint* crosspoint_;
        RoomConfig* room_;
        uint8_t firstLoad_ = 1;
        [[maybe_unused]] SettingsLayerNode* owner_;
    };

    // "0" bidirectional, "1" unidirectional; "0F"/"1F" remove every connection first.
    class PropertyDirections : public PropertyText {
    public:
        explicit PropertyDirections(LogicalCrosspoint* crosspoint);
        Qx3ErrorCode setFromString(const char* text, uint32_t length) override;
        SerialLayer* getSerialLayer() const { return serial_; }
        void clearForce() { force_ = 0; }

    private:
        [[maybe_unused]] LogicalCrosspoint* crosspoint_;
        SerialLayer* serial_;
        // The stored value is applied without the connection check once, at start.
        uint8_t force_ = 1;
    };

    using AssignList = PropertyDatabaseContainer<AssignmentProperty>;

    SettingsLayerNode(LogicalCrosspoint* crosspoint, RoomConfig* room);
    ~SettingsLayerNode() override;

    void addLayerProperties();
    // Creates the three lists and loads the input and output lists from the layer's physical
    // ports; stored lists are never read back.
    void loadAssignLists();
    // Serial layer of the router room only.
    void loadDirections();

    AssignList* getAssignList(PortDirection direction) const;
    LogicalCrosspoint* getLogicalCrosspoint() const { return crosspoint_; }
    RoomConfig* getRoomConfig() const { return room_; }

private:
    LogicalCrosspoint* crosspoint_;
    RoomConfig* room_;
    std::shared_ptr<PropertyText> maxSrcToDst_;
    std::shared_ptr<PropertyText> maxDstToSrc_;
    std::shared_ptr<PropertyInteger> subports_;
    std::shared_ptr<PropertyInteger> vcpPorts_;
    std::shared_ptr<PropertyList> layout_;
    std::shared_ptr<PropertyBool> muteAvailable_;
    std::shared_ptr<PropertyDatabaseContainer<PropertyDirections>> directions_;
    std::shared_ptr<AssignList> inputList_;
    std::shared_ptr<AssignList> outputList_;
    std::shared_ptr<AssignList> vcpList_;
};

// A room's SETTINGS node: one SettingsLayerNode per active layer.
class SettingsNode : public MultiLayerParentNode<SettingsLayerNode> {
public:
    explicit SettingsNode(RoomConfig* room) : MultiLayerParentNode<SettingsLayerNode>("SETTINGS", room) {}

    // The assign lists of every layer, in the children's name order.
    void reloadAssignLists();
    // The settings beside the assign lists (the serial layer's Directions).
    void loadSettings();

protected:
    void buildLayerNodes() override;

private:
    template <typename Function> void forEachLayer(Function function);
};

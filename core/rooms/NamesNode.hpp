#pragma once

#include <cstdint>
#include <memory>

#include "crosspoint/PortId.hpp"
#include "nodes/PropertyFormattedText.hpp"
#include "rooms/MultiLayerParentNode.hpp"

class LogicalCrosspoint;
class PhysicalPort;

// One layer of a room's NAMES node (/MEDIA/NAMES/VIDEO): a name property per port of the room
// ("I3" = "1;Input 3", a type tag, ";" and the display name). A name belongs to the physical
// port and layer and is kept in the table `ionames`.
class NamesLayerNode : public Qx3Node {
public:
    // Ports per direction that get a name.
    static constexpr uint32_t kMaxPorts = 48;

    class PropertyPortName : public PropertyFormattedText {
    public:
        PropertyPortName(const char* name, PhysicalPort* port);

        // Empty, or a tag 0-8, ";" and a display name; at most 63 characters in all.
        bool validate(const char* text, uint32_t length) override;
        // Stores an accepted text in `ionames` and renames the port; an empty text gives the
        // port its default name back.
        Qx3ErrorCode setFromString(const char* text, uint32_t length) override;
        // Applies the stored text; 0, or -1 when none is stored or it is refused (the port
        // takes its tag and display name all the same).
        int load();
        PhysicalPort* getPort() const { return port_; }

    private:
        void renamePort(const char* text);
        uint8_t layer() const;

        PhysicalPort* port_;
    };

    NamesLayerNode(LogicalCrosspoint* crosspoint, RoomConfig* room);
    ~NamesLayerNode() override;

    // Drops and remakes the names of one direction for the room's current assign list.
    void rebuild(PortDirection direction);
    void clear(PortDirection direction);
    // The tag of the name at the 0-based index, keeping its display name; stored like a SET.
    void setDefaultTag(PortDirection direction, uint32_t index, const char* tag);
    PropertyPortName* getNameProperty(PortDirection direction, uint32_t index) const;

private:
    LogicalCrosspoint* crosspoint_;
    RoomConfig* room_;
    // By PortDirection value; entry i names logical port i + 1.
    std::shared_ptr<PropertyPortName> names_[RoomConfig::directionCount][kMaxPorts];
};

// A room's NAMES node: one NamesLayerNode per active layer.
class NamesNode : public MultiLayerParentNode<NamesLayerNode> {
public:
    explicit NamesNode(RoomConfig* room) : MultiLayerParentNode<NamesLayerNode>("NAMES", room) {}

protected:
    void buildLayerNodes() override;
};

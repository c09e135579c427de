#pragma once

#include <cstdint>
#include <memory>

#include "crosspoint/PortId.hpp"
#include "nodes/Method.hpp"
#include "rooms/MultiLayerParentNode.hpp"

class LogicalCrosspoint;
class LogicalPort;
class RoomPortsBuilderInterface;

// A room port's node (/MEDIA/PORTS/VIDEO/I3): what the room-ports builder puts there (links to
// the I/O port's nodes, its type and version) and nothing of its own.
class LogicalPortNode : public Qx3Node {
public:
    LogicalPortNode(const char* name, LogicalPort* port, RoomConfig* room);
    // Tells the builder that made it.
    ~LogicalPortNode() override;

    // Lets the builder fill the node; the builder is kept for the destructor.
    virtual void init(RoomPortsBuilderInterface* builder);

    LogicalPort* getLogicalPort() const { return port_; }
    PortDirection getDirection() const { return direction_; }
    uint16_t getNumber() const { return number_; }
    // 0 when the logical port is not assigned.
    uint16_t getPhysicalNumber() const { return physicalNumber_; }
    RoomConfig* getRoomConfig() const { return room_; }

private:
    LogicalPort* port_;
    PortDirection direction_;
    uint16_t number_;
    uint16_t physicalNumber_;
    RoomConfig* room_;
    RoomPortsBuilderInterface* builder_ = nullptr;
};

// One layer of a room's PORTS node: a port node per port of the room, rebuilt with each assign
// list, and factoryDefaults for the layer's ports.
class PortsLayerNode : public Qx3Node {
public:
    static constexpr uint32_t kMaxPorts = 48;

    class FactoryDefaultsMethod : public Method {
    public:
        explicit FactoryDefaultsMethod(PortsLayerNode& node);
        uint32_t getParameterCount() override { return 0; }
        const char* getDescription() override;
        // Resets the outputs, then the inputs; the first failure is answered at once.
        Qx3ErrorCode execute(ArgumentList& arguments, char* result, uint32_t resultSize) override;

    private:
        PortsLayerNode& node_;
    };

    PortsLayerNode(LogicalCrosspoint* crosspoint, RoomConfig* room);
    ~PortsLayerNode() override;

    void addMethods();
    void rebuild(PortDirection direction);
    void clearPorts();
    LogicalPortNode* getPortNode(PortDirection direction, uint32_t index) const;
    LogicalCrosspoint* getLogicalCrosspoint() const { return crosspoint_; }

private:
    void clear(PortDirection direction);

    LogicalCrosspoint* crosspoint_;
    RoomConfig* room_;
    FactoryDefaultsMethod factoryDefaults_{*this};
    // By PortDirection value; entry n - 1 is logical port n.
    std::shared_ptr<LogicalPortNode> ports_[RoomConfig::directionCount][kMaxPorts];
};

// A room's PORTS node: one PortsLayerNode per active layer and factoryDefaults for all of them.
class PortsNode : public MultiLayerParentNode<PortsLayerNode> {
public:
    class FactoryDefaultsMethod : public Method {
    public:
        explicit FactoryDefaultsMethod(PortsNode& node);
        uint32_t getParameterCount() override { return 0; }
        const char* getDescription() override;
        // Each layer's factoryDefaults in layer order; "Ok", or the first failure with its layer.
        Qx3ErrorCode execute(ArgumentList& arguments, char* result, uint32_t resultSize) override;

    private:
        PortsNode& node_;
    };

    explicit PortsNode(RoomConfig* room);
    ~PortsNode() override;

protected:
    void buildLayerNodes() override;

private:
    FactoryDefaultsMethod factoryDefaults_{*this};
};

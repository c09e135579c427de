#pragma once

#include <memory>

class LogicalPort;
class LogicalPortNode;
class PhysicalPort;
class RoomConfig;

// What the product puts under a room's port nodes (/MEDIA/PORTS/VIDEO/I3). The port tree asks
// for each node in this order: createLogicalPortNode, buildPorts, signalTypes, finishPort (not
// for VCPs); resetPortToDefaults only from the factoryDefaults methods; onPortNodeDestroyed from
// the node's destructor. One process-wide builder (RoomConfig::setRoomPortsBuilder), used by one
// thread at a time.
class RoomPortsBuilderInterface {
public:
    virtual ~RoomPortsBuilderInterface() = default;

    // A new node that the caller owns.
    virtual std::shared_ptr<LogicalPortNode> createLogicalPortNode(const char* name, LogicalPort* port,
                                                                   RoomConfig* room);
    // The results of the next three are not looked at.
    virtual int buildPorts(LogicalPortNode& node) = 0;
    virtual int signalTypes(LogicalPortNode& node) = 0;
    virtual int finishPort(LogicalPortNode& node) = 0;
    // 0 or 2 success; any other value is a failure the factoryDefaults methods answer.
    virtual int resetPortToDefaults(PhysicalPort& port) = 0;
    virtual void onPortNodeDestroyed(LogicalPortNode& node);
};

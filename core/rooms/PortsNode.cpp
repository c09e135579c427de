/*
 * Builds and maintains the port nodes under a room's PORTS node. PortsNode gets one PortsLayerNode
 * per layer from MultiLayerParentNode. Each layer node keeps a table of LogicalPortNode children,
 * indexed by direction and port number, and rebuild refills it from the layer's logical
 * crosspoint. The room-ports builder that RoomConfig supplies creates each port node, fills it in
 * init and hears of its destruction. The factoryDefaults methods are registered only by
 * buildLayerNodes; PortsNode's version runs each layer's version, which asks the builder to reset
 * every assigned port's physical port.
 */
#include "rooms/PortsNode.hpp"

#include <cstdio>

#include "crosspoint/CrosspointLog.hpp"
#include "crosspoint/Layer.hpp"
#include "crosspoint/LogicalCrosspoint.hpp"
#include "crosspoint/LogicalPort.hpp"
#include "crosspoint/PhysicalPort.hpp"
#include "rooms/RoomPortsBuilderInterface.hpp"

// The default creation gives a plain LogicalPortNode; rebuild also accepts a null result from a
// builder and then skips the port.
std::shared_ptr<LogicalPortNode>
RoomPortsBuilderInterface::createLogicalPortNode(const char* name, LogicalPort* port, RoomConfig* room)
{
    return std::make_shared<LogicalPortNode>(name, port, room);
}

// Default hook does nothing; it is reached only for nodes whose init received a non-null builder.
void RoomPortsBuilderInterface::onPortNodeDestroyed(LogicalPortNode&)
{
}

// Direction, number and physical number are copied once here and do not follow later changes of
// the port; a null port gives Output, 0 and 0.
LogicalPortNode::LogicalPortNode(const char* name, LogicalPort* port, RoomConfig* room)
    : Qx3Node(name), port_(port), direction_(port != nullptr ? port->getDirection() : PortDirection::Output),
      number_(port != nullptr ? port->getNumber() : 0),
      physicalNumber_(
          port != nullptr && port->getPhysicalPort() != nullptr ? port->getPhysicalPort()->getNumber() : 0),
      room_(room)
{
}

LogicalPortNode::~LogicalPortNode()
{
    // builder_ stays null unless init got a builder, so a node built without one notifies nobody.
    if (builder_ != nullptr) {
        builder_->onPortNodeDestroyed(*this);
    }
}

// The builder fills the node in three steps in this order; finishPort is skipped only for Vcp
// ports. A null builder leaves the node empty.
void LogicalPortNode::init(RoomPortsBuilderInterface* builder)
{
    builder_ = builder;
    if (builder == nullptr) {
        return;
    }
    builder->buildPorts(*this);
    builder->signalTypes(*this);
    if (direction_ != PortDirection::Vcp) {
        builder->finishPort(*this);
    }
}

PortsLayerNode::FactoryDefaultsMethod::FactoryDefaultsMethod(PortsLayerNode& node)
    : Method("factoryDefaults"), node_(node)
{
}

const char* PortsLayerNode::FactoryDefaultsMethod::getDescription()
{
    return "[] Set all ports on the layer to the default settings.";
}

// With no builder or no crosspoint this answers success without touching any port. Unassigned
// ports are passed over. A reset result of 0 or 2 lets the loop go on, and any other value ends it
// and is returned as the error code. For example, a 2 on output 3 still lets output 4 and all
// inputs be reset. The result buffer is left untouched.
Qx3ErrorCode PortsLayerNode::FactoryDefaultsMethod::execute(ArgumentList&, char*, uint32_t)
{
    RoomPortsBuilderInterface* builder = RoomConfig::getRoomPortsBuilder();
    LogicalCrosspoint* crosspoint = node_.getLogicalCrosspoint();
    if (builder == nullptr || crosspoint == nullptr) {
        return Qx3Error::success;
    }
    for (PortDirection direction : {PortDirection::Output, PortDirection::Input}) {
        const uint16_t count = crosspoint->getPortCount(direction);
        for (uint16_t number = 1; number <= count; ++number) {
            const LogicalPort* port = crosspoint->getPort(direction, number);
            if (port == nullptr || port->getPhysicalPort() == nullptr) {
                continue;
            }
            const int reset = builder->resetPortToDefaults(*port->getPhysicalPort());
            if (reset != 0 && reset != 2) {
                return static_cast<Qx3ErrorCode>(reset);
            }
        }
    }
    return Qx3Error::success;
}

// The node takes the layer's name, or an empty name when the crosspoint or its layer is null.
PortsLayerNode::PortsLayerNode(LogicalCrosspoint* crosspoint, RoomConfig* room)
    : Qx3Node(crosspoint != nullptr && crosspoint->getLayer() != nullptr ? crosspoint->getLayer()->getName()
                                                                         : ""),
      crosspoint_(crosspoint), room_(room)
{
}

// The port nodes are detached before the method is removed, so no child outlives the layer in the
// tree.
PortsLayerNode::~PortsLayerNode()
{
    clearPorts();
    removeMethod(&factoryDefaults_);
}

void PortsLayerNode::addMethods()
{
    addMethod(&factoryDefaults_);
}

// Directions outside the table are ignored. Each node is removed from the tree and the table's
// reference dropped, which ends the node unless others still share it.
void PortsLayerNode::clear(PortDirection direction)
{
    const auto index = static_cast<uint32_t>(direction);
    if (index >= RoomConfig::directionCount) {
        return;
    }
    for (std::shared_ptr<LogicalPortNode>& entry : ports_[index]) {
        if (!entry) {
            break;
        }
        removeChild(entry);
        entry.reset();
    }
}

void PortsLayerNode::clearPorts()
{
    for (uint8_t direction = 0; direction < RoomConfig::directionCount; ++direction) {
        clear(static_cast<PortDirection>(direction));
    }
}

// The direction's old nodes go first. Only ports 1 to min(count, kMaxPorts) get a node, so with 60
// inputs ports 49 to 60 have none. A name is the direction letter followed by the number, for
// example the letter then 12 for port 12, which fits the 16-byte buffer. The node is put in the
// table and the tree before init runs. Without a builder the node is created plain, and
// init(nullptr) leaves it empty.
void PortsLayerNode::rebuild(PortDirection direction)
{
    const auto index = static_cast<uint32_t>(direction);
    if (index >= RoomConfig::directionCount || crosspoint_ == nullptr) {
        return;
    }
    clear(direction);
    RoomPortsBuilderInterface* builder = RoomConfig::getRoomPortsBuilder();
    const uint16_t count = crosspoint_->getPortCount(direction);
    for (uint16_t number = 1; number <= count && number <= kMaxPorts; ++number) {
        LogicalPort* port = crosspoint_->getPort(direction, number);
        // Only an assigned port has a physical port for the node and the builder to read.
        if (port == nullptr || port->getPhysicalPort() == nullptr) {
            continue;
        }
        char name[16];
        std::snprintf(name, sizeof name, "%c%u", portDirectionLetter(direction),
                      static_cast<unsigned>(number));
        std::shared_ptr<LogicalPortNode> node = builder != nullptr
                                                    ? builder->createLogicalPortNode(name, port, room_)
                                                    : std::make_shared<LogicalPortNode>(name, port, room_);
        if (!node) {
            continue;
        }
        ports_[index][number - 1] = node;
        addChild(node);
        node->init(builder);
    }
}

// index is zero-based, so port n is index n - 1. Out-of-range indexes and skipped ports give
// nullptr.
LogicalPortNode* PortsLayerNode::getPortNode(PortDirection direction, uint32_t index) const
{
    const auto table = static_cast<uint32_t>(direction);
    return table < RoomConfig::directionCount && index < kMaxPorts ? ports_[table][index].get() : nullptr;
}

PortsNode::FactoryDefaultsMethod::FactoryDefaultsMethod(PortsNode& node)
    : Method("factoryDefaults"), node_(node)
{
}

const char* PortsNode::FactoryDefaultsMethod::getDescription()
{
    return "[] Set all ports on all layers to the default settings.";
}

// Layers run in index order, and missing layer nodes are skipped. The first failing layer ends the
// call with its code and a message naming it, so later layers are not reset. The layer method
// writes nothing into result, so this text is the only answer.
Qx3ErrorCode PortsNode::FactoryDefaultsMethod::execute(ArgumentList&, char* result, uint32_t resultSize)
{
    for (uint8_t layer = 0; layer < RoomConfig::layerCount; ++layer) {
        PortsLayerNode* child = node_.getLayerNode(layer);
        if (child == nullptr) {
            continue;
        }
        const Qx3ErrorCode code = child->callMethod("factoryDefaults", "", result, resultSize);
        if (code != Qx3Error::success) {
            if (result != nullptr && resultSize > 0) {
                std::snprintf(result, resultSize, "FactoryDefaults failed for %s", child->getName());
            }
            return code;
        }
    }
    if (result != nullptr && resultSize > 0) {
        std::snprintf(result, resultSize, "Ok");
    }
    return Qx3Error::success;
}

PortsNode::PortsNode(RoomConfig* room) : MultiLayerParentNode<PortsLayerNode>("PORTS", room)
{
}

PortsNode::~PortsNode()
{
    removeMethod(&factoryDefaults_);
}

// The layer constructors register no method, so without this call neither this node nor its layers
// expose factoryDefaults; the destructors remove them again.
void PortsNode::buildLayerNodes()
{
    addMethod(&factoryDefaults_);
    for (uint8_t layer = 0; layer < RoomConfig::layerCount; ++layer) {
        if (PortsLayerNode* node = getLayerNode(layer)) {
            node->addMethods();
        }
    }
}

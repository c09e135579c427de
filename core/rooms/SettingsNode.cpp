/*
 * Builds and loads the per-layer settings of a room. Each SettingsLayerNode publishes the layer's
 * fixed capabilities as read-only properties and holds three assign lists whose text is handed to
 * the logical crosspoint. On the router room's serial layer it also holds the Directions property,
 * which switches the serial layer's direction mode. SettingsNode drives its layer nodes in three
 * separate passes (addLayerProperties, loadAssignLists and loadDirections), each visiting layers
 * sorted by name. An assign list change flows from setFromString to apply. apply loads the list
 * into the crosspoint, records its size in the room and rebuilds the room's names and ports nodes
 * with notifications held off, then clears presets when a later change alters the port counts.
 */
#include "rooms/SettingsNode.hpp"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "Lock/ScopedLock.hpp"
#include "crosspoint/CrosspointLog.hpp"
#include "crosspoint/FPGALayer.hpp"
#include "crosspoint/Layer.hpp"
#include "crosspoint/LogicalCrosspoint.hpp"
#include "crosspoint/PhysicalCrosspoint.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"
#include "nodes/ChangeNotificationInterface.hpp"
#include "rooms/NamesNode.hpp"
#include "rooms/PortsNode.hpp"
#include "rooms/RoomNameNode.hpp"

namespace {

// Gives the property name of a list by direction; any direction other than Input or Output, Vcp
// included, gets the VCP name.
const char* listName(PortDirection direction)
{
    switch (direction) {
    case PortDirection::Input:
        return "InputAssignList";
    case PortDirection::Output:
        return "OutputAssignList";
    default:
        return "VcpAssignList";
    }
}

// Used as the direction slot in the room's assign list size table, so that table is indexed in the
// enumeration's order.
uint32_t directionIndex(PortDirection direction)
{
    return static_cast<uint32_t>(direction);
}

// Switches change notifications on or off through the generator shared by Qx3Node; without a
// generator it does nothing.
void setNotifications(bool on)
{
    NotificationGeneratorInterface* generator = Qx3Node::getNotificationGenerator();
    if (generator == nullptr) {
        return;
    }
    if (on) {
        generator->enableNotifications();
    } else {
        generator->disableNotifications();
    }
}

// Unlimited is shown as "oo" and any other limit as its decimal number, so kUnlimited itself never
// appears; a limit of 4 gives "4".
void formatLimit(PropertyText& property, uint16_t limit)
{
    char text[16];
    if (limit == Layer::kUnlimited) {
        std::snprintf(text, sizeof text, "oo");
    } else {
        std::snprintf(text, sizeof text, "%d", limit);
    }
    property.setValue(text);
}

} // namespace

// Starts with one item per crosspoint port in this direction, or none without a crosspoint; it is
// resizable because a loaded list can change the crosspoint's port counts.
SettingsLayerNode::AssignmentProperty::AssignmentProperty(PortDirection direction,
                                                          LogicalCrosspoint* crosspoint, RoomConfig* room,
                                                          SettingsLayerNode* owner)
    : PropertyList(listName(direction), crosspoint != nullptr ? crosspoint->getPortCount(direction) : 0, 6),
      direction_(direction), crosspoint_(crosspoint), room_(room), owner_(owner)
{
    setResizable(true);
}

// In the router room only the first read before any load answers empty, because it clears the
// flag; a null or zero-size buffer still fails there. Every other read gives the list's own text.
Qx3ErrorCode SettingsLayerNode::AssignmentProperty::toString(char* buffer, uint32_t size)
{
    if (room_ != nullptr && room_->isRouterRoom() && firstLoad_ != 0) {
        firstLoad_ = 0;
        if (buffer == nullptr || size == 0) {
            return Qx3Error::invalidValue;
        }
        buffer[0] = '\0';
        return Qx3Error::success;
    }
    return PropertyList::toString(buffer, size);
}

Qx3ErrorCode SettingsLayerNode::AssignmentProperty::setFromString(const char* text, uint32_t length)
{
    // The first load counts as a change whatever the list held, and the text its save stores
    // must be the list itself, so the flag goes before the list is touched.
    const bool first = firstLoad_ != 0;
    firstLoad_ = 0;
    // The first load passes no restore text to apply, so it can neither roll back to an earlier
    // list nor clear presets.
    if (first) {
        const Qx3ErrorCode applied = PropertyList::setFromString(text, length);
        return applied != Qx3Error::success ? applied : apply(nullptr, 0);
    }
    // Keeps the current text so that a parse failure here, or a crosspoint refusal in apply, can
    // put it back; if the text can't be rendered, "" is restored instead.
    char saved[Property::textBufferSize] = {};
    if (PropertyList::toString(saved, sizeof saved) != Qx3Error::success) {
        saved[0] = '\0';
    }
    const Qx3ErrorCode applied = PropertyList::setFromString(text, length);
    if (applied != Qx3Error::success) {
        // Restores the earlier items; the result of this restore is ignored and the parse error is
        // returned.
        PropertyList::setFromString(saved, static_cast<uint32_t>(std::strlen(saved)));
        return applied;
    }
    // A saved "I1;I2;" is passed as size 7, which apply turns back into length 6 when it restores.
    return apply(saved, static_cast<uint32_t>(std::strlen(saved)) + 1);
}

// Hands the new text to the crosspoint; restored is the earlier text (null on the first load,
// which has nothing to restore; its length counts the terminator so that "" is restorable).
Qx3ErrorCode SettingsLayerNode::AssignmentProperty::apply(const char* restored, uint32_t restoredSize)
{
    if (crosspoint_ == nullptr) {
        return Qx3Error::internalError;
    }
    // Port counts before the load, compared afterwards to decide whether the room's presets are
    // cleared.
    const uint16_t sources = crosspoint_->getSourcePortCount();
    const uint16_t destinations = crosspoint_->getDestinationPortCount();
    char current[Property::textBufferSize] = {};
    PropertyList::toString(current, sizeof current);
    // The crosspoint gets the list as parsed and rendered again, not the raw client text.
    const Qx3ErrorCode loaded = crosspoint_->loadAssignList(direction_, String(current));
    if (loaded != Qx3Error::success) {
        // Only a later change puts its earlier text back; after a refused first load the list
        // keeps the refused items.
        if (restored != nullptr) {
            PropertyList::setFromString(restored, restoredSize - 1);
        }
        setNotifications(true);
        return loaded;
    }
    // From here on the room's dependent nodes are rebuilt one after another, with notifications
    // off until all are done.
    setNotifications(false);
    const Layer* layer = crosspoint_->getLayer();
    if (room_ != nullptr && layer != nullptr) {
        // Records the item count per layer type and direction; the destructor sets these back to
        // 0.
        room_->setAssignListSize(static_cast<uint8_t>(layer->getType()),
                                 static_cast<uint8_t>(directionIndex(direction_)),
                                 static_cast<uint8_t>(getItemCount()));
    }
    RoomNameNode* roomNode = room_ != nullptr ? room_->getRoomNameNode() : nullptr;
    // The names and ports layer nodes of this layer type are rebuilt for this direction only, each
    // skipped if missing.
    if (roomNode != nullptr && layer != nullptr) {
        const auto type = static_cast<uint8_t>(layer->getType());
        if (NamesNode* names = roomNode->getNamesNode();
            names != nullptr && names->getLayerNode(type) != nullptr) {
            names->getLayerNode(type)->rebuild(direction_);
        }
        if (PortsNode* ports = roomNode->getPortsNode();
            ports != nullptr && ports->getLayerNode(type) != nullptr) {
            ports->getLayerNode(type)->rebuild(direction_);
        }
    }
    if (roomNode != nullptr) {
        roomNode->updateSize();
    }
    // Only a later change can clear presets: with 8 sources before and 6 after, the room's presets
    // go, while a change that keeps both counts keeps them. A failed clear is only logged, and the
    // change still succeeds.
    if (restored != nullptr && roomNode != nullptr &&
        (sources != crosspoint_->getSourcePortCount() ||
         destinations != crosspoint_->getDestinationPortCount())) {
        const Qx3ErrorCode cleared = roomNode->clearPresets();
        if (cleared != Qx3Error::success) {
            crosspointLog(3, cleared, "Failed to clear presets");
        }
    }
    setNotifications(true);
    return Qx3Error::success;
}

SettingsLayerNode::PropertyDirections::PropertyDirections(LogicalCrosspoint* crosspoint)
    : PropertyText("Directions", nullptr, 64), crosspoint_(crosspoint), serial_(nullptr)
{
    // serial_ stays null unless the layer is serial, which makes setFromString fail with
    // internalError on every other layer.
    Layer* layer = crosspoint != nullptr ? crosspoint->getLayer() : nullptr;
    if (layer != nullptr && layer->getType() == LayerType_serial) {
        serial_ = dynamic_cast<SerialLayer*>(layer);
    }
}

Qx3ErrorCode SettingsLayerNode::PropertyDirections::setFromString(const char* text, uint32_t length)
{
    if (serial_ == nullptr) {
        return Qx3Error::internalError;
    }
    // Counts up to the first terminator within length; null text counts as empty and is refused
    // below.
    const size_t size = text != nullptr ? strnlen(text, length) : 0;
    // The forced removal and the switch are done under one hold of the shared crosspoint lock.
    ScopedLock guard(PhysicalCrosspointManager::crosspointLock);
    // The forced form empties the layer before its first character is looked at.
    if (size == 2 && text[1] == 'F') {
        PhysicalCrosspoint* physical = serial_->getCrosspoint();
        if (physical != nullptr) {
            physical->removeAllConnections();
        }
    }
    const char choice = size > 0 ? text[0] : '\0';
    // Only the first character picks the mode; any other lead, empty text included, is refused and
    // also drops a pending start-up force.
    if (choice != '0' && choice != '1') {
        force_ = 0;
        return Qx3Error::invalidValue;
    }
    // The pending force lets the switch skip the layer's connection check once; force_ is cleared
    // whatever the result, so later client changes are checked.
    const bool switched = serial_->setDirections(choice == '1', force_ != 0);
    force_ = 0;
    if (!switched) {
        // A refused switch leaves both the stored text and MaxDstToSrc unchanged.
        return Qx3Error::accessDenied;
    }
    // After a switch, the sibling MaxDstToSrc property is rewritten from the serial layer's
    // current limit as a plain decimal number, not in the "oo" form used by formatLimit.
    Qx3Node* owner = getOwner();
    Property* maxDstToSrc = owner != nullptr ? owner->findProperty("MaxDstToSrc") : nullptr;
    auto* limit = dynamic_cast<PropertyText*>(maxDstToSrc);
    if (limit == nullptr) {
        return Qx3Error::internalError;
    }
    char number[16];
    std::snprintf(number, sizeof number, "%d", serial_->getMaxDstToSrc());
    limit->setValue(number);
    // The whole text: a stored "1F" empties the layer again at every start.
    const std::string whole(text, size);
    return setValue(whole.c_str());
}

// Named after the layer, or empty without one. The properties are only created here; they join the
// node later, in addLayerProperties, loadAssignLists and loadDirections.
SettingsLayerNode::SettingsLayerNode(LogicalCrosspoint* crosspoint, RoomConfig* room)
    : Qx3Node(crosspoint != nullptr && crosspoint->getLayer() != nullptr ? crosspoint->getLayer()->getName()
                                                                         : ""),
      crosspoint_(crosspoint), room_(room),
      maxSrcToDst_(std::make_shared<PropertyText>("MaxSrcToDst", nullptr, 64)),
      maxDstToSrc_(std::make_shared<PropertyText>("MaxDstToSrc", nullptr, 64)),
      subports_(std::make_shared<PropertyInteger>("Subports", 0)),
      vcpPorts_(std::make_shared<PropertyInteger>("VcpPorts", 0)),
      layout_(std::make_shared<PropertyList>("Layout", 4, 1)),
      muteAvailable_(std::make_shared<PropertyBool>("MuteAvailable")),
      directions_(std::make_shared<PropertyDatabaseContainer<PropertyDirections>>(crosspoint))
{
}

SettingsLayerNode::~SettingsLayerNode()
{
    // The lists exist only after loadAssignLists, so each one is removed only if it was created.
    for (const auto& list : {inputList_, outputList_, vcpList_}) {
        if (list) {
            removeProperty(list);
        }
    }
    const Layer* layer = crosspoint_ != nullptr ? crosspoint_->getLayer() : nullptr;
    if (room_ != nullptr && layer != nullptr) {
        // Zeroes the recorded size of every direction for this layer type.
        for (uint8_t direction = 0; direction < RoomConfig::directionCount; ++direction) {
            room_->setAssignListSize(static_cast<uint8_t>(layer->getType()), direction, 0);
        }
    }
    removeProperty(maxSrcToDst_);
    removeProperty(maxDstToSrc_);
    removeProperty(subports_);
    removeProperty(vcpPorts_);
    removeProperty(layout_);
    removeProperty(muteAvailable_);
    removeProperty(directions_);
}

// Fills the capability properties from the layer, all read-only to clients; without a layer they
// are still added with their initial values. Layout gives one flag per role: inputs as sources and
// outputs as destinations give "1;0;0;1;".
void SettingsLayerNode::addLayerProperties()
{
    maxSrcToDst_->setDescription(
        "[<max_source_number> | \"oo\"] The maximum number of sources that can be connected "
        "to one destination at same time in this layer.");
    maxDstToSrc_->setDescription(
        "[<max_dest_number> | \"oo\"] The maximum number of destinations that can be "
        "connected to one source at same time in this layer.");
    subports_->setDescription("[<subport_number>] The number of available subports per port.");
    vcpPorts_->setDescription("[<vcp_number>] The number of available VCP ports.");
    layout_->setDescription("[4*{<0 | 1> \";\"}] Inputs to the sources;Outputs to the sources;Inputs to the "
                            "destinations;Outputs to the destinations;");
    muteAvailable_->setDescription("[0 | 1] Indicates if the mute function is available on the layer");
    for (Property* property :
         {static_cast<Property*>(maxSrcToDst_.get()), static_cast<Property*>(maxDstToSrc_.get()),
          static_cast<Property*>(subports_.get()), static_cast<Property*>(vcpPorts_.get()),
          static_cast<Property*>(layout_.get()), static_cast<Property*>(muteAvailable_.get())}) {
        property->setReadOnly(true);
    }
    const Layer* layer = crosspoint_ != nullptr ? crosspoint_->getLayer() : nullptr;
    if (layer != nullptr) {
        formatLimit(*maxSrcToDst_, layer->getMaxSrcToDst());
        formatLimit(*maxDstToSrc_, layer->getMaxDstToSrc());
        subports_->setValue(layer->getSubportCount());
        vcpPorts_->setValue(layer->getVcpPortCount());
        char flags[16];
        std::snprintf(flags, sizeof flags, "%d;%d;%d;%d;", layer->inputsAreSources() ? 1 : 0,
                      layer->outputsAreSources() ? 1 : 0, layer->inputsAreDestinations() ? 1 : 0,
                      layer->outputsAreDestinations() ? 1 : 0);
        layout_->setFromString(flags, static_cast<uint32_t>(std::strlen(flags)));
        muteAvailable_->setValue(layer->isMuteAvailable());
    }
    addProperty(maxSrcToDst_);
    addProperty(maxDstToSrc_);
    addProperty(subports_);
    addProperty(vcpPorts_);
    addProperty(layout_);
    addProperty(muteAvailable_);
}

// Each call makes three new lists. The input and output lists are filled with every physical port
// in order, so 3 inputs give "I1;I2;I3;". Because each new list still has its first-load flag set,
// these loads take the first-load path and clear no presets. The VCP list gets no text, but its
// flag is cleared with the others, so a later load of it counts as a normal change.
void SettingsLayerNode::loadAssignLists()
{
    crosspointLog(1, 0, "Loading %s/%s", room_ != nullptr ? room_->getName().c_str() : "", getName());
    inputList_ = std::make_shared<AssignList>(PortDirection::Input, crosspoint_, room_, this);
    outputList_ = std::make_shared<AssignList>(PortDirection::Output, crosspoint_, room_, this);
    vcpList_ = std::make_shared<AssignList>(PortDirection::Vcp, crosspoint_, room_, this);
    for (const auto& list : {inputList_, outputList_, vcpList_}) {
        // Read-only to clients; the node itself fills them below.
        list->setReadOnly(true);
        addProperty(list);
    }
    std::string inputs;
    std::string outputs;
    const PhysicalCrosspoint* physical = crosspoint_ != nullptr && crosspoint_->getLayer() != nullptr
                                             ? crosspoint_->getLayer()->getCrosspoint()
                                             : nullptr;
    if (physical != nullptr) {
        char item[16];
        // Ports are numbered from 1 up to and including the physical count.
        for (uint16_t port = 1; port <= physical->getInputCount(); ++port) {
            std::snprintf(item, sizeof item, "I%u;", static_cast<unsigned>(port));
            inputs += item;
        }
        for (uint16_t port = 1; port <= physical->getOutputCount(); ++port) {
            std::snprintf(item, sizeof item, "O%u;", static_cast<unsigned>(port));
            outputs += item;
        }
    }
    inputList_->setFromString(inputs.c_str(), static_cast<uint32_t>(inputs.size()));
    outputList_->setFromString(outputs.c_str(), static_cast<uint32_t>(outputs.size()));
    for (const auto& list : {inputList_, outputList_, vcpList_}) {
        list->clearFirstLoad();
    }
}

void SettingsLayerNode::loadDirections()
{
    const Layer* layer = crosspoint_ != nullptr ? crosspoint_->getLayer() : nullptr;
    // Only the serial layer of the router room gets a Directions property; elsewhere nothing is
    // added.
    if (room_ == nullptr || !room_->isRouterRoom() || layer == nullptr ||
        layer->getType() != LayerType_serial) {
        return;
    }
    directions_->setDescription(
        "[0 | 1] Zero if bidirectional, 1 if unidirectional layer. (NO connections can be "
        "present on the layer during changing this value!)\nUse '0F' or '1F' to force the "
        "change (remove all connections on the layer).");
    addProperty(directions_);
    if (directions_->load() != Qx3Error::success) {
        crosspointLog(3, 0, "Failed to load back Directions from db (%s)(%s)!", room_->getName().c_str(),
                      getName());
        // The text is set straight through PropertyText rather than setFromString, so it only
        // mirrors the layer's current mode and nothing is switched.
        directions_->PropertyText::setValue(layer->isUnidirectional() ? "1" : "0");
    }
    // Only the stored value skips the connection check; without one, the first client change
    // would otherwise switch a layer that has connections.
    directions_->clearForce();
}

// Returns null before loadAssignLists; Vcp and any other unlisted direction give the VCP list.
SettingsLayerNode::AssignList* SettingsLayerNode::getAssignList(PortDirection direction) const
{
    switch (direction) {
    case PortDirection::Input:
        return inputList_.get();
    case PortDirection::Output:
        return outputList_.get();
    default:
        return vcpList_.get();
    }
}

// Layers without a node are skipped. If two nodes share a name, only the first found runs, because
// emplace keeps the existing key.
template <typename Function> void SettingsNode::forEachLayer(Function function)
{
    // In the children's name order.
    std::map<std::string, SettingsLayerNode*> layers;
    for (uint8_t layer = 0; layer < RoomConfig::layerCount; ++layer) {
        if (SettingsLayerNode* node = getLayerNode(layer)) {
            layers.emplace(node->getName(), node);
        }
    }
    for (auto& [name, node] : layers) {
        function(*node);
    }
}

// Fills and adds only the capability properties; the assign lists and Directions come from the two
// passes below.
void SettingsNode::buildLayerNodes()
{
    forEachLayer([](SettingsLayerNode& node) { node.addLayerProperties(); });
}

// Replaces each layer's three lists with fresh ones loaded from its physical ports.
void SettingsNode::reloadAssignLists()
{
    forEachLayer([](SettingsLayerNode& node) { node.loadAssignLists(); });
}

// Adds Directions only where loadDirections allows it, which is on the router room's serial layer.
void SettingsNode::loadSettings()
{
    forEachLayer([](SettingsLayerNode& node) { node.loadDirections(); });
}

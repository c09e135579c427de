/*
 * Builds a room's XP node. It rebuilds each layer node's methods and lists, adds four multi-layer
 * methods that always refuse, and creates a hidden DEBUGSETTINGS child holding the switch delay.
 * buildLayerNodes must run before loadSettings, since it creates the child that loadSettings
 * loads. Until the child exists, getSwitchWaitTimeMs answers kDefaultSwitchDelayMs. The delay
 * reaches the crosspoint engine through an atomic copy refreshed on every notify, not through the
 * property itself.
 */
#include "rooms/XPNode.hpp"

#include "crosspoint/CrosspointLog.hpp"

// The limits are 0 to 9999 ms.
XPNode::DebugSettingsNode::SwitchDelayProperty::SwitchDelayProperty()
    : PropertyDatabaseContainer<PropertyLimitedInteger>("XpSwitchDelayMs", 0, 9999)
{
}

// A relaxed store is enough because the copy is a single int, read on its own. Updating it before
// the base notify means anything notified already reads the new delay. Until the first notify,
// current reads 0.
void XPNode::DebugSettingsNode::SwitchDelayProperty::notify()
{
    // Called with the new value in place and the property's lock held.
    current_.store(value(), std::memory_order_relaxed);
    PropertyDatabaseContainer<PropertyLimitedInteger>::notify();
}

XPNode::DebugSettingsNode::DebugSettingsNode()
    : Qx3Node("DEBUGSETTINGS"), switchDelay_(std::make_shared<SwitchDelayProperty>())
{
}

XPNode::DebugSettingsNode::~DebugSettingsNode()
{
    removeProperty(switchDelay_);
}

// The property is added to the node before loading. A missing row ends with 210 ms via setValue;
// any other load result keeps what load left.
void XPNode::DebugSettingsNode::load()
{
    addProperty(switchDelay_);
    switchDelay_->setDescription(
        "Amount of time in milliseconds to wait between sending the XP switch preparation "
        "message to the IO cards and applying the crosspoint state.");
    // Only a missing row gets the default; a stored value the limits refuse leaves the
    // property's minimum.
    if (switchDelay_->load() == Qx3Error::notExists) {
        switchDelay_->setValue(kDefaultSwitchDelayMs);
    }
}

XPNode::MultiLayerMethod::MultiLayerMethod(const char* name, XPNode& node, const char* verb, const char* help)
    : Method(name), node_(node), verb_(verb), help_(help)
{
}

// The arguments are never read. A room that is missing or not of type Link gets accessDenied and a
// log line naming the verb; a Link room gets notImplemented.
Qx3ErrorCode XPNode::MultiLayerMethod::execute(ArgumentList&, char*, uint32_t)
{
    RoomConfig* room = node_.getRoomConfig();
    if (room == nullptr || room->getRoomType() != RoomConfig::Link) {
        crosspointLog(3, 0, "MultiLayer %s is denied: room is not \"Link\" type!", verb_);
        return Qx3Error::accessDenied;
    }
    // Switching several layers at once needs rooms of type LINK, which this device never builds.
    return Qx3Error::notImplemented;
}

XPNode::MultiLayerConnectMethod::MultiLayerConnectMethod(XPNode& node)
    : MultiLayerMethod(
          "MultiLayer_Connect", node, "connect",
          "[<layer_name>; 1*[ 1*[[\"-\"] {\"I\" | \"O\" | \"V\"} <logical_port_number> \",\"] {\":\" | "
          "\"x\"} 1*[[\"-\"]{\"I\" | \"O\" | \"V\"} <logical_port_number> \",\"] ] ] Add or remove "
          "multiple connections on the specified layers.")
{
}
XPNode::MultiLayerSwitchMethod::MultiLayerSwitchMethod(XPNode& node)
    : MultiLayerMethod(
          "MultiLayer_Switch", node, "switch",
          "[<layer_name>; 1*[1*[{\"O\" | \"I\" | \"V\"} <logical_port_number> \",\"] \":\" {\"O\" | "
          "\"I\" | \"V\"}<logical_port_number> \";\"] ] Switch an input (1st parameter) to an output "
          "(2nd parameter) on the specified layers.")
{
}
XPNode::MultiLayerSwitchAllMethod::MultiLayerSwitchAllMethod(XPNode& node)
    : MultiLayerMethod(
          "MultiLayer_SwitchAll", node, "switchAll",
          "[<layer_name>; 1*[*[{\"O\" | \"I\" | \"V\"} <port_number> \",\"] \";\" ] ] Switch one "
          "inputs to all outputs on the specified layers.")
{
}
XPNode::MultiLayerSwitchMultiMethod::MultiLayerSwitchMultiMethod(XPNode& node)
    : MultiLayerMethod(
          "MultiLayer_SwitchMulti", node, "switchMulti",
          "[<layer_name>; 1*[*[{\"O\" | \"I\" | \"V\"} <port_number> \",\"] \";\" ] ] Make switches "
          "according to the list on the specified layers.")
{
}

// The constructor adds no methods or children; buildLayerNodes does.
XPNode::XPNode(RoomConfig* room) : MultiLayerParentNode<XPLayerNode>("XP", room)
{
}

XPNode::~XPNode()
{
    // The four method members are destroyed before the base, so they are taken out of it first.
    removeMethod(&connect_);
    removeMethod(&switch_);
    removeMethod(&switchAll_);
    removeMethod(&switchMulti_);
    // The child is removed only if buildLayerNodes created it.
    if (debugSettings_) {
        removeChild(debugSettings_);
    }
}

void XPNode::buildLayerNodes()
{
    addMethod(&connect_);
    addMethod(&switch_);
    addMethod(&switchAll_);
    addMethod(&switchMulti_);
    // Layer indexes without a node are skipped.
    for (uint8_t layer = 0; layer < RoomConfig::layerCount; ++layer) {
        if (XPLayerNode* node = getLayerNode(layer)) {
            node->rebuildStatusProperties();
        }
    }
    debugSettings_ = std::make_shared<DebugSettingsNode>();
    // Hidden before it is added, so that its addition is announced to nobody.
    debugSettings_->setHidden(true);
    addChild(debugSettings_);
}

void XPNode::loadSettings()
{
    if (debugSettings_) {
        debugSettings_->load();
    }
}

int XPNode::getSwitchWaitTimeMs()
{
    // Returns 210 until buildLayerNodes has created DEBUGSETTINGS.
    return debugSettings_ ? debugSettings_->getSwitchDelayMs() : kDefaultSwitchDelayMs;
}

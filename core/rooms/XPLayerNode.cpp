/*
 * Turns protocol calls on one room layer into commands on its LogicalCrosspoint, and mirrors the
 * crosspoint's status texts into read-only property lists. Each of the twelve method members is an
 * XPCommandMethod that holds a Command and an on flag. It forwards its single argument text
 * through run to the matching crosspoint call. The constructor registers the node as the
 * crosspoint's update interface, so the crosspoint may call in before rebuildStatusProperties has
 * created the lists or added the methods. Until then, each update and count callback sees an empty
 * list pointer and does nothing. Each status update builds a fresh text and hands it whole to its
 * list.
 */
#include "rooms/XPLayerNode.hpp"

#include "crosspoint/Layer.hpp"
#include "crosspoint/LogicalCrosspoint.hpp"
#include "nodes/Property.hpp"

// Read only in rebuildStatusProperties, so changing it afterwards neither adds nor drops a node's
// GUI lists that are already built.
bool XPLayerNode::guiStatusEnabled = false;

namespace {

// Growth step of the scratch texts: a status text of 160 ports runs to a few hundred bytes.
constexpr uint16_t kScratchStep = 256;

// Falls back to the empty name when there is no crosspoint or the crosspoint has no layer, so
// building a node never reads through a null layer.
const char* layerName(LogicalCrosspoint* crosspoint)
{
    Layer* layer = crosspoint != nullptr ? crosspoint->getLayer() : nullptr;
    return layer != nullptr ? layer->getName() : "";
}

} // namespace

XPLayerNode::XPCommandMethod::XPCommandMethod(const char* name, XPLayerNode& node, Command command, bool on,
                                              const char* help)
    : Method(name), node_(node), command_(command), on_(on), help_(help)
{
}

// Only the first argument is used; a missing one is run as empty text, and the crosspoint decides
// how to answer it. "OK" is written, bounded by resultSize, only on success and only into a real
// buffer. On failure the result is left untouched and the code alone reports the error.
Qx3ErrorCode XPLayerNode::XPCommandMethod::execute(ArgumentList& arguments, char* result, uint32_t resultSize)
{
    const char* argument = arguments.at(0);
    const Qx3ErrorCode code = node_.run(command_, on_, String(argument != nullptr ? argument : ""));
    if (code == Qx3Error::success && result != nullptr && resultSize > 0) {
        copyBounded(result, resultSize, "OK");
    }
    return code;
}

// The help texts are the protocol's: switch shows its pair with a comma although the command
// reads "I3:O2".
XPLayerNode::XPConnectMethod::XPConnectMethod(XPLayerNode& node)
    : XPCommandMethod(
          "connect", node, Command::Connect, true,
          "[I<input_port_number>:O<output_port_number>] Connects an input port to an output port.")
{
}
XPLayerNode::XPSwitchMethod::XPSwitchMethod(XPLayerNode& node)
    : XPCommandMethod(
          "switch", node, Command::Switch, true,
          "[I<0 | input_port_number>,O<output_port_number>] Switches an input port to an output port.")
{
}
XPLayerNode::XPSwitchAllMethod::XPSwitchAllMethod(XPLayerNode& node)
    : XPCommandMethod("switchAll", node, Command::SwitchAll, true,
                      "[I<0 | input_port_number>] Switches all output ports to the specified input port.")
{
}
XPLayerNode::XPSwitchMultiMethod::XPSwitchMultiMethod(XPLayerNode& node)
    : XPCommandMethod(
          "switchMulti", node, Command::SwitchMulti, true,
          "[ 1*[*[{\"O\" | \"I\" | \"V\"} <port_number> \",\"] \";\" ] ] Make switches according to "
          "the list.")
{
}
XPLayerNode::XPMuteSrcMethod::XPMuteSrcMethod(XPLayerNode& node)
    : XPCommandMethod("muteSource", node, Command::MuteSource, true,
                      "[ *[{\"O\" | \"I\" | \"V\"} <port_number> \";\"] ] Mutes one or more source ports "
                      "(separated by semicolon)")
{
}
// Shares Command::MuteSource with the mute method; only on being false differs, and run hands it
// to muteSource.
XPLayerNode::XPUnmuteSrcMethod::XPUnmuteSrcMethod(XPLayerNode& node)
    : XPCommandMethod("unmuteSource", node, Command::MuteSource, false,
                      "[ *[{\"O\" | \"I\" | \"V\"} <port_number> \";\"] ] Unmutes one or more source ports "
                      "(separated by semicolon)")
{
}
XPLayerNode::XPMuteDstMethod::XPMuteDstMethod(XPLayerNode& node)
    : XPCommandMethod(
          "muteDestination", node, Command::MuteDestination, true,
          "[ *[{\"O\" | \"I\" | \"V\"} <port_number> \";\"] ] Mutes one or more destination ports "
          "(separated by semicolon)")
{
}
XPLayerNode::XPUnmuteDstMethod::XPUnmuteDstMethod(XPLayerNode& node)
    : XPCommandMethod(
          "unmuteDestination", node, Command::MuteDestination, false,
          "[ *[{\"O\" | \"I\" | \"V\"} <port_number> \";\"] ] Unmutes one or more destination ports "
          "(separated by semicolon)")
{
}
XPLayerNode::XPLockSrcMethod::XPLockSrcMethod(XPLayerNode& node)
    : XPCommandMethod("lockSource", node, Command::LockSource, true,
                      "[ *[{\"O\" | \"I\" | \"V\"} <port_number> \";\"] ] Locks one or more source ports "
                      "(separated by semicolon)")
{
}
// Shares Command::LockSource with the lock method; on being false makes run ask lockSource to
// unlock.
XPLayerNode::XPUnlockSrcMethod::XPUnlockSrcMethod(XPLayerNode& node)
    : XPCommandMethod("unlockSource", node, Command::LockSource, false,
                      "[ *[{\"O\" | \"I\" | \"V\"} <port_number> \";\"] ] Unlocks one or more source ports "
                      "(separated by semicolon)")
{
}
XPLayerNode::XPLockDstMethod::XPLockDstMethod(XPLayerNode& node)
    : XPCommandMethod(
          "lockDestination", node, Command::LockDestination, true,
          "[ *[{\"O\" | \"I\" | \"V\"} <port_number> \";\"] ] Locks one or more destination ports "
          "(separated by semicolon)")
{
}
XPLayerNode::XPUnlockDstMethod::XPUnlockDstMethod(XPLayerNode& node)
    : XPCommandMethod(
          "unlockDestination", node, Command::LockDestination, false,
          "[ *[{\"O\" | \"I\" | \"V\"} <port_number> \";\"] ] Unlocks one or more destination ports "
          "(separated by semicolon)")
{
}

// The room argument is ignored, and the name comes from layerName. Registering here means update
// callbacks can arrive before any list exists; setText and setPortCount are written to tolerate
// that.
XPLayerNode::XPLayerNode(LogicalCrosspoint* crosspoint, RoomConfig* room)
    : Qx3Node(layerName(crosspoint)), crosspoint_(crosspoint)
{
    (void)room;
    if (crosspoint_ != nullptr) {
        crosspoint_->setPropertyUpdateInterface(this);
    }
}

XPLayerNode::~XPLayerNode()
{
    // Unregisters only while this node is still the registered interface, so a newer registration
    // on the same crosspoint survives this node's destruction.
    if (crosspoint_ != nullptr && crosspoint_->getPropertyUpdateInterface() == this) {
        crosspoint_->setPropertyUpdateInterface(nullptr);
    }
    // The list names all twelve method members, whether or not rebuildStatusProperties added them.
    // The members are destroyed before the Qx3Node base, so they are taken out of it here first.
    for (Method* method :
         {static_cast<Method*>(&connect_), static_cast<Method*>(&switch_), static_cast<Method*>(&switchAll_),
          static_cast<Method*>(&switchMulti_), static_cast<Method*>(&muteSource_),
          static_cast<Method*>(&unmuteSource_), static_cast<Method*>(&muteDestination_),
          static_cast<Method*>(&unmuteDestination_), static_cast<Method*>(&lockSource_),
          static_cast<Method*>(&unlockSource_), static_cast<Method*>(&lockDestination_),
          static_cast<Method*>(&unlockDestination_)}) {
        removeMethod(method);
    }
}

// A negative count becomes 0, so a list is never sized from a negative value. For example, -1
// gives an empty list. Being read-only, the list changes only through setText.
std::shared_ptr<PropertyList> XPLayerNode::makeList(const char* name, int count, uint8_t length)
{
    auto list = std::make_shared<PropertyList>(name, static_cast<uint32_t>(count > 0 ? count : 0), length);
    list->setReadOnly(true);
    return list;
}

// Item counts are read from the crosspoint once, here; later size changes arrive through
// setPortCount and setConnectionCount. Without a crosspoint, every list has zero items and the
// mute methods are skipped. The GUI lists are built with item length 8, the others with 4.
void XPLayerNode::rebuildStatusProperties()
{
    addMethod(&connect_);
    addMethod(&switch_);
    addMethod(&switchAll_);
    addMethod(&switchMulti_);
    Layer* layer = crosspoint_ != nullptr ? crosspoint_->getLayer() : nullptr;
    if (layer != nullptr && layer->isMuteAvailable()) {
        addMethod(&muteSource_);
        addMethod(&unmuteSource_);
        addMethod(&muteDestination_);
        addMethod(&unmuteDestination_);
    }
    addMethod(&lockSource_);
    addMethod(&unlockSource_);
    addMethod(&lockDestination_);
    addMethod(&unlockDestination_);

    const int sources = crosspoint_ != nullptr ? crosspoint_->getSourceListSize() : 0;
    const int destinations = crosspoint_ != nullptr ? crosspoint_->getDestinationListSize() : 0;
    const int connections = crosspoint_ != nullptr ? crosspoint_->getDestinationConnectionListSize() : 0;
    sourcePortStatus_ = makeList("SourcePortStatus", sources, 4);
    destinationPortStatus_ = makeList("DestinationPortStatus", destinations, 4);
    destinationConnectionStatus_ = makeList("DestinationConnectionStatus", connections, 4);
    addProperty(sourcePortStatus_);
    addProperty(destinationPortStatus_);
    addProperty(destinationConnectionStatus_);
    if (guiStatusEnabled) {
        sourcePortGuiStatus_ = makeList("SourcePortGuiStatus", sources, 8);
        destinationPortGuiStatus_ = makeList("DestinationPortGuiStatus", destinations, 8);
        addProperty(sourcePortGuiStatus_);
        addProperty(destinationPortGuiStatus_);
    }
}

// Returns internalError without a crosspoint. The on flag matters only for the mute and lock
// commands; connect, switch and switchAll ignore it. switchMulti is always called with true. The
// final return covers a Command value that matches no case.
Qx3ErrorCode XPLayerNode::run(Command command, bool on, const String& text)
{
    if (crosspoint_ == nullptr) {
        return Qx3Error::internalError;
    }
    switch (command) {
    case Command::Connect:
        return crosspoint_->connect(text);
    case Command::Switch:
        return crosspoint_->xpSwitch(text);
    case Command::SwitchAll:
        return crosspoint_->switchAll(text);
    case Command::SwitchMulti:
        return crosspoint_->switchMulti(text, true);
    case Command::MuteSource:
        return crosspoint_->muteSource(text, on);
    case Command::MuteDestination:
        return crosspoint_->muteDestination(text, on);
    case Command::LockSource:
        return crosspoint_->lockSource(text, on);
    case Command::LockDestination:
        return crosspoint_->lockDestination(text, on);
    }
    return Qx3Error::internalError;
}

// The result of setFromString is dropped, so a refused text leaves the old one in place silently.
void XPLayerNode::setText(PropertyList* list, const String& text)
{
    if (list != nullptr) {
        (void)list->setFromString(text.c_str(), static_cast<uint32_t>(text.length()));
    }
}

void XPLayerNode::updateDestinationPortStatus(LayerType)
{
    // A fresh scratch text is made on every call, reserving kScratchStep bytes so a typical status
    // text needs no regrowth.
    String text("", kScratchStep);
    crosspoint_->getPortStatus(PortRole::Destination, text);
    setText(destinationPortStatus_.get(), text);
}

void XPLayerNode::updateSourcePortStatus(LayerType)
{
    String text("", kScratchStep);
    crosspoint_->getPortStatus(PortRole::Source, text);
    setText(sourcePortStatus_.get(), text);
}

void XPLayerNode::updateDestinationConnectionStatus(LayerType)
{
    String text("", kScratchStep);
    crosspoint_->getDestinationConnectionStatus(text);
    setText(destinationConnectionStatus_.get(), text);
}

void XPLayerNode::updateSourcePortGuiStatus(LayerType)
{
    // These lists exist only if guiStatusEnabled was set when the node was rebuilt. Without them,
    // the crosspoint is not even asked for the GUI text.
    if (sourcePortGuiStatus_) {
        String text("", kScratchStep);
        crosspoint_->getPortGuiStatus(PortRole::Source, text);
        setText(sourcePortGuiStatus_.get(), text);
    }
}

void XPLayerNode::updateDestinationPortGuiStatus(LayerType)
{
    if (destinationPortGuiStatus_) {
        String text("", kScratchStep);
        crosspoint_->getPortGuiStatus(PortRole::Destination, text);
        setText(destinationPortGuiStatus_.get(), text);
    }
}

// A role other than Source or Destination leaves both pointers null, so the call returns early.
// The GUI list follows the status list's count and is resized only when the status list is. For
// example, with 16 items and a count of 16, nothing changes; with a count of 20, both become 20.
void XPLayerNode::setPortCount(PortRole role, uint32_t count)
{
    PropertyList* status = nullptr;
    PropertyList* gui = nullptr;
    if (role == PortRole::Source) {
        status = sourcePortStatus_.get();
        gui = sourcePortGuiStatus_.get();
    } else if (role == PortRole::Destination) {
        status = destinationPortStatus_.get();
        gui = destinationPortGuiStatus_.get();
    }
    if (status == nullptr || status->getItemCount() == count) {
        return;
    }
    status->setItemCount(count);
    if (gui != nullptr) {
        gui->setItemCount(count);
    }
}

// Does nothing before the list exists or when the count is already the same.
void XPLayerNode::setConnectionCount(uint32_t count)
{
    if (destinationConnectionStatus_ && destinationConnectionStatus_->getItemCount() != count) {
        destinationConnectionStatus_->setItemCount(count);
    }
}

/*
 * Fills a logical port node with links into its port's hardware node under SYS, and with read-only
 * type and version texts. buildPorts must run first: it stores the node, its logical and physical
 * port and the 1-based port number. signalTypes reuses that state only for the same node, and
 * onPortNodeDestroyed clears it when that node goes. Ports group into boards of four, so port 6 is
 * port 2 of board 2. buildPorts also sets the port's default tag in the room's VIDEO names.
 */
#include "rooms/EzrRoomPortsBuilder.hpp"

#include <cstdio>
#include <cstring>
#include <memory>

#include "crosspoint/LogicalPort.hpp"
#include "crosspoint/PhysicalPort.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/SymlinkNode.hpp"
#include "rooms/NamesNode.hpp"
#include "rooms/PortsNode.hpp"

namespace {

constexpr uint32_t kPortsPerBoard = 4;

std::shared_ptr<Qx3Node> childOf(Qx3Node* node, const char* name)
{
    return node != nullptr ? node->getChild(name) : nullptr;
}

void addReadOnlyText(LogicalPortNode& node, const char* name, const char* value, const char* description)
{
    // The text's limit is the value's own length.
    auto property = std::make_shared<PropertyText>(name, value, static_cast<int32_t>(std::strlen(value)));
    property->setReadOnly(true);
    property->setDescription(description);
    node.addProperty(property);
}

} // namespace

EzrRoomPortsBuilder::EzrRoomPortsBuilder(Qx3Node* root, const FrameDescriptor* frame)
    : root_(root), frame_(frame)
{
}

const FrameDescriptor* EzrRoomPortsBuilder::frame() const
{
    return frame_ != nullptr ? frame_ : currentFrameDescriptor();
}

const char* EzrRoomPortsBuilder::typeText(int mediaKind, int videoKind)
{
    switch (mediaKind) {
    case 1:
        // Kinds 1 and 3 pick the DP text when videoKind is 2 and HDMI otherwise; kind 2 is audio
        // only; any other kind gives the empty text.
        return videoKind == 2 ? "DP" : "HDMI";
    case 2:
        return "AUDIO";
    case 3:
        return videoKind == 2 ? "DP+AUDIO" : "HDMI+AUDIO";
    default:
        return "";
    }
}

const char* EzrRoomPortsBuilder::nameTag(int mediaKind, int videoKind)
{
    switch (mediaKind) {
    case 1:
        // An unknown kind gives the empty tag, which buildPorts skips.
        return videoKind == 2 ? "6" : "2";
    case 2:
        return "3";
    case 3:
        return videoKind == 2 ? "5" : "1";
    default:
        return "";
    }
}

void EzrRoomPortsBuilder::link(LogicalPortNode& node, Qx3Node* ioPort, const char* name, const char* target)
{
    // A missing target leaves the link out without an error.
    std::shared_ptr<Qx3Node> found = childOf(ioPort, target);
    if (found) {
        node.addChild(std::make_shared<SymlinkNode>(name, found));
    }
}

int EzrRoomPortsBuilder::buildPorts(LogicalPortNode& node)
{
    node_ = &node;
    port_ = node.getLogicalPort();
    physical_ = port_ != nullptr ? port_->getPhysicalPort() : nullptr;
    number_ = physical_ != nullptr ? static_cast<uint8_t>(physical_->getNumber()) : 0;
    const FrameDescriptor* descriptor = frame();
    // Stored state is replaced before this check, so a failed build also stops signalTypes. The
    // return is 0 whether or not anything was built.
    if (physical_ == nullptr || number_ == 0 || descriptor == nullptr) {
        return 0;
    }
    const bool input = physical_->getDirection() == PortDirection::Input;
    const bool output = physical_->getDirection() == PortDirection::Output;
    // Port 6: board (5/4)+1 = 2 and position (5%4)+1 = 2, giving IB2/PORT2 for an input and
    // OB2/PORT2 otherwise.
    const uint32_t board = (number_ - 1u) / kPortsPerBoard + 1;
    const uint32_t onBoard = (number_ - 1u) % kPortsPerBoard + 1;
    char boardName[16];
    std::snprintf(boardName, sizeof boardName, "%s%u", input ? "IB" : "OB", board);
    char portName[16];
    std::snprintf(portName, sizeof portName, "PORT%u", onBoard);
    // A missing SYS, board or port node at any step yields null, and then no links are made.
    std::shared_ptr<Qx3Node> ioPort =
        childOf(childOf(childOf(root_, "SYS").get(), boardName).get(), portName);

    const int media = descriptor->portMediaKind(static_cast<uint8_t>(number_ - 1), output);
    const int video = descriptor->videoPortKind(static_cast<uint8_t>(number_ - 1), output);
    if (ioPort) {
        // Audio-only ports (kind 2) get no video links, kind 1 gets no analog audio link, and
        // every found port gets EMBEDDEDAUDIO.
        if (media != 2) {
            link(node, ioPort.get(), "STATUS", "VIDEO");
            link(node, ioPort.get(), "SETTINGS", "VIDEOSETTINGS");
            link(node, ioPort.get(), "HDCPREPEATER", "HDCPREPEATER");
        }
        if (media != 1) {
            link(node, ioPort.get(), "ANALOGAUDIO", "AUDIOSETTINGS");
        }
        link(node, ioPort.get(), "EMBEDDEDAUDIO", "AUDIO");
        // Outputs of video kind 2 get no CEC link.
        if (!(output && video == 2)) {
            link(node, ioPort.get(), "CEC", "CEC");
        }
    }

    // The tag goes on the VIDEO names of the one room, whatever layer this port is on.
    const char* tag = nameTag(media, video);
    std::shared_ptr<Qx3Node> names = childOf(childOf(childOf(root_, "MEDIA").get(), "NAMES").get(), "VIDEO");
    auto* videoNames = dynamic_cast<NamesLayerNode*>(names.get());
    if (videoNames != nullptr && tag[0] != '\0') {
        // The names node takes the zero-based port index.
        videoNames->setDefaultTag(physical_->getDirection(), number_ - 1u, tag);
    }
    return 0;
}

int EzrRoomPortsBuilder::signalTypes(LogicalPortNode& node)
{
    const FrameDescriptor* descriptor = frame();
    // Works only on the node last passed to buildPorts, while that build is still valid.
    if (&node != node_ || physical_ == nullptr || number_ == 0 || descriptor == nullptr) {
        return 0;
    }
    const bool input = physical_->getDirection() == PortDirection::Input;
    const bool output = physical_->getDirection() == PortDirection::Output;
    const auto index = static_cast<uint8_t>(number_ - 1);
    const char* type =
        typeText(descriptor->portMediaKind(index, output), descriptor->videoPortKind(index, output));

    char version[16] = "";
    uint32_t addon = 0;
    // Inputs of the alternate 8x8 model report V20 without asking the I/O manager. Otherwise the
    // addon version is written with at least two digits, so 3 gives "V03". With no manager, or a
    // failed query, the version stays empty.
    if (descriptor->isAlternate8x8Model() && input) {
        std::snprintf(version, sizeof version, "V20");
    } else if (ioManager_ != nullptr &&
               ioManager_->getAddonHardwareVersion(!input, index / kPortsPerBoard, addon)) {
        std::snprintf(version, sizeof version, "V%.2u", addon);
    }
    addReadOnlyText(
        node, "PortType", type,
        "[\"HDMI+AUDIO\" | \"HDMI\" | \"AUDIO\" | \"DP\" | \"DP+AUDIO\"] Shows the type of the port");
    addReadOnlyText(node, "PortVersion", version, "[text] Firmware version of the addon board");
    return 0;
}

void EzrRoomPortsBuilder::onPortNodeDestroyed(LogicalPortNode& node)
{
    // A node other than the one held leaves the stored state alone.
    if (&node == node_) {
        node_ = nullptr;
        port_ = nullptr;
        physical_ = nullptr;
        number_ = 0;
    }
}

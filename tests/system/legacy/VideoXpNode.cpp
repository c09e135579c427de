/*
 * Gives the VIDEO node four read-only text properties and copies the crosspoint's status text into
 * three of them on request. Each update does nothing while no crosspoint is set, and ignores its
 * layer argument, so it rewrites the whole text each time.
 */
#include "VideoXpNode.hpp"

#include "String/String.hpp"
#include "crosspoint/LogicalCrosspoint.hpp"

namespace {

std::shared_ptr<PropertyText> addStatus(Qx3Node& node, const char* name)
{
    auto property = std::make_shared<PropertyText>(name, "", 2047);
    // Read-only, so clients can read these values but not write them.
    property->setReadOnly(true);
    node.addProperty(property);
    return property;
}

} // namespace

VideoXpNode::VideoXpNode() : Qx3Node("VIDEO")
{
    destinationPorts_ = addStatus(*this, "DestinationPortStatus");
    sourcePorts_ = addStatus(*this, "SourcePortStatus");
    connections_ = addStatus(*this, "DestinationConnectionStatus");
    // No update method here writes "Other"; only callers of other() do.
    other_ = addStatus(*this, "Other");
}

void VideoXpNode::updateDestinationPortStatus(LayerType)
{
    if (crosspoint_ != nullptr) {
        String text;
        crosspoint_->getPortStatus(PortRole::Destination, text);
        destinationPorts_->setValue(text.c_str());
    }
}

void VideoXpNode::updateSourcePortStatus(LayerType)
{
    if (crosspoint_ != nullptr) {
        String text;
        crosspoint_->getPortStatus(PortRole::Source, text);
        sourcePorts_->setValue(text.c_str());
    }
}

void VideoXpNode::updateDestinationConnectionStatus(LayerType)
{
    if (crosspoint_ != nullptr) {
        String text;
        crosspoint_->getDestinationConnectionStatus(text);
        connections_->setValue(text.c_str());
    }
}

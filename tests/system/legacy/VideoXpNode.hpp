#pragma once

#include <memory>

#include "crosspoint/XpPropertyUpdateInterface.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/Qx3Node.hpp"

class LogicalCrosspoint;

// The room's /XP/VIDEO node as the QX2 and SIS clients see it: each refresh the crosspoint
// asks for rewrites a status property from the crosspoint's own text, and a changed value is
// reported to the subscribed clients. "Other" is a property whose changes no QX2 text follows.
class VideoXpNode : public Qx3Node, public XpPropertyUpdateInterface {
public:
    VideoXpNode();

    // Not owned; null stops the refreshes.
    void setCrosspoint(const LogicalCrosspoint* crosspoint) { crosspoint_ = crosspoint; }
    PropertyText& other() { return *other_; }

    void updateDestinationPortStatus(LayerType layer) override;
    void updateSourcePortStatus(LayerType layer) override;
    void updateDestinationConnectionStatus(LayerType layer) override;
    void updateSourcePortGuiStatus(LayerType) override {}
    void updateDestinationPortGuiStatus(LayerType) override {}
    void endUpdate() override {}

private:
    const LogicalCrosspoint* crosspoint_ = nullptr;
    std::shared_ptr<PropertyText> destinationPorts_;
    std::shared_ptr<PropertyText> sourcePorts_;
    std::shared_ptr<PropertyText> connections_;
    std::shared_ptr<PropertyText> other_;
};

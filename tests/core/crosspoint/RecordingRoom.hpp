#pragma once

#include <memory>
#include <string>
#include <vector>

#include "RecordingXpNode.hpp"
#include "crosspoint/LogicalCrosspoint.hpp"
#include "crosspoint/LogicalPort.hpp"
#include "crosspoint/PhysicalPort.hpp"

// A room's logical crosspoint reduced to what the physical side calls: it maps logical ports
// onto physical ones, has an XP node, and journals the connection changes it is told
// ("+I1>O2", "-I1>O2").
class RecordingRoom : public LogicalCrosspoint {
public:
    explicit RecordingRoom(Layer* layer) : LogicalCrosspoint("ROOM", layer)
    {
        setPropertyUpdateInterface(&xp);
    }

    LogicalPort* map(PhysicalPort* physical)
    {
        const uint16_t number = static_cast<uint16_t>(ports_.size() + 1);
        ports_.push_back(std::make_unique<LogicalPort>(physical->getDirection(), number, this));
        LogicalPort* logical = ports_.back().get();
        logical->setPhysicalPort(physical);
        physical->addLogicalPort(logical);
        return logical;
    }

    void onPhysicalConnectionChanged(bool connected, LogicalPort* source, LogicalPort* destination) override
    {
        changes.push_back(std::string(connected ? "+" : "-") + source->getPhysicalPort()->getName() + ">" +
                          destination->getPhysicalPort()->getName());
    }

    RecordingXpNode xp;
    std::vector<std::string> changes;

private:
    std::vector<std::unique_ptr<LogicalPort>> ports_;
};

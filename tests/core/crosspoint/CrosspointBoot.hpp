#pragma once

#include <memory>
#include <string>

#include "crosspoint/PhysicalCrosspoint.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"

// One start of the crosspoint engine: a manager of its own with one layer of the frame, as a
// restarted daemon has it before the state is loaded. Also renders the state for comparisons.
class CrosspointBoot {
public:
    explicit CrosspointBoot(LayerType type = LayerType_video, uint16_t inputs = 8, uint16_t outputs = 8)
    {
        manager.setPortCounts(inputs, outputs);
        manager.createLayer(type);
        crosspoint = manager.getPhysicalCrosspoint(type);
    }

    PhysicalPort* in(uint16_t number) const { return crosspoint->getPort(PortDirection::Input, number, 0); }
    PhysicalPort* out(uint16_t number) const { return crosspoint->getPort(PortDirection::Output, number, 0); }

    Qx3ErrorCode run(PhysicalCrosspointOperationList operations) { return crosspoint->execute(operations); }

    // "O1<-I3 O2<-I5": every destination with sources, in id order.
    std::string routes() const
    {
        std::string text;
        for (uint32_t id = 0; id < kPortIdSpace; ++id) {
            const PhysicalPort* port = crosspoint->getPortById(static_cast<PortId>(id));
            if (port == nullptr) {
                continue;
            }
            for (const PhysicalPort* source : crosspoint->getSourcesOf(port)) {
                text += text.empty() ? "" : " ";
                text += port->getName();
                text += "<-";
                text += source->getName();
            }
        }
        return text;
    }

    // "O1:dm I3:sl": the ports with a flag, d/s the role, m muted, l locked.
    std::string flags() const
    {
        std::string text;
        for (uint32_t id = 0; id < kPortIdSpace; ++id) {
            const PhysicalPort* port = crosspoint->getPortById(static_cast<PortId>(id));
            if (port == nullptr) {
                continue;
            }
            std::string marks;
            for (const auto& [role, letter] :
                 {std::pair{PortRole::Destination, 'd'}, {PortRole::Source, 's'}}) {
                if (port->isMuted(role) || port->isLocked(role)) {
                    marks += letter;
                    marks += port->isMuted(role) ? "m" : "";
                    marks += port->isLocked(role) ? "l" : "";
                }
            }
            if (!marks.empty()) {
                text += text.empty() ? "" : " ";
                text += port->getName();
                text += ":" + marks;
            }
        }
        return text;
    }

    PhysicalCrosspointManager manager;
    PhysicalCrosspoint* crosspoint = nullptr;
};

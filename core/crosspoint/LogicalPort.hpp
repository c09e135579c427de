#pragma once

#include <cstdint>

#include "crosspoint/Port.hpp"

class LogicalCrosspoint;
class PhysicalPort;

// A room's port, mapped onto at most one physical port. A VCP keeps its 1-based number.
class LogicalPort : public Port {
public:
    // The owner is not owned.
    LogicalPort(PortDirection direction, uint16_t number, LogicalCrosspoint* owner);
    // Leaves the physical port's list when mapped.
    ~LogicalPort() override;

    LogicalCrosspoint* getOwner() const { return owner_; }
    PhysicalPort* getPhysicalPort() const { return physicalPort_; }
    // Stores only; the caller keeps the physical port's list in step.
    void setPhysicalPort(PhysicalPort* port) { physicalPort_ = port; }

private:
    LogicalCrosspoint* owner_;
    PhysicalPort* physicalPort_ = nullptr;
};

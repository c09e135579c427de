/*
 * Builds a room's port around its owner and, on destruction while mapped, detaches it from its
 * physical port.
 */
#include "crosspoint/LogicalPort.hpp"

#include "crosspoint/PhysicalPort.hpp"

LogicalPort::LogicalPort(PortDirection direction, uint16_t number, LogicalCrosspoint* owner)
    : Port(direction, number), owner_(owner)
{
}

LogicalPort::~LogicalPort()
{
    if (physicalPort_ != nullptr) {
        physicalPort_->removeLogicalPort(this);
    }
}

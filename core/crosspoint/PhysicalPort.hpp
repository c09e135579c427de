#pragma once

#include <cstdint>
#include <vector>

#include "crosspoint/Port.hpp"
#include "crosspoint/PortStatus.hpp"

class Layer;
class LogicalPort;
class PhysicalCrosspoint;

// A real input, output or VCP of the frame on one layer. Owned by its PhysicalCrosspoint; the
// mute and lock flags change only inside that crosspoint's operations, under its mutex.
class PhysicalPort : public Port {
public:
    // number is 1-based for every direction; a VCP stores number - 1.
    PhysicalPort(PortDirection direction, uint16_t number, uint16_t subIndex);

    bool lessThan(const Port& other) const override;
    // Null until the owning crosspoint attached the port.
    virtual Layer* getLayer() const;

    // Called once by the owner right after construction; fixes the name (sub-port suffix) and
    // the display name. Later calls change nothing.
    void setCrosspoint(PhysicalCrosspoint* crosspoint);
    PhysicalCrosspoint* getCrosspoint() const { return crosspoint_; }

    PortId getId() const { return id_; }
    uint16_t getSubIndex() const { return subIndex_; }

    // Role Source selects the source flag, anything else the destination flag. The setters only
    // store: checks and hardware effects belong to the crosspoint.
    bool isMuted(PortRole role) const;
    void setMuted(bool on, PortRole role);
    bool isLocked(PortRole role) const;
    void setLocked(bool on, PortRole role);

    const char* getNameTag() const { return nameTag_; }
    // A text of at most one character replaces the tag; a longer one is refused. Answers the
    // text's length either way, so a result above 1 means refused.
    uint32_t setNameTag(const char* text);

    const char* getDisplayName() const { return displayName_; }
    void setDisplayName(const char* text);
    void resetDisplayName();

    const std::vector<LogicalPort*>& getLogicalPorts() const { return logicalPorts_; }
    bool addLogicalPort(LogicalPort* port);
    bool removeLogicalPort(LogicalPort* port);

    const PortStatus& getPortStatus() const { return status_; }
    PortStatus& getPortStatus() { return status_; }
    // Both run on the I/O thread and take no crosspoint lock; the callbacks they trigger (XP
    // nodes, HDCP manager, chip input enable) run on that thread.
    void setStatus(uint16_t status);
    void setGuiStatus(uint32_t status);

    bool isSamePort(const PhysicalPort& other) const;

private:
    void notifyStatusChange() const;
    void notifyGuiStatusChange() const;
    void updateChipInput(uint16_t status, uint16_t effectiveBefore) const;

    std::vector<LogicalPort*> logicalPorts_;
    uint16_t subIndex_;
    PortId id_;
    char nameTag_[4] = "0";
    char displayName_[32] = {};
    uint8_t mutedAsSource_ = 0;
    uint8_t mutedAsDestination_ = 0;
    uint8_t lockedAsSource_ = 0;
    uint8_t lockedAsDestination_ = 0;
    PortStatus status_;
    PhysicalCrosspoint* crosspoint_ = nullptr;
};

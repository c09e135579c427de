/*
 * Holds one physical port's identity, name texts, mute and lock flags, its logical ports and its
 * board status. The owning crosspoint attaches itself once through setCrosspoint, which fixes the
 * number text and display name; until then getLayer answers null and status changes notify no one.
 * A status change fans out to the property interface of every logical port's owner, to the HDCP
 * manager of a video layer for inputs, and to the chip input enable of a high-speed layer.
 */
#include "crosspoint/PhysicalPort.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "crosspoint/CrosspointHardwareInterface.hpp"
#include "crosspoint/HighSpeedLayer.hpp"
#include "crosspoint/LogicalCrosspoint.hpp"
#include "crosspoint/LogicalPort.hpp"
#include "crosspoint/PhysicalCrosspoint.hpp"
#include "crosspoint/VideoLayer.hpp"
#include "crosspoint/XpPropertyUpdateInterface.hpp"

namespace {

// VCP 1 is stored as 0; inputs and outputs keep their 1-based number.
uint16_t storedNumber(PortDirection direction, uint16_t number)
{
    return direction == PortDirection::Vcp ? static_cast<uint16_t>(number - 1) : number;
}

// The bits that tell whether the port carries a signal.
constexpr uint16_t kSignalBits = 0xC;
// Present means both signal bits are set.
constexpr uint16_t kSignalPresent = 0xC;
// Absent means only the higher signal bit is set. A status with only the lower bit is neither
// present nor absent.
constexpr uint16_t kSignalAbsent = 0x8;
// The bits of the HDCP state that the HDCP manager follows.
constexpr uint16_t kHdcpBits = 0x30;

} // namespace

// The id is built from the 1-based number, while Port stores the VCP number minus one. The VCP
// text is therefore written back as getNumber() + 1, so VCP 1 still reads "1".
PhysicalPort::PhysicalPort(PortDirection direction, uint16_t number, uint16_t subIndex)
    : Port(direction, storedNumber(direction, number)), subIndex_(subIndex),
      id_(makePortId(direction, number, subIndex))
{
    if (direction == PortDirection::Vcp) {
        char text[kNumberTextSize];
        std::snprintf(text, sizeof(text), "%hu", static_cast<uint16_t>(getNumber() + 1));
        setNumberText(text);
        status_.setStatus(3);
    }
}

// Two physical ports compare by id. A comparison against any other kind of port falls back to
// Port's ordering.
bool PhysicalPort::lessThan(const Port& other) const
{
    const auto* physical = dynamic_cast<const PhysicalPort*>(&other);
    if (physical == nullptr) {
        return Port::lessThan(other);
    }
    return id_ < physical->id_;
}

Layer* PhysicalPort::getLayer() const
{
    return crosspoint_ != nullptr ? crosspoint_->getLayer() : nullptr;
}

// Only the first non-null crosspoint is kept. With sub-ports, sub-index 1 of port "5" becomes
// "5.2", while sub-index 0 keeps the plain number. The display name is built before a VCP's number
// text is rewritten to the plain number.
void PhysicalPort::setCrosspoint(PhysicalCrosspoint* crosspoint)
{
    if (crosspoint_ != nullptr || crosspoint == nullptr) {
        return;
    }
    crosspoint_ = crosspoint;
    const Layer* layer = crosspoint->getLayer();
    if (layer != nullptr && layer->getSubportCount() > 0 && subIndex_ != 0) {
        char text[kNumberTextSize];
        std::snprintf(text, sizeof(text), "%s.%hu", getNumberText(), static_cast<uint16_t>(subIndex_ + 1));
        setNumberText(text);
    }
    resetDisplayName();
    if (getDirection() == PortDirection::Vcp) {
        char text[kNumberTextSize];
        std::snprintf(text, sizeof(text), "%hu", static_cast<uint16_t>(getNumber() + 1));
        setNumberText(text);
    }
}

bool PhysicalPort::isMuted(PortRole role) const
{
    return (role == PortRole::Source ? mutedAsSource_ : mutedAsDestination_) != 0;
}

void PhysicalPort::setMuted(bool on, PortRole role)
{
    (role == PortRole::Source ? mutedAsSource_ : mutedAsDestination_) = on ? 1 : 0;
}

bool PhysicalPort::isLocked(PortRole role) const
{
    return (role == PortRole::Source ? lockedAsSource_ : lockedAsDestination_) != 0;
}

void PhysicalPort::setLocked(bool on, PortRole role)
{
    (role == PortRole::Source ? lockedAsSource_ : lockedAsDestination_) = on ? 1 : 0;
}

// A null text counts as empty: it stores "" and answers 0.
uint32_t PhysicalPort::setNameTag(const char* text)
{
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length <= 1) {
        std::snprintf(nameTag_, sizeof(nameTag_), "%s", text != nullptr ? text : "");
    }
    return static_cast<uint32_t>(length);
}

void PhysicalPort::setDisplayName(const char* text)
{
    std::snprintf(displayName_, sizeof(displayName_), "%s", text != nullptr ? text : "");
}

// Input 3 becomes "Input 3". An unknown direction gets "Unknown" with no space. Names longer than
// 31 characters are cut.
void PhysicalPort::resetDisplayName()
{
    const char* prefix = "Unknown";
    switch (getDirection()) {
    case PortDirection::Input:
        prefix = "Input ";
        break;
    case PortDirection::Output:
        prefix = "Output ";
        break;
    case PortDirection::Vcp:
        prefix = "Vcp ";
        break;
    }
    std::snprintf(displayName_, sizeof(displayName_), "%s%s", prefix, getNumberText());
}

// A logical port already listed is refused with false. Removal likewise answers false for a port
// not listed.
bool PhysicalPort::addLogicalPort(LogicalPort* port)
{
    if (std::find(logicalPorts_.begin(), logicalPorts_.end(), port) != logicalPorts_.end()) {
        return false;
    }
    logicalPorts_.push_back(port);
    return true;
}

bool PhysicalPort::removeLogicalPort(LogicalPort* port)
{
    const auto found = std::find(logicalPorts_.begin(), logicalPorts_.end(), port);
    if (found == logicalPorts_.end()) {
        return false;
    }
    logicalPorts_.erase(found);
    return true;
}

// The HDCP manager is told on any change of the HDCP bits of an input, before the new status is
// stored and even when the effective status stays the same. Observers and the chip are informed
// only when the effective status changes.
void PhysicalPort::setStatus(uint16_t status)
{
    const uint16_t stored = status_.getStatus();
    if (status == stored) {
        return;
    }
    if (getDirection() == PortDirection::Input && ((status ^ stored) & kHdcpBits) != 0) {
        if (auto* video = dynamic_cast<VideoLayer*>(getLayer())) {
            video->notifyHdcpManager();
        }
    }
    const uint16_t effectiveBefore = status_.getEffectiveStatus();
    status_.setStatus(status);
    if (status_.getEffectiveStatus() == effectiveBefore) {
        return;
    }
    notifyStatusChange();
    updateChipInput(status, effectiveBefore);
}

// Every listed logical port's owner gets both the source and the destination update for this
// layer's type. This happens even when the same owner appears through several logical ports.
void PhysicalPort::notifyStatusChange() const
{
    const Layer* layer = getLayer();
    if (layer == nullptr) {
        return;
    }
    for (const LogicalPort* logical : logicalPorts_) {
        XpPropertyUpdateInterface* xp = logical->getOwner()->getPropertyUpdateInterface();
        if (xp != nullptr) {
            xp->updateSourcePortStatus(layer->getType());
            xp->updateDestinationPortStatus(layer->getType());
        }
    }
}

// Switches the chip's receiver of an input on once the board reports a signal and off once it
// reports none; an unknown status before counts as neither.
void PhysicalPort::updateChipInput(uint16_t status, uint16_t effectiveBefore) const
{
    // Uses the raw new status but the effective old one. Examples: from unknown, 0xC enables the
    // input. From an absent state, 0xC enables it. A new 0x8 disables it unless it was already
    // absent. A status of 0x4 changes nothing.
    if (getDirection() != PortDirection::Input || (status & kSignalBits) == 0) {
        return;
    }
    const auto* layer = dynamic_cast<const HighSpeedLayer*>(getLayer());
    CrosspointHardwareInterface* hardware = layer != nullptr ? layer->getHardware() : nullptr;
    if (hardware == nullptr) {
        return;
    }
    const uint16_t signal = status & kSignalBits;
    const uint16_t signalBefore = effectiveBefore & kSignalBits;
    if (effectiveBefore == PortStatus::kUnknown) {
        if (signal == kSignalPresent) {
            hardware->setInputEnabled(getNumber(), true);
        }
        return;
    }
    if (signal == kSignalPresent && signalBefore != kSignalPresent) {
        hardware->setInputEnabled(getNumber(), true);
    } else if (signal == kSignalAbsent && signalBefore != kSignalAbsent) {
        hardware->setInputEnabled(getNumber(), false);
    }
}

// Observers are told only when the stored GUI status actually changes.
void PhysicalPort::setGuiStatus(uint32_t status)
{
    if (status == status_.getGuiStatus()) {
        return;
    }
    status_.setGuiStatus(status);
    notifyGuiStatusChange();
}

void PhysicalPort::notifyGuiStatusChange() const
{
    const Layer* layer = getLayer();
    if (layer == nullptr) {
        return;
    }
    for (const LogicalPort* logical : logicalPorts_) {
        XpPropertyUpdateInterface* xp = logical->getOwner()->getPropertyUpdateInterface();
        if (xp != nullptr) {
            xp->updateSourcePortGuiStatus(layer->getType());
            xp->updateDestinationPortGuiStatus(layer->getType());
        }
    }
}

// Compares the stored number, sub-index and direction only, not the id or the owning crosspoint.
// Ports of different layers with the same number therefore count as the same port.
bool PhysicalPort::isSamePort(const PhysicalPort& other) const
{
    return getNumber() == other.getNumber() && subIndex_ == other.subIndex_ &&
           getDirection() == other.getDirection();
}

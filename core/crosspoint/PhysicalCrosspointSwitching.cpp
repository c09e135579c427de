// The single operations of a batch: checks, model changes and the hardware switches they queue.
// All run inside an update, with the crosspoint's mutex held.
#include "crosspoint/Layer.hpp"
#include "crosspoint/PhysicalCrosspoint.hpp"
#include "crosspoint/PortMuteInterface.hpp"

// Either end muted in its role is enough: a muted source makes every connection it feeds a muted
// one.
bool PhysicalCrosspoint::isMutedConnection(const PhysicalPort* source, const PhysicalPort* destination) const
{
    return source->isMuted(PortRole::Source) || destination->isMuted(PortRole::Destination);
}

// The order of the tests picks the error. A duplicate edge answers alreadyExists even when a port
// is locked. A full source or destination side also answers alreadyExists. The direction test
// covers only output and input destinations, so a VCP destination is never refused by it.
Qx3ErrorCode PhysicalCrosspoint::checkConnect(PhysicalPort* source, PhysicalPort* destination) const
{
    const Matrix* matrix = getMatrix(destination->getDirection());
    if (matrix == nullptr) {
        return Qx3Error::illegalOperation;
    }
    if (matrix->hasEdge(source, destination)) {
        return Qx3Error::alreadyExists;
    }
    if (source->isLocked(PortRole::Source) || destination->isLocked(PortRole::Destination)) {
        return Qx3Error::illegalOperation;
    }
    if (getFreeSourceSlots(destination) == 0 || getFreeDestinationSlots(source) == 0) {
        return Qx3Error::alreadyExists;
    }
    const Layer* layer = getLayer();
    if ((destination->getDirection() == PortDirection::Output && !layer->outputsAreDestinations()) ||
        (destination->getDirection() == PortDirection::Input && !layer->inputsAreDestinations())) {
        return Qx3Error::illegalOperation;
    }
    return Qx3Error::success;
}

// A missing edge answers alreadyExists, the same code as a duplicate connect.
Qx3ErrorCode PhysicalCrosspoint::checkDisconnect(PhysicalPort* source, PhysicalPort* destination) const
{
    const Matrix* matrix = getMatrix(destination->getDirection());
    if (matrix == nullptr) {
        return Qx3Error::illegalOperation;
    }
    if (!matrix->hasEdge(source, destination)) {
        return Qx3Error::alreadyExists;
    }
    if (source->isLocked(PortRole::Source) || destination->isLocked(PortRole::Destination)) {
        return Qx3Error::illegalOperation;
    }
    return Qx3Error::success;
}

// The model edge is added before anything else. If addEdge refuses, nothing is queued or recorded.
// Only recorded changes enter changes_, which is why the startup and restore paths pass false.
Qx3ErrorCode PhysicalCrosspoint::connectPorts(PhysicalPort* source, PhysicalPort* destination, bool record)
{
    Matrix* matrix = getMatrix(destination->getDirection());
    if (matrix == nullptr) {
        return Qx3Error::illegalOperation;
    }
    if (!matrix->addEdge(source, destination)) {
        return Qx3Error::internalError;
    }
    // Without board mutes a muted connection stays out of the chips until it is unmuted.
    if (!isMutedConnection(source, destination) || portMute_ != nullptr) {
        getLayer()->queueSwitch(source, destination, true);
    }
    if (record) {
        changes_.push_back({source, destination, true});
    }
    return Qx3Error::success;
}

// Mirrors connectPorts. A muted connection without board mutes was never switched into the chips,
// so it is removed from the model without queuing a switch.
Qx3ErrorCode PhysicalCrosspoint::disconnectPorts(PhysicalPort* source, PhysicalPort* destination, bool record)
{
    Matrix* matrix = getMatrix(destination->getDirection());
    if (matrix == nullptr) {
        return Qx3Error::illegalOperation;
    }
    if (!matrix->removeEdge(source, destination)) {
        return Qx3Error::internalError;
    }
    if (!isMutedConnection(source, destination) || portMute_ != nullptr) {
        getLayer()->queueSwitch(source, destination, false);
    }
    if (record) {
        changes_.push_back({source, destination, false});
    }
    return Qx3Error::success;
}

Qx3ErrorCode PhysicalCrosspoint::connect(PhysicalPort* source, PhysicalPort* destination, bool record)
{
    const Qx3ErrorCode result = checkConnect(source, destination);
    return result != Qx3Error::success ? result : connectPorts(source, destination, record);
}

Qx3ErrorCode PhysicalCrosspoint::disconnect(PhysicalPort* source, PhysicalPort* destination, bool record)
{
    const Qx3ErrorCode result = checkDisconnect(source, destination);
    return result != Qx3Error::success ? result : disconnectPorts(source, destination, record);
}

// Sources locked as source stay connected; on a fully bidirectional layer the mirrored edges go
// as well (checked, so a lock there stops the operation).
Qx3ErrorCode PhysicalCrosspoint::disconnectAllSources(PhysicalPort* destination)
{
    if (destination->isLocked(PortRole::Destination)) {
        return Qx3Error::accessDenied;
    }
    const PortList& sources = sourcesOf(destination);
    peers_.assign(sources.begin(), sources.end());
    for (PhysicalPort* source : peers_) {
        if (source->isLocked(PortRole::Source)) {
            continue;
        }
        const Qx3ErrorCode result = disconnectPorts(source, destination, true);
        if (result != Qx3Error::success) {
            return result;
        }
    }
    if (getLayer()->isFullyBidirectional()) {
        for (PhysicalPort* source : peers_) {
            const Qx3ErrorCode result = disconnect(destination, source, true);
            if (result != Qx3Error::success) {
                return result;
            }
        }
    }
    return Qx3Error::success;
}

// Gathers the fed destinations from all three matrices, so a source feeding both inputs and
// outputs loses both sets. Errors and the mirrored pass behave as in disconnectAllSources.
Qx3ErrorCode PhysicalCrosspoint::disconnectAllDestinations(PhysicalPort* source)
{
    if (source->isLocked(PortRole::Source)) {
        return Qx3Error::accessDenied;
    }
    peers_.clear();
    for (const Matrix* matrix : {inputMatrix_.get(), outputMatrix_.get(), vcpMatrix_.get()}) {
        const PortList* fed = matrix != nullptr ? matrix->findVerticesOf(source) : nullptr;
        if (fed != nullptr) {
            peers_.insert(peers_.end(), fed->begin(), fed->end());
        }
    }
    for (PhysicalPort* destination : peers_) {
        if (destination->isLocked(PortRole::Destination)) {
            continue;
        }
        const Qx3ErrorCode result = disconnectPorts(source, destination, true);
        if (result != Qx3Error::success) {
            return result;
        }
    }
    if (getLayer()->isFullyBidirectional()) {
        for (PhysicalPort* destination : peers_) {
            const Qx3ErrorCode result = disconnect(destination, source, true);
            if (result != Qx3Error::success) {
                return result;
            }
        }
    }
    return Qx3Error::success;
}

// Without a port mute interface a mute takes the connections out of the chips (the model keeps
// them) and an unmute restores them; with one, the board mutes the port.
Qx3ErrorCode PhysicalCrosspoint::mute(PhysicalPort* port, PortRole role, bool on)
{
    // A lock in the same role refuses the change, and a repeated state answers success with no
    // effect. Without board mutes, muting destination D fed by unmuted A and muted B queues only
    // A→D off: B→D is already out of the chips. Unmuting queues A→D on again.
    if (port->isLocked(role)) {
        return Qx3Error::accessDenied;
    }
    if (!getLayer()->isMuteAvailable()) {
        return Qx3Error::illegalOperation;
    }
    if (port->isMuted(role) == on) {
        return Qx3Error::success;
    }
    port->setMuted(on, role);
    if (portMute_ != nullptr) {
        if (role == PortRole::Destination) {
            portMute_->muteDestination(port->getDirection(), port->getNumber(), on);
        } else {
            portMute_->muteSource(port->getDirection(), port->getNumber(), on);
        }
        return Qx3Error::success;
    }
    Layer* layer = getLayer();
    if (role == PortRole::Destination) {
        for (PhysicalPort* source : sourcesOf(port)) {
            if (!source->isMuted(PortRole::Source)) {
                layer->queueSwitch(source, port, !on);
            }
        }
        return Qx3Error::success;
    }
    for (const Matrix* matrix : {inputMatrix_.get(), outputMatrix_.get(), vcpMatrix_.get()}) {
        const PortList* fed = matrix != nullptr ? matrix->findVerticesOf(port) : nullptr;
        if (fed == nullptr) {
            continue;
        }
        for (PhysicalPort* destination : *fed) {
            if (!destination->isMuted(PortRole::Destination)) {
                layer->queueSwitch(port, destination, !on);
            }
        }
    }
    return Qx3Error::success;
}

// Locks have no hardware effect: the checks above enforce them.
Qx3ErrorCode PhysicalCrosspoint::lock(PhysicalPort* port, PortRole role, bool on)
{
    // Always succeeds. Setting a lock is not refused by an existing lock.
    if (port->isLocked(role) != on) {
        port->setLocked(on, role);
    }
    return Qx3Error::success;
}

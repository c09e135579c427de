/*
 * Owns one layer's physical ports in an id-indexed table, with one connection matrix for each
 * direction the layer uses as destination, and runs batches of operations against them. execute
 * locks the mutex through beginUpdate, sends each operation through executeOne to the connect,
 * disconnect, mute and lock helpers, and applies the layer's queued switches once. It then calls
 * finishExecution to hand the batch's connection changes to the rooms and endUpdate to release the
 * mutex. changes_ is emptied around every batch, while executed_ builds up until
 * notifyPropertyUpdates reports it to the rooms' XP nodes. The query methods read the matrices and
 * the layer's per-port limits.
 */
#include "crosspoint/PhysicalCrosspoint.hpp"

#include <algorithm>
#include <cassert>
#include <utility>

#include "Lock/ScopedLock.hpp"
#include "crosspoint/CrosspointLog.hpp"
#include "crosspoint/Layer.hpp"
#include "crosspoint/LogicalCrosspoint.hpp"
#include "crosspoint/LogicalPort.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"
#include "crosspoint/ScopedCrosspointLock.hpp"
#include "crosspoint/XpPropertyUpdateInterface.hpp"

std::atomic<bool> PhysicalCrosspoint::notifyImmediately{true};

// The base is given layer.get() before the layer is moved into layer_, because the base is
// initialised before the members.
PhysicalCrosspoint::PhysicalCrosspoint(std::unique_ptr<Layer> layer, uint16_t inputCount,
                                       uint16_t outputCount)
    : Crosspoint(layer.get()), layer_(std::move(layer)), inputCount_(std::min(inputCount, kMaxPortNumber)),
      outputCount_(std::min(outputCount, kMaxPortNumber)), ports_(kPortIdSpace)
{
    assert(layer_ != nullptr);
    layer_->setCrosspoint(this);
    const uint16_t subports = layer_->getSubportCount();
    // Outputs are created before inputs, each number from 1 to the capped count; where two ports
    // share an id, addPort keeps the first.
    for (const PortDirection direction : {PortDirection::Output, PortDirection::Input}) {
        const uint16_t count = direction == PortDirection::Output ? outputCount_ : inputCount_;
        for (uint16_t number = 1; number <= count; ++number) {
            // A layer without subports still gets one port per number, at sub-index 0, and the
            // loop below then does nothing. With 2 subports, number 3 gets sub-indices 0 and 1.
            if (subports == 0) {
                addPort(std::make_unique<PhysicalPort>(direction, number, 0));
            }
            for (uint16_t subIndex = 0; subIndex < subports; ++subIndex) {
                addPort(std::make_unique<PhysicalPort>(direction, number, subIndex));
            }
        }
    }
    // VCP ports only ever get sub-index 0 and are capped at kMaxVcpCount whatever the layer
    // reports.
    const uint16_t vcpCount = std::min<uint16_t>(layer_->getVcpPortCount(), kMaxVcpCount);
    for (uint16_t number = 1; number <= vcpCount; ++number) {
        addPort(std::make_unique<PhysicalPort>(PortDirection::Vcp, number, 0));
    }

    // The capacity counts every sub-port: 8 outputs with 2 subports size the output matrix for 16
    // vertices. Only directions the layer uses as destinations get a matrix, so getMatrix answers
    // null for the others.
    const uint32_t perPort = subports > 0 ? subports : 1;
    if (layer_->inputsAreDestinations()) {
        buildMatrix(inputMatrix_, PortDirection::Input, inputCount_ * perPort);
    }
    if (layer_->outputsAreDestinations()) {
        buildMatrix(outputMatrix_, PortDirection::Output, outputCount_ * perPort);
    }
    if (layer_->hasVcpPorts()) {
        buildMatrix(vcpMatrix_, PortDirection::Vcp, vcpCount);
    }
}

PhysicalCrosspoint::~PhysicalCrosspoint() = default;

void PhysicalCrosspoint::addPort(std::unique_ptr<PhysicalPort> port)
{
    const PortId id = port->getId();
    // An id outside the table, or one already taken, keeps the existing entry; the rejected port
    // is destroyed when the argument goes out of scope.
    if (!isValidPortId(id) || ports_[id] != nullptr) {
        return;
    }
    port->setCrosspoint(this);
    ports_[id] = std::move(port);
}

// Vertices in ascending id order: every sub-index 0 port by number, then sub-index 1, ...
void PhysicalCrosspoint::buildMatrix(std::unique_ptr<Matrix>& matrix, PortDirection direction,
                                     uint32_t capacity)
{
    matrix = std::make_unique<Matrix>(direction, capacity);
    for (const std::unique_ptr<PhysicalPort>& port : ports_) {
        if (port != nullptr && port->getDirection() == direction) {
            matrix->addPort(port.get());
        }
    }
}

PhysicalPort* PhysicalCrosspoint::getPortById(PortId id) const
{
    return isValidPortId(id) ? ports_[id].get() : nullptr;
}

PhysicalPort* PhysicalCrosspoint::getPort(PortDirection direction, uint16_t number, uint16_t subIndex) const
{
    return getPortById(makePortId(direction, number, subIndex));
}

PhysicalCrosspoint::Matrix* PhysicalCrosspoint::getMatrix(PortDirection direction) const
{
    switch (direction) {
    case PortDirection::Output:
        return outputMatrix_.get();
    case PortDirection::Input:
        return inputMatrix_.get();
    case PortDirection::Vcp:
        return vcpMatrix_.get();
    }
    return nullptr;
}

const PhysicalCrosspoint::PortList& PhysicalCrosspoint::sourcesOf(const PhysicalPort* destination) const
{
    // This shared empty list is returned when the destination's direction has no matrix or the
    // destination has no entry. destination must not be null, because its direction is read first.
    static const PortList kNone;
    const Matrix* matrix = getMatrix(destination->getDirection());
    const PortList* sources = matrix != nullptr ? matrix->findAdjacent(destination) : nullptr;
    return sources != nullptr ? *sources : kNone;
}

PhysicalCrosspoint::PortList PhysicalCrosspoint::getSourcesOf(const PhysicalPort* destination) const
{
    return sourcesOf(destination);
}

PhysicalCrosspoint::PortList PhysicalCrosspoint::getDestinationsOf(const PhysicalPort* source) const
{
    PortList destinations;
    // Results come from the matrices in the order input, output, VCP, so a source feeding several
    // directions gets its destinations grouped by direction.
    for (const Matrix* matrix : {inputMatrix_.get(), outputMatrix_.get(), vcpMatrix_.get()}) {
        const PortList* fed = matrix != nullptr ? matrix->findVerticesOf(source) : nullptr;
        if (fed != nullptr) {
            destinations.insert(destinations.end(), fed->begin(), fed->end());
        }
    }
    return destinations;
}

uint16_t PhysicalCrosspoint::getFreeSourceSlots(const PhysicalPort* destination) const
{
    const Matrix* matrix = getMatrix(destination->getDirection());
    if (matrix == nullptr) {
        return 0;
    }
    const uint16_t limit = getLayer()->getMaxSrcToDst();
    const uint16_t used = matrix->getAdjacentCount(destination);
    // Clamped at zero: a limit of 1 with 1 source used gives 0, and so does a limit below the
    // current count.
    return limit > used ? static_cast<uint16_t>(limit - used) : 0;
}

uint16_t PhysicalCrosspoint::getFreeDestinationSlots(const PhysicalPort* source) const
{
    // Summed across all three matrices, because one source may feed destinations of every
    // direction; the comparison below clamps the result at zero.
    uint32_t used = 0;
    for (const Matrix* matrix : {inputMatrix_.get(), outputMatrix_.get(), vcpMatrix_.get()}) {
        if (matrix != nullptr) {
            used += matrix->getReferenceCount(source);
        }
    }
    const uint16_t limit = getLayer()->getMaxDstToSrc();
    return limit > used ? static_cast<uint16_t>(limit - used) : 0;
}

uint32_t PhysicalCrosspoint::getConnectionCount() const
{
    uint32_t count = 0;
    for (const Matrix* matrix : {inputMatrix_.get(), outputMatrix_.get(), vcpMatrix_.get()}) {
        if (matrix != nullptr) {
            count += matrix->getEdgeCount();
        }
    }
    return count;
}

bool PhysicalCrosspoint::isAnyLocked(const PortList& ports, PortRole role) const
{
    // Null entries count as unlocked.
    return std::any_of(ports.begin(), ports.end(),
                       [role](const PhysicalPort* port) { return port != nullptr && port->isLocked(role); });
}

PhysicalPort* PhysicalCrosspoint::lookupPort(LayerType type, PortDirection direction, uint16_t number,
                                             uint16_t subIndex)
{
    // Goes through the manager's registry, so it finds ports of any existing layer, not only this
    // crosspoint's.
    const PhysicalCrosspoint* crosspoint = PhysicalCrosspointManager::instance().getPhysicalCrosspoint(type);
    return crosspoint != nullptr ? crosspoint->getPort(direction, number, subIndex) : nullptr;
}

void PhysicalCrosspoint::beginUpdate()
{
    lockCrosspoint(mutex_);
    // Marked at the start, not the end: a save asked for inside the update (the 8x8 frame's
    // commit) must write the state the update has made. Other savers wait for the mutex.
    dirty_ = true;
    // The layer's pending store is prepared only once the mutex is held, so operations can queue
    // switches into it. endUpdate clears the store before unlocking, so the next holder starts
    // empty.
    getLayer()->initPending();
}

void PhysicalCrosspoint::endUpdate()
{
    getLayer()->clearPendingSwitches();
    mutex_.unlock();
}

Qx3ErrorCode PhysicalCrosspoint::execute(PhysicalCrosspointOperationList& operations)
{
    // An empty list takes no lock and notifies nobody.
    if (operations.empty()) {
        return Qx3Error::success;
    }
    beginUpdate();
    // Each batch starts with no recorded changes, so finishExecution reports only this batch's.
    changes_.clear();
    Qx3ErrorCode result = Qx3Error::success;
    for (PhysicalCrosspointOperation& operation : operations) {
        // A refused operation is reported through its result only.
        operation.result = executeOne(operation);
        // Failed operations are kept too; notifyPropertyUpdates skips them by their result.
        executed_.push_back(operation);
        // Overwritten on every pass: results of success, failure, success make the batch answer
        // success.
        result = operation.result;
    }
    // The switches queued by all operations reach the layer once, after the whole batch and before
    // the rooms hear of it.
    getLayer()->apply();
    finishExecution();
    endUpdate();
    return result;
}

Qx3ErrorCode PhysicalCrosspoint::executeOne(const PhysicalCrosspointOperation& operation)
{
    using Op = PhysicalCrosspointOperation;
    PhysicalPort* first = operation.first;
    PhysicalPort* second = operation.second;
    const bool needsSecond = operation.type == Op::Connect || operation.type == Op::Disconnect;
    // Ports of another layer (or none) would corrupt this crosspoint's model.
    if (first == nullptr || first->getCrosspoint() != this ||
        (needsSecond && (second == nullptr || second->getCrosspoint() != this))) {
        return Qx3Error::internalError;
    }
    const Layer* layer = getLayer();
    Qx3ErrorCode result = Qx3Error::success;
    switch (operation.type) {
    case Op::Connect:
        result = connect(first, second, true);
        // On a fully bidirectional layer the reverse path is made only after the forward one
        // succeeded, and a port paired with itself is done once. A failed reverse answers that
        // failure.
        if (result == Qx3Error::success && layer->isFullyBidirectional() && !first->isSamePort(*second)) {
            result = connect(second, first, true);
        }
        return result;
    case Op::Disconnect:
        result = disconnect(first, second, true);
        if (result == Qx3Error::success && layer->isFullyBidirectional() && !first->isSamePort(*second)) {
            result = disconnect(second, first, true);
        }
        return result;
    case Op::DisconnectAllSrc:
        return disconnectAllSources(first);
    case Op::DisconnectAllDst:
        return disconnectAllDestinations(first);
    case Op::DestinationMute:
        return mute(first, PortRole::Destination, operation.value);
    case Op::SourceMute:
        return mute(first, PortRole::Source, operation.value);
    case Op::DestinationLock:
        result = lock(first, PortRole::Destination, operation.value);
        // On a bidirectional layer, locking one role of a port also sets its other role.
        if (result == Qx3Error::success && layer->isBidirectional()) {
            result = lock(first, PortRole::Source, operation.value);
        }
        return result;
    case Op::SourceLock:
        result = lock(first, PortRole::Source, operation.value);
        if (result == Qx3Error::success && layer->isBidirectional()) {
            result = lock(first, PortRole::Destination, operation.value);
        }
        return result;
    case Op::Invalid_Value:
        break;
    }
    // Reached by Invalid_Value and by any value outside the enum.
    return Qx3Error::internalError;
}

void PhysicalCrosspoint::finishExecution()
{
    // Callbacks run with the mutex held and must not execute on this crosspoint.
    for (const ConnectionChange& change : changes_) {
        // A change is reported once for every pair of logical ports, one on each physical port,
        // that belong to the same room. For example, a destination mapped into rooms A and B and a
        // source mapped only into A gives one callback, to A.
        for (LogicalPort* destination : change.destination->getLogicalPorts()) {
            for (LogicalPort* source : change.source->getLogicalPorts()) {
                if (source->getOwner() == destination->getOwner()) {
                    destination->getOwner()->onPhysicalConnectionChanged(change.connected, source,
                                                                         destination);
                }
            }
        }
    }
    changes_.clear();
    if (notifyImmediately) {
        notifyPropertyUpdates();
    }
}

void PhysicalCrosspoint::notifyPropertyUpdates()
{
    enum : uint8_t { Connections = 1, SourceStatus = 2, DestinationStatus = 4 };
    // The mutex is recursive, so this also works when finishExecution calls it inside execute's
    // locked update.
    ScopedLock hold(mutex_);
    // Taken over for the call, so that a callback that comes back here finds its own list.
    std::vector<OwnerMark> marks;
    marks.swap(ownerMarks_);
    const auto markOwners = [&marks](const PhysicalPort* port, uint8_t what) {
        if (port == nullptr) {
            return;
        }
        for (const LogicalPort* logical : port->getLogicalPorts()) {
            const auto found = std::find_if(marks.begin(), marks.end(), [&](const OwnerMark& mark) {
                return mark.owner == logical->getOwner();
            });
            if (found != marks.end()) {
                found->what |= what;
            } else {
                marks.push_back({logical->getOwner(), what});
            }
        }
    };
    using Op = PhysicalCrosspointOperation;
    // Only successful operations mark rooms, and the bits are ORed per owner. A connect and a
    // source mute in the same room leave what at 3, which gives that room two XP-node calls.
    for (const PhysicalCrosspointOperation& operation : executed_) {
        if (operation.result != Qx3Error::success) {
            continue;
        }
        switch (operation.type) {
        case Op::Connect:
        case Op::Disconnect:
            markOwners(operation.first, Connections);
            markOwners(operation.second, Connections);
            break;
        case Op::DisconnectAllSrc:
        case Op::DisconnectAllDst:
            markOwners(operation.first, Connections);
            break;
        case Op::SourceMute:
        case Op::SourceLock:
            markOwners(operation.first, SourceStatus);
            break;
        case Op::DestinationMute:
        case Op::DestinationLock:
            markOwners(operation.first, DestinationStatus);
            break;
        case Op::Invalid_Value:
            break;
        }
    }
    // Cleared here, so an executed operation is reported at most once.
    executed_.clear();
    const LayerType type = getLayer()->getType();
    // Each room is visited once, and each set bit becomes one call carrying this layer's type;
    // rooms without an XP node are passed over.
    for (const OwnerMark& mark : marks) {
        XpPropertyUpdateInterface* xp = mark.owner->getPropertyUpdateInterface();
        if (xp == nullptr) {
            continue;
        }
        if ((mark.what & Connections) != 0) {
            xp->updateDestinationConnectionStatus(type);
        }
        if ((mark.what & SourceStatus) != 0) {
            xp->updateSourcePortStatus(type);
        }
        if ((mark.what & DestinationStatus) != 0) {
            xp->updateDestinationPortStatus(type);
        }
    }
    marks.clear();
    // Emptied and handed back, so ownerMarks_ keeps the vector's capacity for the next call.
    ownerMarks_.swap(marks);
}

void PhysicalCrosspoint::removeAllConnections()
{
    crosspointLog(1, 0, "Removing all connections on %s layer", getLayer()->getName());
    PhysicalCrosspointOperationList operations;
    for (const Matrix* matrix : {outputMatrix_.get(), inputMatrix_.get(), vcpMatrix_.get()}) {
        if (matrix == nullptr) {
            continue;
        }
        // The whole list is built first and run as one batch, so no matrix changes while it is
        // being walked; one DisconnectAllSrc per vertex reaches every destination.
        for (const Matrix::Entry& entry : *matrix) {
            operations.emplace_back(PhysicalCrosspointOperation::DisconnectAllSrc, entry.vertex);
        }
    }
    execute(operations);
    crosspointLog(1, 0, "Removal finished.");
}

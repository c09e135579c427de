/*
 * Builds a room's numbered ports over a layer's physical ports and keeps their edges in step with
 * the physical connections. loadAssignList parses a whole list into physical ports before touching
 * anything. applyAssignList then reuses, re-maps, creates or deletes logical ports by position,
 * and resynchronise rebuilds every destination matrix from the physical crosspoint's current
 * sources. refreshXpNode hands the new counts and statuses to the room's XP node. The three
 * matrices, one per direction, hold the logical ports as raw pointers that the destructor and
 * applyAssignList delete, and assignedPorts_ records which physical ports stand behind them.
 */
#include "crosspoint/LogicalCrosspoint.hpp"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "String/TextRoutines.hpp"
#include "crosspoint/Layer.hpp"
#include "crosspoint/LogicalPort.hpp"
#include "crosspoint/PhysicalCrosspoint.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"
#include "crosspoint/PhysicalPort.hpp"
#include "crosspoint/ScopedCrosspointLock.hpp"
#include "crosspoint/XpPropertyUpdateInterface.hpp"

namespace {

constexpr uint16_t kMaxSubport = 16;

// A C-style "%d" at text: leading blanks and a sign; false when no digit follows. Values
// beyond int are pinned, which every range check then refuses.
bool scanNumber(const char* text, long& value, const char*& end)
{
    char* stop = nullptr;
    errno = 0;
    value = std::strtol(text, &stop, 10);
    if (stop == text) {
        return false;
    }
    if (errno == ERANGE || value > INT_MAX || value < INT_MIN) {
        value = LONG_MAX;
    }
    end = stop;
    return true;
}

} // namespace

LogicalCrosspoint::LogicalCrosspoint(const char* roomName, Layer* layer)
    : Crosspoint(layer), roomName_(roomName != nullptr ? roomName : "", 8)
{
    const PhysicalCrosspointManager& manager = PhysicalCrosspointManager::instance();
    inputCapacity_ = manager.getInputCount();
    outputCapacity_ = manager.getOutputCount();
    // Not the layer's VCP count: the assign list may name at most one VCP per output.
    vcpCapacity_ = manager.getOutputCount();
    outputMatrix_ = std::make_unique<Matrix>(PortDirection::Output, outputCapacity_);
    inputMatrix_ = std::make_unique<Matrix>(PortDirection::Input, inputCapacity_);
    vcpMatrix_ = std::make_unique<Matrix>(PortDirection::Vcp, vcpCapacity_);
}

LogicalCrosspoint::~LogicalCrosspoint()
{
    // The matrices still hold the pointers while the ports are deleted; they are freed only
    // afterwards, when the unique_ptr members are destroyed.
    for (Matrix* matrix : {outputMatrix_.get(), inputMatrix_.get(), vcpMatrix_.get()}) {
        for (uint16_t index = 0; index < matrix->size(); ++index) {
            delete matrix->at(index);
        }
    }
}

PhysicalCrosspoint* LogicalCrosspoint::physical() const
{
    // The layer's own back pointer: the crosspoint that owns the layer, whether or not the
    // manager lists it.
    return getLayer() != nullptr ? getLayer()->getCrosspoint() : nullptr;
}

void LogicalCrosspoint::onPhysicalConnectionChanged(bool connected, LogicalPort* source,
                                                    LogicalPort* destination)
{
    // The edge goes into the destination's matrix: an output fed by an input is recorded in the
    // output matrix. A null destination, or one whose direction has no matrix, is ignored.
    Matrix* matrix = destination != nullptr ? getMatrix(destination->getDirection()) : nullptr;
    if (matrix == nullptr) {
        return;
    }
    if (connected) {
        matrix->addEdge(source, destination);
    } else {
        matrix->removeEdge(source, destination);
    }
}

LogicalCrosspoint::Matrix* LogicalCrosspoint::getMatrix(PortDirection direction) const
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

LogicalPort* LogicalCrosspoint::getPort(PortDirection direction, uint16_t number) const
{
    const Matrix* matrix = getMatrix(direction);
    // Logical numbers are 1-based and matrix positions 0-based, so port I3 sits at position 2;
    // number 0 is refused before the subtraction would wrap to 65535.
    return matrix != nullptr && number > 0 ? matrix->at(static_cast<uint16_t>(number - 1)) : nullptr;
}

uint16_t LogicalCrosspoint::getPortCount(PortDirection direction) const
{
    const Matrix* matrix = getMatrix(direction);
    return matrix != nullptr ? matrix->size() : 0;
}

uint16_t LogicalCrosspoint::getCapacity(PortDirection direction) const
{
    switch (direction) {
    case PortDirection::Output:
        return outputCapacity_;
    case PortDirection::Input:
        return inputCapacity_;
    case PortDirection::Vcp:
        return vcpCapacity_;
    }
    return 0;
}

namespace {

void appendPorts(LogicalCrosspoint::PortList& list, const LogicalCrosspoint::Matrix& matrix)
{
    for (const auto& entry : matrix) {
        list.push_back(entry.vertex);
    }
}

} // namespace

LogicalCrosspoint::PortList LogicalCrosspoint::getSourcePorts() const
{
    PortList ports;
    const Layer* layer = getLayer();
    if (layer->inputsAreSources()) {
        appendPorts(ports, *inputMatrix_);
    }
    if (layer->outputsAreSources()) {
        appendPorts(ports, *outputMatrix_);
    }
    if (layer->hasVcpPorts()) {
        appendPorts(ports, *vcpMatrix_);
    }
    return ports;
}

LogicalCrosspoint::PortList LogicalCrosspoint::getDestinationPorts() const
{
    PortList ports;
    const Layer* layer = getLayer();
    if (layer->outputsAreDestinations()) {
        appendPorts(ports, *outputMatrix_);
    }
    if (layer->inputsAreDestinations()) {
        appendPorts(ports, *inputMatrix_);
    }
    if (layer->hasVcpPorts()) {
        appendPorts(ports, *vcpMatrix_);
    }
    return ports;
}

uint16_t LogicalCrosspoint::getSourcePortCount() const
{
    // Counts a freshly built list, so each call copies every pointer; the size is cast to
    // uint16_t.
    return static_cast<uint16_t>(getSourcePorts().size());
}

uint16_t LogicalCrosspoint::getDestinationPortCount() const
{
    return static_cast<uint16_t>(getDestinationPorts().size());
}

int LogicalCrosspoint::getSourceListSize() const
{
    const Layer* layer = getLayer();
    return (layer->inputsAreSources() ? inputMatrix_->size() : 0) +
           (layer->outputsAreSources() ? outputMatrix_->size() : 0) + vcpMatrix_->size();
}

int LogicalCrosspoint::getDestinationListSize() const
{
    const Layer* layer = getLayer();
    return (layer->outputsAreDestinations() ? outputMatrix_->size() : 0) +
           (layer->inputsAreDestinations() ? inputMatrix_->size() : 0) + vcpMatrix_->size();
}

int LogicalCrosspoint::getDestinationConnectionListSize() const
{
    return getDestinationListSize();
}

LogicalPort* LogicalCrosspoint::findPortByName(const char* name, const PortList& ports)
{
    if (name == nullptr) {
        return nullptr;
    }
    for (LogicalPort* port : ports) {
        if (std::strcmp(port->getName(), name) == 0) {
            return port;
        }
    }
    return nullptr;
}

LogicalPort* LogicalCrosspoint::findPortByPhysicalId(PortId id) const
{
    const PhysicalCrosspoint* crosspoint = physical();
    const PhysicalPort* port = crosspoint != nullptr ? crosspoint->getPortById(id) : nullptr;
    if (port == nullptr) {
        return nullptr;
    }
    // A physical port may carry logical ports of several rooms; only the one whose owner is this
    // crosspoint is answered.
    for (LogicalPort* logical : port->getLogicalPorts()) {
        if (logical->getOwner() == this) {
            return logical;
        }
    }
    return nullptr;
}

Qx3ErrorCode LogicalCrosspoint::loadAssignList(PortDirection direction, const String& text)
{
    // The global crosspoint lock keeps commands of every room out while the ports of this one are
    // replaced.
    ScopedCrosspointLock hold(PhysicalCrosspointManager::crosspointLock);
    if (getMatrix(direction) == nullptr) {
        return Qx3Error::invalidValue;
    }
    std::vector<PhysicalPort*> entries;
    // Parsing only fills entries; an error returns before applyAssignList, so a faulty list leaves
    // ports, edges and the XP node unchanged.
    const Qx3ErrorCode result = parseAssignList(direction, text, entries);
    if (result != Qx3Error::success) {
        return result;
    }
    applyAssignList(direction, entries);
    const Layer* layer = getLayer();
    // Every destination matrix is rebuilt, not only the loaded direction's: re-mapping inputs
    // changes which logical sources feed the outputs' edges.
    if (layer->outputsAreDestinations()) {
        resynchronise(outputMatrix_.get());
    }
    if (layer->inputsAreDestinations()) {
        resynchronise(inputMatrix_.get());
    }
    if (layer->hasVcpPorts()) {
        resynchronise(vcpMatrix_.get());
    }
    refreshXpNode(direction);
    return Qx3Error::success;
}

// Items such as "I3", "i3", "O12", "I3.2" (sub-port, 1-based), "V1"; a first character that is
// no direction letter stands for the list's own direction and is consumed all the same.
Qx3ErrorCode LogicalCrosspoint::parseAssignList(PortDirection direction, const String& text,
                                                std::vector<PhysicalPort*>& entries) const
{
    const PhysicalCrosspoint* crosspoint = physical();
    const Layer* layer = getLayer();
    String rest(text);
    // Splitting stops at an empty item; the rest, ";" included, then fails as one item.
    const std::vector<String> items = splitString(rest, ';', false);
    std::set<PortId> seen;
    for (const String& item : items) {
        PortDirection itemDirection = direction;
        // item[0] is read even when it is no letter, so "X3" parses as port 3 of the list's own
        // direction, while a bare "3" leaves no digit after its first character and is refused.
        switch (std::toupper(static_cast<unsigned char>(item[0]))) {
        case 'O':
            itemDirection = PortDirection::Output;
            break;
        case 'I':
            itemDirection = PortDirection::Input;
            break;
        case 'V':
            itemDirection = PortDirection::Vcp;
            break;
        default:
            break;
        }
        long number = 0;
        long subport = 1;
        const char* end = nullptr;
        if (!scanNumber(item.c_str() + 1, number, end)) {
            return Qx3Error::invalidValue;
        }
        // Tracing "I3.2": the number scan stops at "." and the sub-port scan reads 2 and moves end
        // past it. A "." without digits leaves hasSubport false and end unchanged.
        const bool hasSubport = *end == '.' && scanNumber(end + 1, subport, end);
        if (hasSubport && direction == PortDirection::Vcp) {
            return Qx3Error::invalidValue;
        }
        // On a layer without sub-ports only ".1" is accepted, and it is then treated like no
        // sub-port at all.
        if (hasSubport && subport != 1 && layer->getSubportCount() == 0) {
            return Qx3Error::invalidValue;
        }
        if (!hasSubport || layer->getSubportCount() == 0) {
            subport = 1;
        }
        // An item that names another direction than the list, such as "O12" in an input list, is
        // refused here, and so are number 0 and any pinned overflow.
        if (subport < 1 || subport > kMaxSubport || number < 1 || number > kMaxPortNumber ||
            itemDirection != direction || crosspoint == nullptr) {
            return Qx3Error::invalidValue;
        }
        PhysicalPort* port = nullptr;
        // VCPs are bounded by the layer's VCP count and always use sub-port 0; other directions
        // map sub-port n to index n - 1.
        if (direction == PortDirection::Vcp) {
            if (number > layer->getVcpPortCount()) {
                return Qx3Error::invalidValue;
            }
            port = crosspoint->getPort(PortDirection::Vcp, static_cast<uint16_t>(number), 0);
        } else {
            port = crosspoint->getPort(direction, static_cast<uint16_t>(number),
                                       static_cast<uint16_t>(subport - 1));
        }
        // The set refuses a physical port named twice, for example "I3;I3.1" on a layer without
        // sub-ports, where both map to sub-port 0.
        if (port == nullptr || !seen.insert(port->getId()).second) {
            return Qx3Error::invalidValue;
        }
        entries.push_back(port);
    }
    // The capacity is tested only after every item has parsed, so an over-long list fails even
    // when each item is valid.
    return entries.size() > getCapacity(direction) ? Qx3Error::invalidValue : Qx3Error::success;
}

void LogicalCrosspoint::mapPort(LogicalPort* port, PhysicalPort* physicalPort)
{
    port->setPhysicalPort(physicalPort);
    physicalPort->addLogicalPort(port);
}

// Position i of the list becomes logical port i + 1; a port that keeps its physical port keeps
// its edges, a re-mapped one is put right by the re-synchronisation.
void LogicalCrosspoint::applyAssignList(PortDirection direction, const std::vector<PhysicalPort*>& entries)
{
    Matrix* matrix = getMatrix(direction);
    const size_t existing = matrix->size();
    for (size_t index = 0; index < entries.size(); ++index) {
        PhysicalPort* entry = entries[index];
        // Positions beyond the current size create logical ports numbered index + 1; when addPort
        // refuses one, the unique_ptr deletes it and that entry is skipped.
        if (index >= existing) {
            auto port = std::make_unique<LogicalPort>(direction, static_cast<uint16_t>(index + 1), this);
            if (!matrix->addPort(port.get())) {
                continue;
            }
            mapPort(port.release(), entry);
            continue;
        }
        LogicalPort* port = matrix->at(static_cast<uint16_t>(index));
        PhysicalPort* old = port->getPhysicalPort();
        if (old != nullptr && old->isSamePort(*entry)) {
            continue;
        }
        if (old != nullptr) {
            old->removeLogicalPort(port);
            // The old physical port leaves assignedPorts_ here even if another position still uses
            // it; the insert after the loops restores every listed port.
            assignedPorts_.erase(old);
        }
        mapPort(port, entry);
    }
    // Trims surplus ports from the end: with 5 ports and a 3-entry list, ports 5 and then 4 are
    // removed, highest first, so each removeAt takes the last position.
    for (size_t index = existing; index > entries.size(); --index) {
        LogicalPort* port = matrix->at(static_cast<uint16_t>(index - 1));
        if (port->getPhysicalPort() != nullptr) {
            assignedPorts_.erase(port->getPhysicalPort());
        }
        matrix->removeAt(static_cast<uint16_t>(index - 1));
        dropSourceEdges(port);
        delete port; // leaves the physical port's list
    }
    assignedPorts_.insert(entries.begin(), entries.end());
}

// A port about to be deleted leaves every destination it feeds, so that no matrix keeps a
// pointer to it.
void LogicalCrosspoint::dropSourceEdges(LogicalPort* port)
{
    for (Matrix* matrix : {outputMatrix_.get(), inputMatrix_.get(), vcpMatrix_.get()}) {
        for (LogicalPort* destination : matrix->getVerticesOf(port)) {
            matrix->removeEdge(port, destination);
        }
    }
}

// The edges of every destination become the physical connections between ports of this room.
void LogicalCrosspoint::resynchronise(Matrix* matrix)
{
    PhysicalCrosspoint* crosspoint = physical();
    if (crosspoint == nullptr) {
        return;
    }
    // Connections change under the layer's mutex; a batch must not run while they are read.
    ScopedCrosspointLock hold(crosspoint->getMutex());
    for (uint16_t index = 0; index < matrix->size(); ++index) {
        LogicalPort* destination = matrix->at(index);
        // Every edge of the destination is first removed through the callback, so an override sees
        // each disconnect before the rebuild.
        for (LogicalPort* source : matrix->getAdjacent(destination)) {
            onPhysicalConnectionChanged(false, source, destination);
        }
        // A destination without a physical port ends up with no edges.
        if (destination->getPhysicalPort() == nullptr) {
            continue;
        }
        for (const PhysicalPort* source : crosspoint->getSourcesOf(destination->getPhysicalPort())) {
            // A copy: the callback may be overridden and must not change the list under us.
            const std::vector<LogicalPort*> logicalSources = source->getLogicalPorts();
            for (LogicalPort* logical : logicalSources) {
                // Sources of other rooms that feed the same physical port are skipped, because
                // this matrix holds only this room's ports.
                if (logical->getOwner() == this) {
                    onPhysicalConnectionChanged(true, logical, destination);
                }
            }
        }
    }
}

void LogicalCrosspoint::refreshXpNode(PortDirection direction)
{
    XpPropertyUpdateInterface* xp = propertyUpdate_;
    if (xp == nullptr) {
        return;
    }
    const Layer* layer = getLayer();
    bool sourceRole = true;
    bool destinationRole = true;
    // Only the roles the loaded direction plays are refreshed; a VCP list keeps both roles true,
    // since VCPs are listed among both sources and destinations.
    if (direction == PortDirection::Output) {
        sourceRole = layer->outputsAreSources();
        destinationRole = layer->outputsAreDestinations();
    } else if (direction == PortDirection::Input) {
        sourceRole = layer->inputsAreSources();
        destinationRole = layer->inputsAreDestinations();
    }
    if (sourceRole) {
        xp->setPortCount(PortRole::Source, static_cast<uint32_t>(getSourceListSize()));
    }
    if (destinationRole) {
        xp->setPortCount(PortRole::Destination, static_cast<uint32_t>(getDestinationListSize()));
    }
    // The connection count and status are refreshed for every list, because any change of ports
    // alters the destination connection list.
    xp->setConnectionCount(static_cast<uint32_t>(getDestinationConnectionListSize()));
    const LayerType type = layer->getType();
    if (sourceRole) {
        xp->updateSourcePortStatus(type);
        xp->updateSourcePortGuiStatus(type);
    }
    if (destinationRole) {
        xp->updateDestinationPortStatus(type);
        xp->updateDestinationPortGuiStatus(type);
    }
    xp->updateDestinationConnectionStatus(type);
}

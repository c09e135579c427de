// The switching commands of a room layer: texts in the room's port names become queued
// operations, committed to the layer's physical crosspoint.
#include <cstring>

#include "crosspoint/CrosspointLog.hpp"
#include "crosspoint/Layer.hpp"
#include "crosspoint/LogicalCrosspoint.hpp"
#include "crosspoint/LogicalPort.hpp"
#include "crosspoint/PhysicalCrosspoint.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"
#include "crosspoint/PhysicalPort.hpp"
#include "crosspoint/ScopedCrosspointLock.hpp"

namespace {

using Op = PhysicalCrosspointOperation;

// A command that commits several batches keeps the XP nodes quiet until its end and refreshes
// them once there, on every way out. Also drops whatever a refused item left queued.
class BatchFrame {
public:
    // Turns off the static PhysicalCrosspoint::notifyImmediately flag only when active. The flag
    // belongs to the class, not to one crosspoint, so it stays off for every crosspoint until the
    // destructor runs.
    BatchFrame(PhysicalCrosspoint* crosspoint, PhysicalCrosspointOperationList& pending, bool active)
        : crosspoint_(crosspoint), pending_(pending), active_(active)
    {
        if (active_) {
            PhysicalCrosspoint::notifyImmediately = false;
        }
    }
    // Runs on every return path of the command that owns the frame. It sends the held property
    // updates first and only then sets the flag back to true. Clearing the queue last drops
    // whatever a refused item left behind, so nothing carries over into the next command.
    ~BatchFrame()
    {
        if (!active_) {
            return;
        }
        crosspoint_->notifyPropertyUpdates();
        PhysicalCrosspoint::notifyImmediately = true;
        pending_.clear();
    }
    // Copying is deleted so that the flag is restored and the queue is cleared exactly once.
    BatchFrame(const BatchFrame&) = delete;
    BatchFrame& operator=(const BatchFrame&) = delete;

private:
    PhysicalCrosspoint* crosspoint_;
    // A reference to the LogicalCrosspoint's own queue, so the frame must not outlive that object.
    PhysicalCrosspointOperationList& pending_;
    // False makes the frame do nothing. switchMulti uses this when commitNow is false, so that the
    // queued operations survive for its caller (applyPreset) to commit.
    bool active_;
};

// Commands that work through items answer the code recorded last.
class Codes {
public:
    // Success never overwrites a stored failure. Items failing with notExists, then syntaxError,
    // then succeeding leave syntaxError as last(); a run with no failures leaves success.
    void record(Qx3ErrorCode code)
    {
        if (code != Qx3Error::success) {
            last_ = code;
        }
    }
    Qx3ErrorCode last() const { return last_; }

private:
    Qx3ErrorCode last_ = Qx3Error::success;
};

// Only the exact text "0" matches; "00" or " 0" are treated as port names.
bool isZeroText(const String& text)
{
    return std::strcmp(text.c_str(), "0") == 0;
}

} // namespace

// first must not be null; second is only used by two-port operations such as Connect. value
// carries the on/off state for mute and lock operations.
void LogicalCrosspoint::queue(Op::Type type, LogicalPort* first, LogicalPort* second, bool value)
{
    pending_.emplace_back(type, first->getPhysicalPort(),
                          second != nullptr ? second->getPhysicalPort() : nullptr, value);
}

// Pops from the back until the queue is mark long, so entries queued before the mark stay. A mark
// at or beyond the current size leaves the queue unchanged.
void LogicalCrosspoint::discardPendingFrom(size_t mark)
{
    while (pending_.size() > mark) {
        pending_.pop_back();
    }
}

// Takes the manager lock even though some callers already hold it (xpSwitch reaches this through
// queueSwitch).
Qx3ErrorCode LogicalCrosspoint::commit()
{
    ScopedCrosspointLock hold(PhysicalCrosspointManager::crosspointLock);
    Qx3ErrorCode firstFailure = Qx3Error::success;
    return commitPending(firstFailure);
}

// Used directly by applyPreset, which needs the first failing operation rather than execute's
// overall result. The queue is cleared on every path after the check for an empty queue, so a
// commit never leaves operations behind.
Qx3ErrorCode LogicalCrosspoint::commitPending(Qx3ErrorCode& firstFailure)
{
    firstFailure = Qx3Error::success;
    // An empty queue succeeds without touching the physical crosspoint.
    if (pending_.empty()) {
        return Qx3Error::success;
    }
    // Stable: disconnects ahead of everything else, the queued order kept otherwise.
    pending_.sort(Op::isBefore);
    // unique only removes equal neighbours, for example two identical DisconnectAllSrc entries for
    // one port that were queued back to back.
    pending_.unique();
    PhysicalCrosspoint* crosspoint = physical();
    // With no physical crosspoint, both the result and firstFailure become internalError, and the
    // queue is still dropped.
    Qx3ErrorCode result = Qx3Error::internalError;
    if (crosspoint != nullptr) {
        result = crosspoint->execute(pending_);
        firstFailure = firstFailedResult(pending_);
    } else {
        firstFailure = result;
    }
    pending_.clear();
    return result;
}

// Expects physical() to be non-null; each caller tests it first.
Qx3ErrorCode LogicalCrosspoint::checkDestination(const LogicalPort* port) const
{
    const PhysicalPort* target = port != nullptr ? port->getPhysicalPort() : nullptr;
    if (target == nullptr) {
        return Qx3Error::notExists;
    }
    if (target->isLocked(PortRole::Destination)) {
        return Qx3Error::accessDenied;
    }
    const PhysicalCrosspoint* crosspoint = physical();
    // Switching a destination disconnects all of its current sources, so one source that is locked
    // as Source blocks the destination.
    if (crosspoint->isAnyLocked(crosspoint->getSourcesOf(target), PortRole::Source)) {
        return Qx3Error::accessDenied;
    }
    return Qx3Error::success;
}

Qx3ErrorCode LogicalCrosspoint::checkSource(const LogicalPort* port) const
{
    const PhysicalPort* source = port != nullptr ? port->getPhysicalPort() : nullptr;
    if (source == nullptr) {
        return Qx3Error::notExists;
    }
    return source->isLocked(PortRole::Source) ? Qx3Error::accessDenied : Qx3Error::success;
}

// "0" (no source) or names separated by ","; the first refused name ends the list.
Qx3ErrorCode LogicalCrosspoint::parseSourceList(const String& text, PortList& ports) const
{
    ports.clear();
    if (text.length() == 0) {
        return Qx3Error::syntaxError;
    }
    // "0" succeeds with an empty list, so queueSwitch then only disconnects the destination.
    if (isZeroText(text)) {
        return Qx3Error::success;
    }
    const PhysicalCrosspoint* crosspoint = physical();
    const PortList sources = getSourcePorts();
    const bool fullyBidirectional = getLayer()->isFullyBidirectional();
    for (const String& name : splitText(text, ',')) {
        LogicalPort* port = findPortByName(name.c_str(), sources);
        if (port == nullptr) {
            return Qx3Error::notExists;
        }
        const PhysicalPort* source = port->getPhysicalPort();
        if (source->isLocked(PortRole::Source)) {
            return Qx3Error::accessDenied;
        }
        // On a fully bidirectional layer, queueSwitch disconnects the source's current partner, so
        // a locked partner refuses the source.
        if (fullyBidirectional &&
            crosspoint->isAnyLocked(crosspoint->getSourcesOf(source), PortRole::Source)) {
            return Qx3Error::accessDenied;
        }
        ports.push_back(port);
    }
    // The limit is checked after all names. With getMaxSrcToDst() of 2, "I1,I2,I3" gives
    // invalidValue even though each name is valid. A repeated name counts each time.
    return ports.size() > getLayer()->getMaxSrcToDst() ? Qx3Error::invalidValue : Qx3Error::success;
}

// Checks and disconnect decisions read the current connections, not anything queued earlier in the
// same batch. The sort in commitPending runs the queued disconnects before the connects.
Qx3ErrorCode LogicalCrosspoint::queueSwitch(const PortList& sources, LogicalPort* destination, bool commitNow)
{
    const PhysicalCrosspoint* crosspoint = physical();
    if (!crosspoint->getSourcesOf(destination->getPhysicalPort()).empty()) {
        queue(Op::DisconnectAllSrc, destination);
    }
    const bool fullyBidirectional = getLayer()->isFullyBidirectional();
    for (LogicalPort* source : sources) {
        // A port of a fully bidirectional layer has one partner: its old one goes first.
        if (fullyBidirectional && !crosspoint->getSourcesOf(source->getPhysicalPort()).empty()) {
            queue(Op::DisconnectAllSrc, source);
        }
        queue(Op::Connect, source, destination);
    }
    // && binds tighter than ?:, so commit() runs only when something is queued and commitNow is
    // set. Otherwise the operations stay in pending_ for the caller.
    return !pending_.empty() && commitNow ? commit() : Qx3Error::success;
}

// Items have the form "sources:destination" separated by ";". Each accepted item is committed on
// its own, while the frame holds property notifications back until the end. For
// "I1:O1;bad;I2,I3:O2", the first and third items switch and the call returns syntaxError.
Qx3ErrorCode LogicalCrosspoint::xpSwitch(const String& text)
{
    ScopedCrosspointLock hold(PhysicalCrosspointManager::crosspointLock);
    if (text.length() == 0) {
        return Qx3Error::syntaxError;
    }
    if (physical() == nullptr) {
        return Qx3Error::internalError;
    }
    const PortList destinations = getDestinationPorts();
    BatchFrame frame(physical(), pending_, true);
    Codes codes;
    for (const String& item : splitText(text, ';')) {
        const std::vector<String> parts = splitText(item, ':');
        if (parts.size() != 2) {
            codes.record(Qx3Error::syntaxError);
            continue;
        }
        PortList sources;
        Qx3ErrorCode code = parseSourceList(parts[0], sources);
        if (code != Qx3Error::success) {
            codes.record(code);
            continue;
        }
        bool ok = true;
        const std::vector<String> tokens = splitTokens(parts[1], ok);
        if (!ok) {
            codes.record(Qx3Error::invalidValue);
            continue;
        }
        // The destination side must be exactly one token; "I1:O1,O2" is a syntaxError.
        if (tokens.size() != 1) {
            codes.record(Qx3Error::syntaxError);
            continue;
        }
        LogicalPort* destination = findPortByName(tokens[0].c_str(), destinations);
        code = checkDestination(destination);
        if (code != Qx3Error::success) {
            codes.record(code);
            continue;
        }
        // queueSwitch commits immediately here, so a failure in a later item does not undo earlier
        // switches.
        codes.record(queueSwitch(sources, destination, true));
    }
    return codes.last();
}

// "0" disconnects every destination that can be switched; a port name connects that one source to
// all of them.
Qx3ErrorCode LogicalCrosspoint::switchAll(const String& text)
{
    ScopedCrosspointLock hold(PhysicalCrosspointManager::crosspointLock);
    if (physical() == nullptr) {
        return Qx3Error::internalError;
    }
    LogicalPort* source = nullptr;
    if (!isZeroText(text)) {
        // A port on a fully bidirectional layer can have only one partner, so one source cannot
        // feed every destination.
        if (getLayer()->isFullyBidirectional()) {
            return Qx3Error::illegalOperation;
        }
        source = findPortByName(text.c_str(), getSourcePorts());
        const Qx3ErrorCode code = checkSource(source);
        if (code != Qx3Error::success) {
            return code;
        }
    }
    // Locked destinations are left out without a word.
    PortList destinations;
    for (LogicalPort* destination : getDestinationPorts()) {
        if (checkDestination(destination) == Qx3Error::success) {
            destinations.push_back(destination);
        }
    }
    // Also reached when every destination is locked.
    if (destinations.empty()) {
        return Qx3Error::notExists;
    }
    for (LogicalPort* destination : destinations) {
        queue(Op::DisconnectAllSrc, destination);
        if (source != nullptr) {
            queue(Op::Connect, source, destination);
        }
    }
    // All destinations go through a single commit, so no BatchFrame is needed here.
    const Qx3ErrorCode result = commit();
    pending_.clear();
    return result;
}

// Item i belongs to the i-th destination. "I1;;0" connects I1 to the first destination, leaves the
// second unchanged, and disconnects the third.
Qx3ErrorCode LogicalCrosspoint::switchMulti(const String& text, bool commitNow)
{
    ScopedCrosspointLock hold(PhysicalCrosspointManager::crosspointLock);
    if (text.length() == 0) {
        return Qx3Error::syntaxError;
    }
    if (physical() == nullptr) {
        return Qx3Error::internalError;
    }
    const PortList destinations = getDestinationPorts();
    // With commitNow false the frame stays inactive and the queued switches outlive this call.
    BatchFrame frame(physical(), pending_, commitNow);
    Codes codes;
    const std::vector<String> items = splitText(text, ';');
    for (size_t index = 0; index < items.size(); ++index) {
        if (items[index].length() == 0) {
            continue; // this destination stays as it is
        }
        PortList sources;
        Qx3ErrorCode code = parseSourceList(items[index], sources);
        if (code != Qx3Error::success) {
            codes.record(code);
            continue;
        }
        // Tested only after the item has parsed. The early return keeps everything already
        // committed, or already queued when commitNow is false.
        if (index >= destinations.size()) {
            return Qx3Error::invalidValue;
        }
        code = checkDestination(destinations[index]);
        if (code != Qx3Error::success) {
            codes.record(code);
            continue;
        }
        codes.record(queueSwitch(sources, destinations[index], commitNow));
    }
    return codes.last();
}

// Each item is queued and committed on its own, and the frame defers notifications until all items
// are done.
Qx3ErrorCode LogicalCrosspoint::connect(const String& text)
{
    ScopedCrosspointLock hold(PhysicalCrosspointManager::crosspointLock);
    if (physical() == nullptr) {
        return Qx3Error::internalError;
    }
    BatchFrame frame(physical(), pending_, true);
    Codes codes;
    for (const String& item : splitText(text, ';')) {
        // Marks the queue so that a refused item can remove only what it queued itself.
        const size_t mark = pending_.size();
        Qx3ErrorCode unresolved = Qx3Error::success;
        const Qx3ErrorCode code = connectItem(item, unresolved);
        // Recorded before the item's own code, so a real failure of the same item wins as last().
        codes.record(unresolved);
        if (code != Qx3Error::success) {
            // queueConnections commits as its last step, so this only removes operations left by
            // an item refused before its commit.
            discardPendingFrom(mark);
            codes.record(code);
        }
    }
    return codes.last();
}

// "I1,I2:O3" connects every pair, "I1xO3" disconnects it; a "-" port first loses all its
// other connections. Names that resolve to no port are left out; unresolved is then 4.
Qx3ErrorCode LogicalCrosspoint::connectItem(const String& item, Qx3ErrorCode& unresolved)
{
    char separator = ':';
    if (item.find(':') == String::npos) {
        if (item.find('x') == String::npos) {
            return Qx3Error::invalidValue;
        }
        separator = 'x';
    }
    const bool connectForm = separator == ':';
    const std::vector<String> sides = splitText(item, separator);
    if (sides.size() != 2) {
        return Qx3Error::invalidValue;
    }
    bool sourcesOk = true;
    bool destinationsOk = true;
    const std::vector<String> sourceTokens = splitTokens(sides[0], sourcesOk);
    const std::vector<String> destinationTokens = splitTokens(sides[1], destinationsOk);
    if (!sourcesOk || !destinationsOk) {
        return Qx3Error::invalidValue;
    }
    // Tokens that resolve to no port are skipped and mark unresolved, so "I1,I9:O2" with no I9
    // still connects I1 to O2.
    const auto resolve = [this, &unresolved](const std::vector<String>& tokens) {
        ConnectPortList ports;
        for (const String& token : tokens) {
            bool exclusive = false;
            LogicalPort* port = resolveConnectPort(token, exclusive);
            if (port == nullptr) {
                unresolved = Qx3Error::invalidValue;
                continue;
            }
            ports.push_back({port, exclusive});
        }
        return ports;
    };
    const ConnectPortList sources = resolve(sourceTokens);
    const ConnectPortList destinations = resolve(destinationTokens);
    // Also reached when every token on one side was unresolved.
    if (sources.empty() || destinations.empty()) {
        return Qx3Error::notExists;
    }
    // Every check runs before anything is queued. The exclusive disconnects are queued before the
    // pair operations.
    Qx3ErrorCode code = checkConnectSources(sources, connectForm);
    if (code == Qx3Error::success) {
        code = checkConnectDestinations(destinations, connectForm);
    }
    if (code == Qx3Error::success) {
        code = queueDisconnectAll(sources, true);
    }
    if (code == Qx3Error::success) {
        code = queueDisconnectAll(destinations, false);
    }
    if (code == Qx3Error::success) {
        code = queueConnections(sources, destinations, connectForm);
    }
    return code;
}

// An optional "-", then a port name whose upper-case letter picks the matrix.
LogicalPort* LogicalCrosspoint::resolveConnectPort(const String& token, bool& exclusive) const
{
    const char* name = token.c_str();
    exclusive = *name == '-';
    if (exclusive) {
        ++name;
    }
    const Matrix* matrix = nullptr;
    switch (*name) {
    case 'I':
        matrix = inputMatrix_.get();
        break;
    case 'O':
        matrix = outputMatrix_.get();
        break;
    case 'V':
        matrix = vcpMatrix_.get();
        break;
    default:
        return nullptr;
    }
    for (const auto& entry : *matrix) {
        if (std::strcmp(entry.vertex->getName(), name) == 0) {
            return entry.vertex;
        }
    }
    return nullptr;
}

Qx3ErrorCode LogicalCrosspoint::checkConnectSources(const ConnectPortList& sources, bool connectForm) const
{
    const Layer* layer = getLayer();
    for (const ConnectPort& source : sources) {
        // A locked source is refused in both forms. The layer's direction rules apply only when
        // connecting.
        if (source.port->getPhysicalPort()->isLocked(PortRole::Source)) {
            return Qx3Error::accessDenied;
        }
        const PortDirection direction = source.port->getDirection();
        if (connectForm && ((direction == PortDirection::Output && !layer->outputsAreSources()) ||
                            (direction == PortDirection::Input && !layer->inputsAreSources()))) {
            return Qx3Error::illegalOperation;
        }
    }
    return Qx3Error::success;
}

Qx3ErrorCode LogicalCrosspoint::checkConnectDestinations(const ConnectPortList& destinations,
                                                         bool connectForm) const
{
    const Layer* layer = getLayer();
    for (const ConnectPort& destination : destinations) {
        if (destination.port->getPhysicalPort()->isLocked(PortRole::Destination)) {
            return Qx3Error::accessDenied;
        }
        if (!connectForm) {
            // A "-" destination has no meaning when disconnecting a pair.
            if (destination.exclusive) {
                return Qx3Error::syntaxError;
            }
            continue;
        }
        const PortDirection direction = destination.port->getDirection();
        if ((direction == PortDirection::Output && !layer->outputsAreDestinations()) ||
            (direction == PortDirection::Input && !layer->inputsAreDestinations())) {
            return Qx3Error::illegalOperation;
        }
        // An exclusive destination skips this capacity test because its sources are queued for
        // removal. The int cast keeps the subtraction signed. With a maximum of 1 and one source
        // already connected, 1 - 1 = 0 gives alreadyExists.
        if (!destination.exclusive) {
            const int used = getMatrix(direction)->getAdjacentCount(destination.port);
            if (static_cast<int>(layer->getMaxSrcToDst()) - used <= 0) {
                return Qx3Error::alreadyExists;
            }
        }
    }
    return Qx3Error::success;
}

// A "-" source loses all its destinations, a "-" destination all its sources, unless one of
// those peers is locked as source.
Qx3ErrorCode LogicalCrosspoint::queueDisconnectAll(const ConnectPortList& ports, bool sources)
{
    const PhysicalCrosspoint* crosspoint = physical();
    for (const ConnectPort& entry : ports) {
        if (!entry.exclusive) {
            continue;
        }
        const PhysicalPort* port = entry.port->getPhysicalPort();
        const PhysicalCrosspoint::PortList peers =
            sources ? crosspoint->getDestinationsOf(port) : crosspoint->getSourcesOf(port);
        if (crosspoint->isAnyLocked(peers, PortRole::Source)) {
            return Qx3Error::accessDenied;
        }
        queue(sources ? Op::DisconnectAllDst : Op::DisconnectAllSrc, entry.port);
    }
    return Qx3Error::success;
}

Qx3ErrorCode LogicalCrosspoint::queueConnections(const ConnectPortList& sources,
                                                 const ConnectPortList& destinations, bool connectForm)
{
    for (const ConnectPort& destination : destinations) {
        // The matrix is chosen by the destination's direction, and the pair is looked up in it.
        const Matrix* matrix = getMatrix(destination.port->getDirection());
        for (const ConnectPort& source : sources) {
            const bool connected = matrix->hasEdge(source.port, destination.port);
            if (!connectForm && !connected) {
                return Qx3Error::notExists;
            }
            // Existing edges are read before the queued exclusive disconnects have run.
            if (connectForm && connected) {
                return Qx3Error::alreadyExists;
            }
            queue(connectForm ? Op::Connect : Op::Disconnect, source.port, destination.port);
        }
    }
    // Commits everything this item queued, including its exclusive disconnects.
    return commit();
}

// The four wrappers differ only in the role and in the last argument, which is true for mute and
// false for lock.
Qx3ErrorCode LogicalCrosspoint::muteSource(const String& text, bool on)
{
    return setPortFlags(text, on, PortRole::Source, true);
}

Qx3ErrorCode LogicalCrosspoint::muteDestination(const String& text, bool on)
{
    return setPortFlags(text, on, PortRole::Destination, true);
}

Qx3ErrorCode LogicalCrosspoint::lockSource(const String& text, bool on)
{
    return setPortFlags(text, on, PortRole::Source, false);
}

Qx3ErrorCode LogicalCrosspoint::lockDestination(const String& text, bool on)
{
    return setPortFlags(text, on, PortRole::Destination, false);
}

// Names separated by ";"; ports already in that state, unknown names and (for mutes) locked
// ports are skipped, and a name longer than 4 characters ends the list.
Qx3ErrorCode LogicalCrosspoint::setPortFlags(const String& text, bool on, PortRole role, bool mute)
{
    // The name buffer holds kMaximum characters plus the terminator.
    static constexpr size_t kMaximum = 4;
    ScopedCrosspointLock hold(PhysicalCrosspointManager::crosspointLock);
    if (physical() == nullptr) {
        return Qx3Error::internalError;
    }
    // Locks are allowed without mute support; only muting needs it.
    if (mute && !getLayer()->isMuteAvailable()) {
        return Qx3Error::illegalOperation;
    }
    const bool source = role == PortRole::Source;
    const PortList ports = source ? getSourcePorts() : getDestinationPorts();
    const Op::Type type = mute ? (source ? Op::SourceMute : Op::DestinationMute)
                               : (source ? Op::SourceLock : Op::DestinationLock);
    const char* position = text.c_str();
    const char* end = position + std::strlen(position);
    while (position != end) {
        char name[kMaximum + 1];
        bool ok = true;
        position = nextToken(position, name, ';', kMaximum, ok);
        // A token that nextToken rejects ends the loop, but the names queued before it are still
        // committed.
        if (!ok) {
            break;
        }
        LogicalPort* port = findPortByName(name, ports);
        if (port == nullptr) {
            continue;
        }
        const PhysicalPort* target = port->getPhysicalPort();
        if (mute && target->isLocked(role)) {
            continue;
        }
        // "I1;I2" with I1 already muted and on set queues only I2.
        if ((mute ? target->isMuted(role) : target->isLocked(role)) == on) {
            continue;
        }
        queue(type, port, nullptr, on);
    }
    // Also the result when every name was unknown, skipped or already in the requested state.
    if (pending_.empty()) {
        return Qx3Error::notExists;
    }
    return commit();
}

Qx3ErrorCode LogicalCrosspoint::queuePresetMute(LogicalPort* port, char mark, PortRole role)
{
    // Any mark other than 'm' means unmute. Unmuting is allowed even when the layer has no mute.
    const bool on = mark == 'm';
    if (on && !getLayer()->isMuteAvailable()) {
        return Qx3Error::illegalOperation;
    }
    const PhysicalPort* target = port->getPhysicalPort();
    // Locked ports and ports already in the requested state queue nothing and still succeed.
    if (!target->isLocked(role) && target->isMuted(role) != on) {
        queue(role == PortRole::Source ? Op::SourceMute : Op::DestinationMute, port, nullptr, on);
    }
    return Qx3Error::success;
}

// Source items "m" (mute), "u" (unmute); destination items the same followed by a switch item
// ("mI3", "u0", "I3" in a salvo). Strict: every item must be present and marked.
Qx3ErrorCode LogicalCrosspoint::applyPreset(const String& sourceText, const String& destinationText,
                                            bool strict)
{
    ScopedCrosspointLock hold(PhysicalCrosspointManager::crosspointLock);
    if (physical() == nullptr) {
        return Qx3Error::internalError;
    }
    const std::vector<String> sourceItems = splitText(sourceText, ';');
    const std::vector<String> destinationItems = splitText(destinationText, ';');
    const PortList sources = getSourcePorts();
    const PortList destinations = getDestinationPorts();
    // There must be one item per port on each side, even in a salvo.
    if (sourceItems.size() != sources.size() || destinationItems.size() != destinations.size()) {
        return Qx3Error::invalidValue;
    }
    const size_t mark = pending_.size();
    // Drops only what this call queued before a refusal.
    const auto refuse = [this, mark](Qx3ErrorCode code) {
        discardPendingFrom(mark);
        return code;
    };
    for (size_t index = 0; index < sourceItems.size(); ++index) {
        const String& item = sourceItems[index];
        // An empty source item reads as '\0'. A salvo ignores it; strict mode refuses it.
        const char first = item.length() > 0 ? item[0] : '\0';
        if (first == 'm' || first == 'u') {
            const Qx3ErrorCode code = queuePresetMute(sources[index], first, PortRole::Source);
            if (code != Qx3Error::success) {
                return refuse(code);
            }
        } else if (strict) {
            return refuse(Qx3Error::invalidValue);
        }
    }
    String switches("", 8);
    for (size_t index = 0; index < destinationItems.size(); ++index) {
        const String& item = destinationItems[index];
        if (item.length() == 0) {
            if (strict) {
                return refuse(Qx3Error::invalidValue);
            }
            // An empty item in switchMulti leaves that destination as it is.
            switches += ";"; // the connection stays
            continue;
        }
        const bool marked = item[0] == 'm' || item[0] == 'u';
        if (marked) {
            const Qx3ErrorCode code = queuePresetMute(destinations[index], item[0], PortRole::Destination);
            if (code != Qx3Error::success) {
                return refuse(code);
            }
        } else if (strict) {
            return refuse(Qx3Error::invalidValue);
        }
        // A marked item loses its mark; in strict mode the first character is always stripped. An
        // unmarked salvo item such as "I3" is passed on whole. The salvo "I3;;mI1" therefore
        // builds "I3;;I1;".
        const String switchItem = marked || strict ? item.substring(1) : item;
        if (strict && switchItem.length() == 0) {
            return refuse(Qx3Error::invalidValue);
        }
        switches += switchItem;
        switches += ";";
    }
    // Refused switch items leave their destination as it is and are not reported.
    if (switches.length() > 0) {
        // With commitNow false, the switches join the queued mute operations, and switchMulti's
        // result is ignored.
        switchMulti(switches, false);
    }
    Qx3ErrorCode firstFailure = Qx3Error::success;
    // One batch runs the mutes and the switches together. The call reports the first failed
    // operation rather than execute's result.
    commitPending(firstFailure);
    return firstFailure;
}

Qx3ErrorCode LogicalCrosspoint::applySalvo(const String& sourceText, const String& destinationText)
{
    // A salvo is a preset in non-strict mode: unmarked items are switches, and empty destination
    // items keep their connection.
    return applyPreset(sourceText, destinationText, false);
}

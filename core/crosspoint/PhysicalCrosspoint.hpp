#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FileDescriptor/File.hpp"
#include "Lock/Lock.hpp"
#include "crosspoint/Crosspoint.hpp"
#include "crosspoint/LayerType.hpp"
#include "crosspoint/PhysicalCrosspointOperation.hpp"
#include "crosspoint/PhysicalPort.hpp"
#include "crosspoint/PortAssignmentMatrix.hpp"

class CrosspointStateImage;
class LogicalCrosspoint;
class PortMuteInterface;

// The one crosspoint of a signal layer: owns every port of the frame on that layer and its
// Layer, keeps the connections per destination direction, and is the only place where
// connections, mutes and locks of real ports change, in batches run under its mutex.
//
// Lock order: PhysicalCrosspointManager::crosspointLock, then this crosspoint's mutex. Callers of
// execute hold the crosspoint lock (the XP-node callbacks made inside take it again); the
// timer thread takes only the mutex.
class PhysicalCrosspoint : public Crosspoint {
public:
    using Matrix = PortAssignmentMatrix<PhysicalPort>;
    using PortList = std::vector<PhysicalPort*>;

    struct ConnectionChange {
        PhysicalPort* source;
        PhysicalPort* destination;
        bool connected;
    };

    // While true every execution ends by telling the XP nodes; room commands that run several
    // batches clear it and call notifyPropertyUpdates once at their end. Written only under the
    // crosspoint lock.
    static std::atomic<bool> notifyImmediately;

    // Takes the layer over. Counts above the largest port number are cut to it.
    PhysicalCrosspoint(std::unique_ptr<Layer> layer, uint16_t inputCount, uint16_t outputCount);
    ~PhysicalCrosspoint() override;

    // Each operation's result is stored in the list; the answer is the last operation's result
    // (use firstFailedResult for the first failure). Every failed operation is logged. An empty
    // list does nothing and answers 0.
    virtual Qx3ErrorCode execute(PhysicalCrosspointOperationList& operations);
    // Reports the operations executed since the last call to the rooms' XP nodes and forgets
    // them.
    void notifyPropertyUpdates();
    // Disconnects every destination from its sources (locked ports stay connected).
    void removeAllConnections();

    // The update bracket of execute, for whoever drives the layer directly (start-up state):
    // the mutex, the layer's pending storage, the dirty flag.
    void beginUpdate();
    void endUpdate();
    // Forwards the connection changes to the rooms and, with notifyImmediately, the executed
    // operations to the XP nodes.
    void finishExecution();

    uint16_t getInputCount() const { return inputCount_; }
    uint16_t getOutputCount() const { return outputCount_; }
    RecursiveMutex& getMutex() { return mutex_; }
    bool isDirty() const { return dirty_; }

    // Null for an invalid id or one without a port.
    PhysicalPort* getPortById(PortId id) const;
    // number is 1-based, VCPs included.
    PhysicalPort* getPort(PortDirection direction, uint16_t number, uint16_t subIndex) const;
    // Output, Input or Vcp matrix; null when the layer does not use that direction as
    // destination, and for any other value.
    Matrix* getMatrix(PortDirection direction) const;

    // Copies, in connection order.
    PortList getSourcesOf(const PhysicalPort* destination) const;
    PortList getDestinationsOf(const PhysicalPort* source) const;
    // The sources of a destination without a copy (empty without a matrix); valid until the next
    // change, so only under the mutex.
    const PortList& sourcesOf(const PhysicalPort* destination) const;

    uint16_t getFreeSourceSlots(const PhysicalPort* destination) const;
    uint16_t getFreeDestinationSlots(const PhysicalPort* source) const;
    uint32_t getConnectionCount() const;
    bool isAnyLocked(const PortList& ports, PortRole role) const;

    // Not owned; while set, mutes go to the boards instead of the chips.
    void setPortMuteInterface(PortMuteInterface* portMute) { portMute_ = portMute; }
    bool hasPortMuteInterface() const { return portMute_ != nullptr; }

    // The port of an existing layer, through the manager; null when the layer does not exist.
    static PhysicalPort* lookupPort(LayerType type, PortDirection direction, uint16_t number,
                                    uint16_t subIndex);

    // Start-up state and state file (PhysicalCrosspointState.cpp).
    enum StartupMode : int {
        StartupSameNumbered = 1, // every destination to the source with its number
        StartupFirstSource = 2,  // every destination to the first source
        StartupStateFile = 3,    // the state file
    };
    // Fills the new crosspoint; the connections are not reported to the rooms. False only
    // when the state file could not be loaded (logged); an unknown mode does nothing.
    bool loadStartupState(int mode);
    // With open false closes the file. An empty path means getStateFilePath(); the first open
    // fixes the file and later paths are ignored. True when the file is open afterwards.
    bool openStateFile(bool open, const char* path = "");
    // The daemon's path of this layer's file, /root/ramfs/xp.<type>.dat (the daemon runs in
    // /root and names it ./ramfs/xp.<type>.dat).
    std::string getStateFilePath() const;
    // Writes the state when it changed since the last save or load, and flushes it so that the
    // file is whole whenever someone copies it. A failure is logged and leaves the state marked
    // changed, so the next call retries.
    void saveState(const char* path = "");
    // Takes over the file's mutes, locks and connections, which are added to those that exist
    // (none at start-up). False, with nothing changed, when the file cannot be opened or read
    // or has another layer kind's sizes.
    bool loadState(const char* path = "");

private:
    Qx3ErrorCode executeOne(const PhysicalCrosspointOperation& operation);

    // Operations (PhysicalCrosspointSwitching.cpp). check* only look; *Ports change the model
    // and queue the hardware switch.
    Qx3ErrorCode connect(PhysicalPort* source, PhysicalPort* destination, bool record);
    Qx3ErrorCode disconnect(PhysicalPort* source, PhysicalPort* destination, bool record);
    Qx3ErrorCode checkConnect(PhysicalPort* source, PhysicalPort* destination) const;
    Qx3ErrorCode checkDisconnect(PhysicalPort* source, PhysicalPort* destination) const;
    Qx3ErrorCode connectPorts(PhysicalPort* source, PhysicalPort* destination, bool record);
    Qx3ErrorCode disconnectPorts(PhysicalPort* source, PhysicalPort* destination, bool record);
    Qx3ErrorCode disconnectAllSources(PhysicalPort* destination);
    Qx3ErrorCode disconnectAllDestinations(PhysicalPort* source);
    Qx3ErrorCode mute(PhysicalPort* port, PortRole role, bool on);
    Qx3ErrorCode lock(PhysicalPort* port, PortRole role, bool on);
    bool isMutedConnection(const PhysicalPort* source, const PhysicalPort* destination) const;

    void connectStartupSources(bool sameNumbered);
    uint8_t stateSourcesPerId() const;
    uint16_t stateIdSpace() const;
    CrosspointStateImage captureState() const;
    void restoreState(const CrosspointStateImage& image);
    bool writeState(const CrosspointStateImage& image);
    bool isSourceDirection(PortDirection direction) const;

    void addPort(std::unique_ptr<PhysicalPort> port);
    void buildMatrix(std::unique_ptr<Matrix>& matrix, PortDirection direction, uint32_t capacity);

    std::unique_ptr<Layer> layer_;
    RecursiveMutex mutex_;
    uint16_t inputCount_;
    uint16_t outputCount_;
    std::vector<std::unique_ptr<PhysicalPort>> ports_; // indexed by PortId
    std::vector<ConnectionChange> changes_;            // of the running execution
    std::atomic<bool> dirty_{true};                    // changed since the last save or load of the state
    PortMuteInterface* portMute_ = nullptr;
    std::unique_ptr<Matrix> outputMatrix_;
    std::unique_ptr<Matrix> inputMatrix_;
    std::unique_ptr<Matrix> vcpMatrix_;
    // Copies of the executed operations, until notifyPropertyUpdates.
    std::vector<PhysicalCrosspointOperation> executed_;
    // Snapshot of a port's peers while they are disconnected one by one.
    PortList peers_;
    // The rooms to tell in notifyPropertyUpdates and what about; kept to reuse its storage.
    struct OwnerMark {
        LogicalCrosspoint* owner;
        uint8_t what;
    };
    std::vector<OwnerMark> ownerMarks_;
    // The state file; open from the first save or load on.
    File stateFile_;
};

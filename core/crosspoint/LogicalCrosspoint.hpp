#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "String/String.hpp"
#include "crosspoint/Crosspoint.hpp"
#include "crosspoint/PhysicalCrosspointOperation.hpp"
#include "crosspoint/PortAssignmentMatrix.hpp"
#include "crosspoint/PortId.hpp"
#include "nodes/Qx3ErrorCode.hpp"

class LogicalPort;
class PhysicalCrosspoint;
class PhysicalPort;
class XpPropertyUpdateInterface;

// A room's numbered view of one layer. The room's assign lists say which physical port each
// logical input, output and VCP stands for (logical port n of a direction is the n-th entry of
// that direction's list); the matrices mirror the physical connections between ports of the
// room, so that commands and status texts use the room's own names (I3, O12, V1).
//
// Every command and assign-list load runs under PhysicalCrosspointManager::crosspointLock; the
// accessors take no lock. Commands queue operations on the pending list and commit them to the
// layer's PhysicalCrosspoint; the list is empty whenever no command runs.
//
// Files: LogicalCrosspoint.cpp (model and assign lists), LogicalCrosspointCommands.cpp,
// LogicalCrosspointText.cpp (text splitting), LogicalCrosspointStatus.cpp (status texts).
class LogicalCrosspoint : public Crosspoint {
public:
    using Matrix = PortAssignmentMatrix<LogicalPort>;
    using PortList = std::vector<LogicalPort*>;

    // Neither is owned; a null name gives an empty one. The capacities of the assign lists are
    // the frame's port counts from the manager (VCPs: the output count).
    LogicalCrosspoint(const char* roomName, Layer* layer);
    // Deletes every logical port (each leaves its physical port's list), then the matrices.
    ~LogicalCrosspoint() override;

    // A physical connection between two ports of this room changed: mirrors it in the
    // destination's matrix. Called by the physical crosspoint at the end of an update, with the
    // crosspoint lock and the layer's mutex held, and by the re-synchronisation of an assign
    // list.
    virtual void onPhysicalConnectionChanged(bool connected, LogicalPort* source, LogicalPort* destination);

    // The room layer's XP node; null until it registers. Not owned. The physical side calls it
    // without a null test once the room has ports.
    void setPropertyUpdateInterface(XpPropertyUpdateInterface* xp) { propertyUpdate_ = xp; }
    XpPropertyUpdateInterface* getPropertyUpdateInterface() const { return propertyUpdate_; }
    String getRoomName() const { return roomName_; }

    // Output, Input or Vcp; null for any other value.
    Matrix* getMatrix(PortDirection direction) const;
    // number is 1-based; null for 0 and numbers above the matrix size.
    LogicalPort* getPort(PortDirection direction, uint16_t number) const;
    uint16_t getPortCount(PortDirection direction) const;

    // Inputs, outputs, VCPs as the layer uses them as sources (destinations: outputs, inputs,
    // VCPs); each group in matrix order. Fresh copies.
    PortList getSourcePorts() const;
    PortList getDestinationPorts() const;
    uint16_t getSourcePortCount() const;
    uint16_t getDestinationPortCount() const;
    // The entry counts of the XP node's status lists; the VCP count is always added.
    int getSourceListSize() const;
    int getDestinationListSize() const;
    int getDestinationConnectionListSize() const;

    // Exact, case-sensitive name match; null when none.
    static LogicalPort* findPortByName(const char* name, const PortList& ports);
    // The logical port of this crosspoint mapped onto the physical port with that id.
    LogicalPort* findPortByPhysicalId(PortId id) const;

    // Replaces the logical ports of one direction by the list "I1;I2;I3;" (0), or changes
    // nothing at all (4) when any item is faulty or the list is longer than the capacity.
    Qx3ErrorCode loadAssignList(PortDirection direction, const String& text);

    // Commands (LogicalCrosspointCommands.cpp). They answer node result codes; commands that
    // work through items carry out every item they can and answer the code recorded last.
    Qx3ErrorCode xpSwitch(const String& text);
    Qx3ErrorCode switchAll(const String& text);
    Qx3ErrorCode switchMulti(const String& text, bool commit);
    Qx3ErrorCode connect(const String& text);
    Qx3ErrorCode muteSource(const String& text, bool on);
    Qx3ErrorCode muteDestination(const String& text, bool on);
    Qx3ErrorCode lockSource(const String& text, bool on);
    Qx3ErrorCode lockDestination(const String& text, bool on);
    // One layer of a preset (strict) or salvo: a refused text changes nothing (4 or 6). The
    // mutes and switches run as one batch; when any of its operations fails, the failure is
    // logged and its code answered, for the preset code to decide what to report.
    Qx3ErrorCode applyPreset(const String& sources, const String& destinations, bool strict);
    Qx3ErrorCode applySalvo(const String& sources, const String& destinations);
    // Executes the pending operations (disconnects first, repeats dropped) and empties the
    // list; the result of the last operation, 0 for an empty list.
    Qx3ErrorCode commit();

    // Text pieces (LogicalCrosspointText.cpp).
    // Items before each separator, empty ones included, and the rest when it is not empty:
    // "a;;b" gives a, "" and b; "a;" gives a; "" gives nothing.
    static std::vector<String> splitText(const String& text, char separator);
    // Copies the characters up to the separator or the end into buffer (maximum + 1 bytes),
    // dropping every blank. Answers the position after the separator, or the end of the text;
    // a token longer than maximum sets ok false and answers the end.
    static const char* nextToken(const char* position, char* buffer, char separator, size_t maximum,
                                 bool& ok);
    // Tokens at "," of at most 5 characters; "" gives one empty token; ok false stops the list.
    static std::vector<String> splitTokens(const String& text, bool& ok);

    // Status texts (LogicalCrosspointStatus.cpp). Each replaces the text in out.
    // T, M (muted), L (locked), U (both) of the port in that role.
    static char getStateLetter(const PhysicalPort* port, PortRole role);
    // "T0F;M-;..." for the role's ports; empty for another role.
    void getPortStatus(PortRole role, String& out) const;
    // "1A2B;0;..." for the role's ports; empty for another role.
    void getPortGuiStatus(PortRole role, String& out) const;
    // "I2;0;I1,I3;EE;": the room's names of each destination's sources. Always 0.
    Qx3ErrorCode getDestinationConnectionStatus(String& out) const;
    // QX2: "O02 IM02" for one output (1-based), or "05 M02 00 " for every output when the
    // number is negative.
    void getConnectionListText(int output, String& out) const;
    // QX2: "0 1 0 ", one entry per output.
    void getDestinationMuteText(String& out) const;

private:
    struct ConnectPort {
        LogicalPort* port;
        bool exclusive; // "-": takes away the port's other connections
    };
    using ConnectPortList = std::vector<ConnectPort>;

    // The layer's crosspoint; null only for a layer that no crosspoint owns.
    PhysicalCrosspoint* physical() const;
    uint16_t getCapacity(PortDirection direction) const;

    // Assign lists (LogicalCrosspoint.cpp).
    Qx3ErrorCode parseAssignList(PortDirection direction, const String& text,
                                 std::vector<PhysicalPort*>& entries) const;
    void applyAssignList(PortDirection direction, const std::vector<PhysicalPort*>& entries);
    void mapPort(LogicalPort* port, PhysicalPort* physicalPort);
    void dropSourceEdges(LogicalPort* port);
    void resynchronise(Matrix* matrix);
    void refreshXpNode(PortDirection direction);

    // Command pieces (LogicalCrosspointCommands.cpp).
    void queue(PhysicalCrosspointOperation::Type type, LogicalPort* first, LogicalPort* second = nullptr,
               bool value = true);
    void discardPendingFrom(size_t mark);
    Qx3ErrorCode checkDestination(const LogicalPort* port) const;
    Qx3ErrorCode checkSource(const LogicalPort* port) const;
    Qx3ErrorCode parseSourceList(const String& text, PortList& ports) const;
    Qx3ErrorCode queueSwitch(const PortList& sources, LogicalPort* destination, bool commit);
    Qx3ErrorCode connectItem(const String& item, Qx3ErrorCode& unresolved);
    LogicalPort* resolveConnectPort(const String& token, bool& exclusive) const;
    Qx3ErrorCode checkConnectSources(const ConnectPortList& sources, bool connectForm) const;
    Qx3ErrorCode checkConnectDestinations(const ConnectPortList& destinations, bool connectForm) const;
    Qx3ErrorCode queueDisconnectAll(const ConnectPortList& ports, bool sources);
    Qx3ErrorCode queueConnections(const ConnectPortList& sources, const ConnectPortList& destinations,
                                  bool connectForm);
    Qx3ErrorCode setPortFlags(const String& text, bool on, PortRole role, bool mute);
    Qx3ErrorCode queuePresetMute(LogicalPort* port, char mark, PortRole role);
    Qx3ErrorCode commitPending(Qx3ErrorCode& firstFailure);

    std::unique_ptr<Matrix> outputMatrix_;
    std::unique_ptr<Matrix> inputMatrix_;
    std::unique_ptr<Matrix> vcpMatrix_;
    uint16_t inputCapacity_ = 0;
    uint16_t outputCapacity_ = 0;
    uint16_t vcpCapacity_ = 0;
    // Every physical port some logical port of this crosspoint stands for; tells the room's
    // own sources from foreign ones in the connection status.
    std::set<const PhysicalPort*> assignedPorts_;
    PhysicalCrosspointOperationList pending_;
    XpPropertyUpdateInterface* propertyUpdate_ = nullptr;
    String roomName_;
};

#pragma once

#include <cstdint>

#include "rooms/RoomPortsBuilderInterface.hpp"

struct FrameDescriptor;
class Qx3Node;

// Where the builder reads the add-on hardware version of a board: the I/O manager's board
// modules. False when there is no module at that 0-based board index.
class BoardModuleVersionInterface {
public:
    virtual ~BoardModuleVersionInterface() = default;
    virtual bool getAddonHardwareVersion(bool output, uint32_t boardIndex, uint32_t& version) = 0;
};

// The product's room-ports builder: links each room port to its I/O port node
// (/SYS/IB1/PORT3), shows the port's signal type and add-on version, and gives the port's
// VIDEO name its type tag. A missing /SYS node or child skips its link, a missing board
// module leaves PortVersion empty. Used by one thread at a time: buildPorts remembers the port
// for the signalTypes call that follows it.
class EzrRoomPortsBuilder : public RoomPortsBuilderInterface {
public:
    // Neither is owned; a null frame means the frame chosen at start.
    explicit EzrRoomPortsBuilder(Qx3Node* root, const FrameDescriptor* frame = nullptr);

    void setIoManager(BoardModuleVersionInterface* ioManager) { ioManager_ = ioManager; }

    int buildPorts(LogicalPortNode& node) override;
    int signalTypes(LogicalPortNode& node) override;
    int finishPort(LogicalPortNode&) override { return 0; }
    int resetPortToDefaults(PhysicalPort&) override { return 0; }
    void onPortNodeDestroyed(LogicalPortNode& node) override;

    // The port's type text ("HDMI+AUDIO") and VIDEO name tag ("1"; empty: none) by media
    // kind and video kind.
    static const char* typeText(int mediaKind, int videoKind);
    static const char* nameTag(int mediaKind, int videoKind);

private:
    const FrameDescriptor* frame() const;
    void link(LogicalPortNode& node, Qx3Node* ioPort, const char* name, const char* target);

    LogicalPortNode* node_ = nullptr;
    LogicalPort* port_ = nullptr;
    PhysicalPort* physical_ = nullptr;
    Qx3Node* root_;
    uint8_t number_ = 0;
    BoardModuleVersionInterface* ioManager_ = nullptr;
    const FrameDescriptor* frame_;
};

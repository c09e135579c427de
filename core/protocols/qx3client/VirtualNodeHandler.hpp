#pragma once

#include <cstdint>
#include <vector>

#include "String/String.hpp"
#include "nodes/NodePath.hpp"
#include "nodes/StringList.hpp"
#include "protocols/qx3client/Qx3ClientCommand.hpp"

class AsyncBoardCommand;
class Qx3ResponseParser;

// Sends asynchronous commands to the remote device for the virtual node handler.
class VirtualNodeConnectionInterface {
public:
    virtual ~VirtualNodeConnectionInterface() = default;
    // The command is sent and handed to the caller, who deletes it once it is done; the
    // connection completes it and touches it no more. Null when it could not be sent.
    virtual AsyncBoardCommand* sendCommand(Qx3ClientCommandKind kind, const NodePath* path,
                                           const String& name, const String& value, uint32_t tag) = 0;
};

// Learns which nodes of a remote tree are virtual (their children live elsewhere in that tree)
// and translates paths through them. Discovery runs as a state machine polled with step().
// Not locked: one thread.
class VirtualNodeHandler {
public:
    static constexpr uint32_t getVirtualTag = 3;

    // Neither is owned.
    VirtualNodeHandler(VirtualNodeConnectionInterface* connection, Qx3ResponseParser* parser);
    virtual ~VirtualNodeHandler();
    VirtualNodeHandler(const VirtualNodeHandler&) = delete;
    VirtualNodeHandler& operator=(const VirtualNodeHandler&) = delete;

    // 1 once discovery has finished, else 0.
    int step();
    // Forgets what was discovered; the next step starts again.
    void reset();
    // Replaces a virtual child's path by its real remote path, in place. 0 when the path leads
    // through a child that is not mapped, else 1.
    int translate(NodePath& path);
    void handleVirtualNodeParentChange(const NodePath& parent, const char* childName, const char* realPath);
    bool hasVirtualChild(const NodePath& path, const char* name) const;
    // -1 when path is no virtual node.
    int virtualChildCount(const NodePath& path) const;
    // 1 when path is no virtual node, else 0 with the child names appended.
    int listVirtualChildren(const NodePath& path, StringList& names) const;
    bool hasVirtualNodes() const { return hasVirtualNodes_; }

private:
    struct Child {
        String name;
        NodePath virtualPath;
        NodePath realPath;
    };
    struct Entry {
        NodePath path;
        std::vector<Child> children;
    };

    const Entry* findEntry(const NodePath& path) const;
    int readVirtualList();
    void readEntryProperties(Entry& entry);
    void dropCommands();

    VirtualNodeConnectionInterface* connection_;
    Qx3ResponseParser* parser_;
    bool hasVirtualNodes_ = false;
    uint32_t step_ = 0;
    std::vector<Entry> entries_;
    AsyncBoardCommand* getVirtualCommand_ = nullptr;
    AsyncBoardCommand* openCommand_ = nullptr;
    AsyncBoardCommand* propertyQuery_ = nullptr;
};

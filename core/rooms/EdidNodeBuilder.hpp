#pragma once

#include <memory>

class EdidManagement;
class RoomConfig;
class RoomNameNode;

// What a room's own EDID node is made of: the device's EDID management and the room's node.
struct EdidNodeParts {
    EdidManagement* management = nullptr; // not owned
    RoomNameNode* room = nullptr;         // not owned
};

// Gathers a room's EDID node parts from the room's record.
class EdidNodeBuilder {
public:
    virtual ~EdidNodeBuilder() = default;
    // False, with parts untouched, when the record lacks one of them.
    virtual bool build(const RoomConfig& room, EdidNodeParts& parts) = 0;
};

// Hands out the product's builder; the boot publishes one (EdidNode::setBuilderFactory).
class EdidNodeBuilderFactory {
public:
    virtual ~EdidNodeBuilderFactory() = default;
    // A new builder, owned by the caller.
    virtual std::unique_ptr<EdidNodeBuilder> createBuilder() = 0;
};

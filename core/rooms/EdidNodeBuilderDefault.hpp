#pragma once

#include "rooms/EdidNodeBuilder.hpp"

// The product's builder: the process-wide EDID management and the room's own node.
class EdidNodeBuilderDefault : public EdidNodeBuilder {
public:
    bool build(const RoomConfig& room, EdidNodeParts& parts) override;
};

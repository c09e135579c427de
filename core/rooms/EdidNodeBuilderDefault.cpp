/*
 * Fills the parts only when both the EDID management and the room's node exist, so a failed build
 * leaves them untouched.
 */
#include "rooms/EdidNodeBuilderDefault.hpp"

#include "rooms/RoomConfig.hpp"

bool EdidNodeBuilderDefault::build(const RoomConfig& room, EdidNodeParts& parts)
{
    EdidManagement* management = RoomConfig::getEdidManagement();
    RoomNameNode* node = room.getRoomNameNode();
    if (management == nullptr || node == nullptr) {
        return false;
    }
    parts.management = management;
    parts.room = node;
    return true;
}

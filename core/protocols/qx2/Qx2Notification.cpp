/*
 * Turns a change event into the QX2 text sent to subscribers. Only the three connection and port
 * status properties produce text. The room is found from the changed node's path, and the text is
 * that room's video connection list wrapped as "(ALL ...)" and ended with CR LF.
 */
#include "protocols/qx2/Qx2Notification.hpp"

#include <cstring>
#include <vector>

#include "crosspoint/LogicalCrosspoint.hpp"
#include "protocols/dispatch/ChangeEvent.hpp"
#include "protocols/dispatch/ProtocolNotification.hpp"
#include "rooms/CrosspointManagementInterface.hpp"
#include "rooms/RoomNameNode.hpp"

void formatQx2Notification(const ChangeEvent& event, ProtocolNotification& notification)
{
    // Cleared first, so that every early return below leaves an empty notification.
    notification.setText("");
    const char* property = event.getPropertyName();
    if (property == nullptr ||
        (strcmp(property, "DestinationConnectionStatus") != 0 &&
         strcmp(property, "DestinationPortStatus") != 0 && strcmp(property, "SourcePortStatus") != 0)) {
        return;
    }
    // The owner is a layer node such as /MEDIA/XP/VIDEO: the room is three elements from the end.
    const String path = event.getNodePath();
    std::vector<String> elements;
    size_t start = 0;
    // Splits on every '/'. A leading slash adds an empty first element and a trailing slash adds
    // an empty last one; the room is still taken as the third element from the end.
    for (size_t i = 0; i <= path.length(); ++i) {
        if (i == path.length() || path[i] == '/') {
            elements.push_back(path.substring(start, i - start));
            start = i + 1;
        }
    }
    // A path with fewer than three elements has no room position, so it produces no text.
    if (elements.size() < 3) {
        return;
    }
    const String& roomName = elements[elements.size() - 3];
    auto* room = dynamic_cast<RoomNameNode*>(findRoomNode(roomName.c_str()));
    // Logical crosspoint 0 of the room is the one reported. A missing room, a node that is not a
    // RoomNameNode, or no crosspoint 0 all produce no text.
    LogicalCrosspoint* video = room != nullptr ? room->getLogicalCrosspoint(0) : nullptr;
    if (video == nullptr) {
        return;
    }
    String list;
    video->getConnectionListText(-1, list);
    String text("(ALL ");
    text += list;
    text += ")\r\n";
    notification.setText(text.c_str());
}

#pragma once

class Qx3Node;

// The room lookup of the crosspoint engine, as the protocols use it. The crosspoint management
// implements it and installs its one instance when it makes it. With room management off, as
// this device always runs, every name (the empty one included) gives the router room "MEDIA".
class CrosspointManagementInterface {
public:
    virtual ~CrosspointManagementInterface() = default;

    // The room's node, or null while the room tree is not built.
    virtual Qx3Node* getRoomNode(const char* roomName) = 0;
    // The node that holds the rooms; with room management off the router room itself.
    virtual Qx3Node* getRoomRootNode() = 0;
    bool roomExists(const char* roomName) { return getRoomNode(roomName) != nullptr; }

    // Not owned; null (the start) makes every lookup below find nothing.
    static void install(CrosspointManagementInterface* management);
    static CrosspointManagementInterface* installed();
};

// The room of that name through the installed crosspoint management; null without one.
Qx3Node* findRoomNode(const char* roomName);

#pragma once

#include <cstdint>

class Property;
class ProtocolClient;
class Qx3Node;

// What happened to a node or property; the numbers are part of the notification formats.
enum class ChangeKind : uint32_t {
    Changed = 1, // a property's value
    Added = 2,
    Removed = 3,
};

// How the node tree reports changes and how the protocols record subscriptions. Callers are on
// any thread (protocol workers, the I/O thread, the timer service), often with a node's lock
// held, so an implementation guards itself with its own locks and never calls back into the
// node that reported. Clients are compared by address only and never dereferenced here.
class NotificationGeneratorInterface {
public:
    virtual ~NotificationGeneratorInterface() = default;

    // A property of a node with subscribers changed its value, was added or was removed. The
    // property is only valid for the duration of the call.
    virtual void notifyProperty(ChangeKind kind, Property* property) = 0;
    // A non-hidden child of a node with subscribers was added or is about to be removed.
    virtual void notifyNodeAdded(Qx3Node* node) = 0;
    virtual void notifyNodeRemoved(Qx3Node* node) = 0;

    // The path's last element may be "*".
    virtual void subscribe(ProtocolClient* client, const char* path) = 0;
    // Removes the client's subscriptions with exactly that path.
    virtual void unsubscribe(ProtocolClient* client, const char* path) = 0;
    virtual void removeClient(ProtocolClient* client) = 0;
    // Forgets every subscription at or below the node's path; called for every removed child.
    virtual void removeNode(Qx3Node* node) = 0;

    // While off, changes are dropped (the boot, and a room rebuilding its layers).
    virtual void enableNotifications() = 0;
    virtual void disableNotifications() = 0;
};

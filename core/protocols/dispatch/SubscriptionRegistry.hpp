#pragma once

#include <vector>

#include "Lock/Lock.hpp"
#include "nodes/NodePath.hpp"
#include "nodes/StringList.hpp"

class ProtocolClient;

// The subscriptions of the clients to node paths, in the order they were made. A path element
// "*" matches any single element. Clients are compared by address and never dereferenced.
// Each operation takes the registry's own read-write lock and calls out to nobody.
class SubscriptionRegistry {
public:
    // Nothing when the client already has an element-wise equal path.
    void add(ProtocolClient* client, const char* pathText);
    // Every subscription of the client with an equal path.
    void remove(ProtocolClient* client, const char* pathText);
    void removeClient(ProtocolClient* client);
    // Every subscription that path is a leading part of, element by element: /A takes /A and
    // /A/B, but not /AB nor /A/* when /A/C goes.
    void removeUnder(const NodePath& path);
    void listPaths(ProtocolClient* client, NameList& paths);
    // The clients of the subscriptions matching path, in subscription order, consecutive
    // duplicates dropped.
    void matchClients(const NodePath& path, std::vector<ProtocolClient*>& clients);
    size_t count();

private:
    struct Subscription {
        NodePath path;
        ProtocolClient* client;
    };

    ReadWriteLock lock_;
    std::vector<Subscription> subscriptions_; // guarded by lock_
};

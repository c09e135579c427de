/*
 * Turns node and property changes into per-protocol notifications and hands them to the message
 * coordinator. Each change is matched against the subscriptions, and one notification per protocol
 * type with matching clients is built by that type's formatter, parked in pending_, then queued by
 * flush to every target. A target with a request in progress under the same key, between
 * beginRequest and endRequest, has it held in deferred_ until flush is called with that client or
 * removeClient runs. The shared maps are guarded by lock_; notifications not yet given to a
 * coordinator are owned here and deleted when no coordinator is set.
 */
#include "protocols/dispatch/NotificationGenerator.hpp"

#include <algorithm>
#include <cstdio>

#include "Lock/ScopedLock.hpp"
#include "nodes/Property.hpp"
#include "nodes/Qx3Node.hpp"
#include "protocols/dispatch/MessageCoordinatorInterface.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/dispatch/ProtocolNotification.hpp"

NotificationGenerator* NotificationGenerator::getInstance()
{
    // Never destroyed: nodes that outlive static destruction may still report to it.
    static NotificationGenerator* const instance = [] {
        // The function-local static runs this lambda once, so the Qx3Node hook is installed a
        // single time even when the first calls race.
        auto* generator = new NotificationGenerator();
        Qx3Node::setNotificationGenerator(generator);
        return generator;
    }();
    return instance;
}

NotificationGenerator::NotificationGenerator() = default;

NotificationGenerator::~NotificationGenerator()
{
    // Never handed to a coordinator: still ours.
    for (const Pending& entry : pending_) {
        delete entry.notification;
    }
}

void NotificationGenerator::setMessageCoordinator(MessageCoordinatorInterface* coordinator)
{
    coordinator_.store(coordinator);
}

void NotificationGenerator::registerFormatter(ProtocolType type, NotificationFormatter formatter)
{
    ScopedLock hold(lock_);
    formatters_.emplace(type, std::move(formatter));
}

void NotificationGenerator::enableNotifications()
{
    enabled_.store(true);
}

void NotificationGenerator::disableNotifications()
{
    enabled_.store(false);
}

void NotificationGenerator::notifyProperty(ChangeKind kind, Property* property)
{
    if (property == nullptr) {
        return;
    }
    ScopedLock hold(lock_);
    // The node reported is the property's owner, so subscriptions are matched on the owning node's
    // path.
    dispatchChange(ChangeEvent(kind, property->getOwner(), property));
}

void NotificationGenerator::notifyNodeAdded(Qx3Node* node)
{
    ScopedLock hold(lock_);
    dispatchChange(ChangeEvent(ChangeKind::Added, node, nullptr));
}

void NotificationGenerator::notifyNodeRemoved(Qx3Node* node)
{
    ScopedLock hold(lock_);
    dispatchChange(ChangeEvent(ChangeKind::Removed, node, nullptr));
}

void NotificationGenerator::dispatchChange(const ChangeEvent& event)
{
    if (!enabled_.load() || event.getNode() == nullptr) {
        return;
    }
    const String nodePath = event.getNodePath();
    NodePath matchPath(nodePath.c_str());
    // Example: adding node /a/b turns matchPath /a/b into /a, so the clients subscribed to /a
    // receive it.
    if (event.getKind() != ChangeKind::Changed) {
        // Additions and removals go to the subscribers of the parent.
        matchPath.removeLast();
    }
    std::vector<ProtocolClient*> clients;
    subscriptions_.matchClients(matchPath, clients);

    if (!clients.empty()) {
        // Example: property x of node /a/b gives key /a/b.x, while an added or removed node gives
        // just /a/b; flush compares this key exactly with the keys recorded by beginRequest.
        String key = nodePath;
        if (event.hasProperty()) {
            key += ".";
            key += event.getPropertyName();
        }
        // One notification is made per registered formatter; a matched client whose protocol type
        // has no formatter gets nothing.
        for (auto& [type, formatter] : formatters_) {
            std::vector<ProtocolClient*> targets;
            for (ProtocolClient* client : clients) {
                // Alive: removeClient waits for this dispatch (lock_) before its client goes.
                // A client matched by two subscriptions is queued once: a second queueing could
                // come after the coordinator has written and freed the notification.
                if (client->getProtocolType() == type &&
                    std::find(targets.begin(), targets.end(), client) == targets.end()) {
                    targets.push_back(client);
                }
            }
            if (targets.empty()) {
                continue;
            }
            auto* notification = new ProtocolNotification(nodePath.c_str());
            formatter(event, *notification);
            notification->setKey(key);
            notification->addTargets(targets);
            notification->setProtocolType(type);
            notification->setBusy();
            pending_.push_back({notification, std::move(targets)});
        }
    }
    // Passing null queues what is pending but releases no client's deferred notifications.
    flush(nullptr);
}

void NotificationGenerator::flush(ProtocolClient* client)
{
    ScopedLock hold(lock_);
    MessageCoordinatorInterface* coordinator = coordinator_.load();
    if (coordinator == nullptr) {
        // Nowhere to go; they were never queued, so they are still ours.
        for (const Pending& entry : pending_) {
            delete entry.notification;
        }
        pending_.clear();
        return;
    }
    for (const Pending& entry : pending_) {
        for (ProtocolClient* target : entry.targets) {
            const auto inProgress = requests_.find(target);
            // Example: while client C's request with key /a/b.x is in progress, a notification
            // keyed /a/b.x goes to deferred_[C], while the same notification is queued at once for
            // its other targets.
            if (inProgress != requests_.end() &&
                inProgress->second.count(entry.notification->getKey()) != 0) {
                deferred_[target].push_back(entry.notification);
            } else {
                coordinator->queueResponse(target, entry.notification);
            }
        }
    }
    pending_.clear();

    if (client != nullptr) {
        const auto held = deferred_.find(client);
        if (held != deferred_.end()) {
            // Moved out and erased before queueing, so each deferred notification reaches the
            // coordinator once for this client.
            const std::vector<ProtocolNotification*> notifications = std::move(held->second);
            deferred_.erase(held);
            for (ProtocolNotification* notification : notifications) {
                coordinator->queueResponse(client, notification);
            }
        }
    }
}

void NotificationGenerator::subscribe(ProtocolClient* client, const char* path)
{
    ScopedLock hold(lock_);
    subscriptions_.add(client, path);
}

void NotificationGenerator::unsubscribe(ProtocolClient* client, const char* path)
{
    ScopedLock hold(lock_);
    subscriptions_.remove(client, path);
}

void NotificationGenerator::removeClient(ProtocolClient* client)
{
    ScopedLock hold(lock_);
    subscriptions_.removeClient(client);
    requests_.erase(client);
    const auto held = deferred_.find(client);
    if (held != deferred_.end()) {
        // Handed over anyway: the coordinator drops them for a client that is gone and frees
        // them with their last target.
        const std::vector<ProtocolNotification*> notifications = std::move(held->second);
        deferred_.erase(held);
        if (MessageCoordinatorInterface* coordinator = coordinator_.load()) {
            for (ProtocolNotification* notification : notifications) {
                coordinator->queueResponse(client, notification);
            }
        }
    }
}

void NotificationGenerator::removeNode(Qx3Node* node)
{
    if (node == nullptr) {
        return;
    }
    // Drops every subscription at or below the node's path, so no later change matches a removed
    // node.
    subscriptions_.removeUnder(node->getPath());
}

void NotificationGenerator::listSubscriptions(ProtocolClient* client, NameList& paths)
{
    // Appends the client's subscribed paths to paths.
    subscriptions_.listPaths(client, paths);
}

void NotificationGenerator::beginRequest(ProtocolClient* client, const String& key)
{
    // Only a SET has a key, and a notification's key (its node's path) is never empty: an
    // empty key would hold nothing back, so it is not recorded.
    if (key.length() == 0) {
        return;
    }
    ScopedLock hold(lock_);
    requests_[client].insert(key);
}

void NotificationGenerator::endRequest(ProtocolClient* client, const String& key)
{
    // Empty keys are never recorded, so there is nothing to remove.
    if (key.length() == 0) {
        return;
    }
    ScopedLock hold(lock_);
    const auto found = requests_.find(client);
    if (found == requests_.end()) {
        return;
    }
    found->second.erase(key);
    // Dropping the emptied set means flush finds no entry for a client with nothing in progress.
    if (found->second.empty()) {
        requests_.erase(found);
    }
}

void NotificationGenerator::printSubscriptions()
{
    // Prints only the heading; no subscription is listed.
    std::printf("\nActive subscriptions:\n\n");
    std::fflush(stdout);
}

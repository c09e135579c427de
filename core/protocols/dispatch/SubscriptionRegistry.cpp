/*
 * Keeps client-path subscriptions in a vector in creation order. Changes take the write lock;
 * listPaths, matchClients and count take the read lock. Each operation is a linear scan, and a
 * client's entries stay until remove or removeClient drops them.
 */
#include "protocols/dispatch/SubscriptionRegistry.hpp"

#include <algorithm>

#include "Lock/ScopedLock.hpp"

void SubscriptionRegistry::add(ProtocolClient* client, const char* pathText)
{
    // The path is parsed before the lock is taken, so the locked section holds only the scan; null
    // text is parsed as empty text.
    NodePath path(pathText != nullptr ? pathText : "");
    ScopedWriteLock hold(lock_);
    // The duplicate check is per client: two clients with the same path each keep their own entry.
    for (const Subscription& existing : subscriptions_) {
        if (existing.client == client && existing.path.equals(path)) {
            return;
        }
    }
    subscriptions_.push_back({path, client});
}

void SubscriptionRegistry::remove(ProtocolClient* client, const char* pathText)
{
    const NodePath path(pathText != nullptr ? pathText : "");
    ScopedWriteLock hold(lock_);
    std::erase_if(subscriptions_, [&](const Subscription& subscription) {
        return subscription.client == client && subscription.path.equals(path);
    });
}

void SubscriptionRegistry::removeClient(ProtocolClient* client)
{
    ScopedWriteLock hold(lock_);
    std::erase_if(subscriptions_,
                  [&](const Subscription& subscription) { return subscription.client == client; });
}

void SubscriptionRegistry::removeUnder(const NodePath& path)
{
    ScopedWriteLock hold(lock_);
    // isPrefixOf works element by element, so removing /A takes /A/B as well.
    std::erase_if(subscriptions_,
                  [&](const Subscription& subscription) { return path.isPrefixOf(subscription.path); });
}

void SubscriptionRegistry::listPaths(ProtocolClient* client, NameList& paths)
{
    ScopedReadLock hold(lock_);
    for (const Subscription& subscription : subscriptions_) {
        if (subscription.client == client) {
            paths.add(subscription.path.toPathString().c_str());
        }
    }
}

void SubscriptionRegistry::matchClients(const NodePath& path, std::vector<ProtocolClient*>& clients)
{
    ScopedReadLock hold(lock_);
    for (const Subscription& subscription : subscriptions_) {
        if (subscription.path.matches(path) && (clients.empty() || clients.back() != subscription.client)) {
            clients.push_back(subscription.client);
        }
    }
}

size_t SubscriptionRegistry::count()
{
    ScopedReadLock hold(lock_);
    return subscriptions_.size();
}

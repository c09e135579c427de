#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "Lock/Lock.hpp"
#include "String/String.hpp"
#include "nodes/ChangeNotificationInterface.hpp"
#include "protocols/dispatch/ChangeEvent.hpp"
#include "protocols/dispatch/ProtocolType.hpp"
#include "protocols/dispatch/SubscriptionRegistry.hpp"

class MessageCoordinatorInterface;
class NameList;
class ProtocolNotification;

// Writes the notification text of one change for one protocol (it may leave it empty).
using NotificationFormatter = std::function<void(const ChangeEvent&, ProtocolNotification&)>;

// Turns changes of subscribed nodes into one ProtocolNotification per protocol and queues it to
// the matching clients through the coordinator, on the thread that made the change. Switched
// off at construction: changes are dropped until enableNotifications.
//
// The process-wide instance (getInstance) is the one the node tree reports to. Every command
// processor embeds an instance of its own, which records the QX3 OPENs and CLOSEs of its
// clients and brackets each request, and receives no changes.
//
// Locks: lock_ (recursive) is held by the notify operations, flush, subscribe, unsubscribe,
// removeClient and the request bookkeeping; inside it the registry's lock and the
// coordinator's delivery lock (queueResponse) are taken. removeNode and listSubscriptions take
// only the registry's lock.
class NotificationGenerator : public NotificationGeneratorInterface {
public:
    // Made on first use and installed as the node tree's generator; lives to process exit.
    static NotificationGenerator* getInstance();

    NotificationGenerator();
    ~NotificationGenerator() override;
    NotificationGenerator(const NotificationGenerator&) = delete;
    NotificationGenerator& operator=(const NotificationGenerator&) = delete;

    // Not owned.
    void setMessageCoordinator(MessageCoordinatorInterface* coordinator);
    MessageCoordinatorInterface* getMessageCoordinator() const { return coordinator_.load(); }
    // Keeps the first formatter registered for a type.
    void registerFormatter(ProtocolType type, NotificationFormatter formatter);
    void enableNotifications() override;
    void disableNotifications() override;
    bool isEnabled() const { return enabled_.load(); }

    void notifyProperty(ChangeKind kind, Property* property) override;
    void notifyNodeAdded(Qx3Node* node) override;
    void notifyNodeRemoved(Qx3Node* node) override;
    void subscribe(ProtocolClient* client, const char* path) override;
    void unsubscribe(ProtocolClient* client, const char* path) override;
    // Also waits for a dispatch in progress, so that once it returns no notification can be
    // queued to the client's address any more (a new client may get that address next).
    void removeClient(ProtocolClient* client) override;
    void removeNode(Qx3Node* node) override;

    // Appends the path text of each subscription of the client, in order.
    void listSubscriptions(ProtocolClient* client, NameList& paths);
    // A request with that key runs for the client: notifications with an equal key wait for
    // it (held back until flush with the client).
    void beginRequest(ProtocolClient* client, const String& key);
    void endRequest(ProtocolClient* client, const String& key);
    // Queues what the last change made, and with a client also what was held back for it.
    void flush(ProtocolClient* client);
    // The console's subscription listing: the heading only.
    void printSubscriptions();
    size_t subscriptionCount() { return subscriptions_.count(); }

private:
    struct Pending {
        ProtocolNotification* notification;
        std::vector<ProtocolClient*> targets;
    };

    void dispatchChange(const ChangeEvent& event);

    std::atomic<MessageCoordinatorInterface*> coordinator_{nullptr};
    std::atomic<bool> enabled_{false};
    RecursiveMutex lock_;
    SubscriptionRegistry subscriptions_;
    // The rest is guarded by lock_.
    std::vector<Pending> pending_;
    std::map<ProtocolClient*, std::vector<ProtocolNotification*>> deferred_;
    std::map<ProtocolType, NotificationFormatter> formatters_;
    std::map<ProtocolClient*, std::set<String>> requests_;
};

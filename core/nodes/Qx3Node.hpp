#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Lock/Lock.hpp"
#include "String/String.hpp"
#include "nodes/Method.hpp"
#include "nodes/NamedCollection.hpp"
#include "nodes/NodePath.hpp"
#include "nodes/Property.hpp"
#include "nodes/PropertySnapshotList.hpp"
#include "nodes/Qx3ErrorCode.hpp"
#include "nodes/StringList.hpp"

class NotificationGeneratorInterface;

// A node of the device tree: child nodes, properties and methods, each listed in the order
// of addition and found by exact name. Every node class of the daemon derives from it.
//
// Locks, in the order they may nest: the node's lock_ (recursive; held for the whole of a set
// or call, listings, lookups of properties and methods, subscriptions), then a property's lock,
// then the settings database; lock_ also comes before the notification generator's locks.
// Beside it, leaf locks that are never held while calling out: each node's children lock
// (the child collection) and one tree-wide lock for the parent links and names, so that path
// walks, getPath and listings stay sound while protocol workers add and remove nodes. The
// watcher list has its own lock, held while the watchers run.
//
// Ownership: the shared-pointer forms of add* co-own the entry; the raw-pointer forms do not,
// and their creator removes the entry before deleting it. A node resolved by a path walk stays
// alive while the caller holds the returned pointer, even if it is removed meanwhile.
class Qx3Node : public std::enable_shared_from_this<Qx3Node> {
public:
    // While 1, set and call answer 12 on every node that does not replace isLocked (standby,
    // board firmware update). Reads, listings and subscriptions are not affected.
    static std::atomic<uint8_t> nodesDisabled;

    // Where every node reports changes; null (the default) drops them. The boot installs the
    // process-wide notification generator before the protocol servers start.
    static void setNotificationGenerator(NotificationGeneratorInterface* generator);
    static NotificationGeneratorInterface* getNotificationGenerator();

    explicit Qx3Node(const char* name);
    virtual ~Qx3Node();
    Qx3Node(const Qx3Node&) = delete;
    Qx3Node& operator=(const Qx3Node&) = delete;

    // Valid until setName, which is refused once the node has a parent.
    const char* getName() const { return name_.get(); }
    Qx3Node* getParent() const { return parent_.load(); }
    bool isHidden() const { return hidden_; }
    // "" when none; valid until the next setDescription.
    const char* getDescription() const;
    // Does nothing once the node has a parent: names are fixed while in the tree.
    void setName(const char* name);
    void setDescription(const char* text);
    // A hidden child is listed only on request, raises no added or removed notification and is
    // skipped by "*".
    void setHidden(bool hidden) { hidden_ = hidden; }
    // The absolute path: the own name split on '/', then each ancestor's name in front; the
    // root's name is empty, so the text form starts with "/".
    NodePath getPath() const;
    uint32_t getSubscriberCount() const { return subscriberCount_; }

    void addChild(const std::shared_ptr<Qx3Node>& child);
    void addChild(Qx3Node* child);
    // Removes the child found under child's name and detaches child; forgets the clients'
    // subscriptions at and below it.
    void removeChild(const std::shared_ptr<Qx3Node>& child);
    void removeChild(Qx3Node* child);
    void addProperty(const std::shared_ptr<Property>& property);
    void addProperty(Property* property);
    void removeProperty(const std::shared_ptr<Property>& property);
    void removeProperty(Property* property);
    void addMethod(const std::shared_ptr<Method>& method);
    void addMethod(Method* method);
    void removeMethod(const std::shared_ptr<Method>& method);
    void removeMethod(Method* method);
    // Watchers (symlink nodes presenting this one) are told of every property change; not
    // owned, duplicates allowed; removeWatcher removes every entry of that node.
    void addWatcher(Qx3Node* watcher);
    void removeWatcher(Qx3Node* watcher);
    void prepareForDestruction(bool) {}

    // kind 0: the node's description; 1: a property's; 2: a method's. 2 when absent, 10 for
    // another kind.
    virtual Qx3ErrorCode describe(uint32_t kind, const char* name, String& out);
    // Called by notify of the node's own properties, without the node's lock: the
    // notification generator (while subscribed), then the watchers, then handlePropertyChange.
    virtual void onPropertyChanged(Property* property);
    virtual Qx3ErrorCode listChildren(NameList& names, bool includeHidden);
    virtual Qx3ErrorCode listProperties(PropertySnapshotList& properties);
    virtual Qx3ErrorCode listMethods(MethodNameList& methods);
    virtual Qx3ErrorCode list(NameList& names, PropertySnapshotList& properties, MethodNameList& methods,
                              bool includeHidden);
    virtual Qx3ErrorCode listPropertiesAndMethods(PropertySnapshotList& properties, MethodNameList& methods);
    // The raw pointer of getNode: valid only while the node stays in the tree.
    virtual Qx3Node* findNode(NodePath& path);
    // Resolves path below this node; the element under the cursor stands for this node and is
    // not compared. Empty when not found. The cursor is 0 again afterwards.
    virtual std::shared_ptr<Qx3Node> getNode(NodePath& path);
    virtual std::shared_ptr<Qx3Node> getChild(const char* name);
    virtual Property* findProperty(const char* name);
    virtual std::shared_ptr<Property> getProperty(const char* name);
    virtual Method* findMethod(const char* name);
    virtual std::shared_ptr<Method> getMethod(const char* name);
    // Sets a property from text: 12 disabled, 2 absent, 7 read-only, else the property's
    // result. On success the property's own text form is written back into value, which holds
    // size bytes (size 0: no write-back), and the write-back's result is returned.
    virtual Qx3ErrorCode setProperty(const char* name, char* value, uint32_t length, uint32_t size);
    // 12 disabled, 2 absent, 5 argument mismatch, else the method's result.
    virtual Qx3ErrorCode callMethod(const char* name, const char* argumentText, char* result,
                                    uint32_t resultSize);
    // The first subscriber reaches every property's onSubscribed, the last one leaving their
    // onUnsubscribed. Unsubscribing at 0 does nothing.
    virtual Qx3ErrorCode subscribe();
    virtual Qx3ErrorCode unsubscribe();
    // Nodes that stay usable while nodes are disabled answer false.
    virtual bool isLocked();
    // Runs after every change of one of the node's properties.
    virtual void handlePropertyChange(Property* property);
    virtual void setParent(Qx3Node* parent);

protected:
    RecursiveMutex lock_;
    std::atomic<uint32_t> subscriberCount_{0}; // changed under lock_

private:
    NamedCollection<Qx3Node> children_;    // guarded by childrenLock_
    NamedCollection<Property> properties_; // guarded by lock_
    NamedCollection<Method> methods_;      // guarded by lock_
    ReadWriteLock childrenLock_;
    RecursiveMutex watchersLock_;
    std::vector<Qx3Node*> watchers_;        // guarded by watchersLock_
    std::atomic<Qx3Node*> parent_{nullptr}; // written under the tree-wide link lock
    std::unique_ptr<char[]> name_;          // written under the tree-wide link lock
    std::unique_ptr<char[]> description_;   // guarded by lock_
    std::atomic<bool> hidden_{false};
};

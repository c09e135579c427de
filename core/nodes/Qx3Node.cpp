/*
 * Represents one named node of the tree, with its children, properties and methods each kept by
 * name and flagged as co-owned (the shared_ptr forms) or only referred to (the raw forms, wrapped
 * with a deleter that does nothing). Parent pointers and names sit under one process-wide
 * read-write lock, so getPath can walk upward; children have their own read-write lock, while
 * properties, methods and the subscriber count sit under lock_. A property change goes first to
 * the process-wide notification generator, only while the node has subscribers, then to the
 * watchers, then to handlePropertyChange.
 */
#include "nodes/Qx3Node.hpp"

#include <algorithm>
#include <cstring>

#include "Lock/ScopedLock.hpp"
#include "String/TextRoutines.hpp"
#include "nodes/ChangeNotificationInterface.hpp"

namespace {

// Read afresh on every add, remove and change; while it is null, no notification is sent.
std::atomic<NotificationGeneratorInterface*> notificationTarget{nullptr};

// Guards every node's parent pointer and name, so that getPath can walk up while other
// threads attach, detach and destroy nodes: a node's destructor detaches its surviving
// children under it before its name is freed. Never destroyed, so nodes that outlive static
// destruction still find it.
ReadWriteLock& treeLinks()
{
    static ReadWriteLock* lock = new ReadWriteLock();
    return *lock;
}

template <typename T> void doNothing(T*)
{
}

} // namespace

std::atomic<uint8_t> Qx3Node::nodesDisabled{0};

void Qx3Node::setNotificationGenerator(NotificationGeneratorInterface* generator)
{
    notificationTarget = generator;
}

NotificationGeneratorInterface* Qx3Node::getNotificationGenerator()
{
    return notificationTarget.load();
}

Qx3Node::Qx3Node(const char* name) : name_(duplicateString(name != nullptr ? name : ""))
{
    // Calling treeLinks here creates the lock no later than the first node.
    treeLinks();
}

Qx3Node::~Qx3Node()
{
    // Children, properties and methods that others still hold must not point back here.
    // Raw-form entries are skipped: they may be members of the derived node, already gone.
    {
        ScopedWriteLock links(treeLinks());
        for (const auto& entry : children_.entries()) {
            Qx3Node* self = this;
            if (entry.coOwned) {
                // The exchange clears the parent only if it is still this node, so a child already
                // moved elsewhere keeps its new parent.
                entry.item->parent_.compare_exchange_strong(self, nullptr);
            }
        }
    }
    for (const auto& entry : properties_.entries()) {
        if (entry.coOwned) {
            entry.item->releaseOwner(this);
        }
    }
    for (const auto& entry : methods_.entries()) {
        if (entry.coOwned) {
            entry.item->releaseOwner(this);
        }
    }
}

const char* Qx3Node::getDescription() const
{
    return description_ ? description_.get() : "";
}

void Qx3Node::setName(const char* name)
{
    ScopedWriteLock links(treeLinks());
    // A node with a parent keeps its name, since the parent's children_ holds it under that name.
    if (parent_.load() != nullptr) {
        return;
    }
    name_.reset(duplicateString(name != nullptr ? name : ""));
}

void Qx3Node::setDescription(const char* text)
{
    // The description is guarded by lock_, while the name is guarded by treeLinks.
    ScopedLock guard(lock_);
    description_.reset(text != nullptr ? duplicateString(text) : nullptr);
}

NodePath Qx3Node::getPath() const
{
    NodePath path;
    ScopedReadLock links(treeLinks());
    path.split(name_.get(), '/');
    // Each ancestor is put in front while walking up, all under the read lock, so no link or name
    // changes during the walk.
    for (Qx3Node* ancestor = parent_.load(); ancestor != nullptr; ancestor = ancestor->parent_.load()) {
        path.prependNodeName(ancestor);
    }
    // The cursor is reset so the caller walks the path from its start.
    path.resetCursor();
    return path;
}

void Qx3Node::addChild(const std::shared_ptr<Qx3Node>& child)
{
    if (!child) {
        return;
    }
    {
        ScopedWriteLock guard(childrenLock_);
        // The child is inserted under its current name; setParent then takes the tree lock
        // separately.
        children_.insert(child->getName(), child, true);
    }
    child->setParent(this);
    NotificationGeneratorInterface* generator = getNotificationGenerator();
    // Hidden children, and nodes without subscribers, send no notification.
    if (generator != nullptr && !child->isHidden() && subscriberCount_ > 0) {
        generator->notifyNodeAdded(child.get());
    }
}

void Qx3Node::addChild(Qx3Node* child)
{
    if (child == nullptr) {
        return;
    }
    // The caller keeps ownership; coOwned false also makes the destructor skip this entry.
    std::shared_ptr<Qx3Node> entry(child, doNothing<Qx3Node>);
    {
        ScopedWriteLock guard(childrenLock_);
        children_.insert(child->getName(), entry, false);
    }
    child->setParent(this);
    NotificationGeneratorInterface* generator = getNotificationGenerator();
    if (generator != nullptr && !child->isHidden() && subscriberCount_ > 0) {
        generator->notifyNodeAdded(child);
    }
}

void Qx3Node::removeChild(const std::shared_ptr<Qx3Node>& child)
{
    removeChild(child.get());
}

void Qx3Node::removeChild(Qx3Node* child)
{
    if (child == nullptr) {
        return;
    }
    NotificationGeneratorInterface* generator = getNotificationGenerator();
    if (generator != nullptr) {
        if (!child->isHidden() && subscriberCount_ > 0) {
            // The removal is notified before the erase, while the child is still listed.
            // removeNode runs even when nobody is subscribed.
            generator->notifyNodeRemoved(child);
        }
        generator->removeNode(child);
    }
    std::shared_ptr<Qx3Node> erased;
    {
        ScopedWriteLock guard(childrenLock_);
        // The erase is by name, so it may remove a different node that has the same name.
        erased = children_.erase(child->getName());
    }
    // The given child's parent is cleared even if the erase removed some other node.
    child->setParent(nullptr);
    // With two children of one name the one found by name goes; it must not keep pointing here.
    if (erased && erased.get() != child && erased->getParent() == this) {
        erased->setParent(nullptr);
    }
    // erased is released here, outside every lock: it may be the last share of the child.
}

void Qx3Node::addProperty(const std::shared_ptr<Property>& property)
{
    if (!property) {
        return;
    }
    ScopedLock guard(lock_);
    properties_.insert(property->getName(), property, true);
    property->setOwner(this);
    NotificationGeneratorInterface* generator = getNotificationGenerator();
    if (generator != nullptr && subscriberCount_ > 0) {
        generator->notifyProperty(ChangeKind::Added, property.get());
    }
}

void Qx3Node::addProperty(Property* property)
{
    if (property == nullptr) {
        return;
    }
    ScopedLock guard(lock_);
    properties_.insert(property->getName(), std::shared_ptr<Property>(property, doNothing<Property>), false);
    property->setOwner(this);
    NotificationGeneratorInterface* generator = getNotificationGenerator();
    if (generator != nullptr && subscriberCount_ > 0) {
        generator->notifyProperty(ChangeKind::Added, property);
    }
}

void Qx3Node::removeProperty(const std::shared_ptr<Property>& property)
{
    removeProperty(property.get());
}

void Qx3Node::removeProperty(Property* property)
{
    if (property == nullptr) {
        return;
    }
    std::shared_ptr<Property> erased; // released after the lock
    ScopedLock guard(lock_);
    NotificationGeneratorInterface* generator = getNotificationGenerator();
    if (generator != nullptr && subscriberCount_ > 0) {
        // The removal is announced before the erase, under lock_.
        generator->notifyProperty(ChangeKind::Removed, property);
    }
    erased = properties_.erase(property->getName());
    // The given property loses its owner even when the erase found another one of the same name,
    // which is then released.
    property->setOwner(nullptr);
    if (erased && erased.get() != property) {
        erased->releaseOwner(this);
    }
}

void Qx3Node::addMethod(const std::shared_ptr<Method>& method)
{
    if (!method) {
        return;
    }
    ScopedLock guard(lock_);
    methods_.insert(method->getName(), method, true);
    method->setOwner(this);
}

void Qx3Node::addMethod(Method* method)
{
    if (method == nullptr) {
        return;
    }
    ScopedLock guard(lock_);
    methods_.insert(method->getName(), std::shared_ptr<Method>(method, doNothing<Method>), false);
    method->setOwner(this);
}

void Qx3Node::removeMethod(const std::shared_ptr<Method>& method)
{
    removeMethod(method.get());
}

void Qx3Node::removeMethod(Method* method)
{
    if (method == nullptr) {
        return;
    }
    std::shared_ptr<Method> erased; // released after the lock
    ScopedLock guard(lock_);
    erased = methods_.erase(method->getName());
    method->setOwner(nullptr);
    if (erased && erased.get() != method) {
        erased->releaseOwner(this);
    }
}

void Qx3Node::addWatcher(Qx3Node* watcher)
{
    ScopedLock guard(watchersLock_);
    // There is no duplicate check: a watcher added twice runs twice, and one removeWatcher drops
    // every copy.
    watchers_.push_back(watcher);
}

void Qx3Node::removeWatcher(Qx3Node* watcher)
{
    ScopedLock guard(watchersLock_);
    watchers_.erase(std::remove(watchers_.begin(), watchers_.end(), watcher), watchers_.end());
}

Qx3ErrorCode Qx3Node::describe(uint32_t kind, const char* name, String& out)
{
    ScopedLock guard(lock_);
    // Kind 0 asks for the node's own description, 1 for a property's, 2 for a method's; any other
    // kind gives internalError.
    switch (kind) {
    case 0:
        out = getDescription();
        return Qx3Error::success;
    case 1: {
        const std::shared_ptr<Property> property = getProperty(name);
        if (!property) {
            return Qx3Error::notExists;
        }
        out = property->getDescription();
        return Qx3Error::success;
    }
    case 2: {
        const std::shared_ptr<Method> method = getMethod(name);
        if (!method) {
            return Qx3Error::notExists;
        }
        out = method->getDescription();
        return Qx3Error::success;
    }
    default:
        return Qx3Error::internalError;
    }
}

void Qx3Node::onPropertyChanged(Property* property)
{
    NotificationGeneratorInterface* generator = getNotificationGenerator();
    // The order is fixed: the generator first, then the watchers, then the subclass hook.
    if (generator != nullptr && subscriberCount_ > 0) {
        generator->notifyProperty(ChangeKind::Changed, property);
    }
    {
        // Held while the watchers run, so that a watcher cannot finish removing itself (and
        // die) in the middle of its call. By index: a watcher may add watchers here.
        ScopedLock guard(watchersLock_);
        for (size_t i = 0; i < watchers_.size(); ++i) {
            watchers_[i]->onPropertyChanged(property);
        }
    }
    handlePropertyChange(property);
}

Qx3ErrorCode Qx3Node::listChildren(NameList& names, bool includeHidden)
{
    ScopedReadLock guard(childrenLock_);
    for (const auto& entry : children_.entries()) {
        // Hidden children are listed only when includeHidden is set.
        if (includeHidden || !entry.item->isHidden()) {
            names.add(entry.item->getName());
        }
    }
    return Qx3Error::success;
}

Qx3ErrorCode Qx3Node::listProperties(PropertySnapshotList& properties)
{
    ScopedLock guard(lock_);
    for (const auto& entry : properties_.entries()) {
        // Each record takes the property's text at this moment.
        properties.add(entry.item.get());
    }
    return Qx3Error::success;
}

Qx3ErrorCode Qx3Node::listMethods(MethodNameList& methods)
{
    ScopedLock guard(lock_);
    for (const auto& entry : methods_.entries()) {
        methods.append(entry.item->getName());
    }
    return Qx3Error::success;
}

Qx3ErrorCode Qx3Node::list(NameList& names, PropertySnapshotList& properties, MethodNameList& methods,
                           bool includeHidden)
{
    // Stops at the first failure. Children are listed under childrenLock_, and properties and
    // methods each under lock_, so the three parts can reflect different moments.
    Qx3ErrorCode result = listChildren(names, includeHidden);
    if (result == Qx3Error::success) {
        result = listProperties(properties);
    }
    if (result == Qx3Error::success) {
        result = listMethods(methods);
    }
    return result;
}

Qx3ErrorCode Qx3Node::listPropertiesAndMethods(PropertySnapshotList& properties, MethodNameList& methods)
{
    // lock_ is held across both lists, so no property or method is added or removed between them.
    ScopedLock guard(lock_);
    Qx3ErrorCode result = listProperties(properties);
    if (result == Qx3Error::success) {
        result = listMethods(methods);
    }
    return result;
}

Qx3Node* Qx3Node::findNode(NodePath& path)
{
    return getNode(path).get();
}

std::shared_ptr<Qx3Node> Qx3Node::getNode(NodePath& path)
{
    std::shared_ptr<Qx3Node> result;
    // At the last name the node returns itself; weak_from_this gives null for a node that no
    // shared_ptr owns. Otherwise the cursor advances and the named child continues the walk.
    if (path.isAtLast()) {
        result = weak_from_this().lock();
    } else if (path.count() > 0) {
        path.next();
        if (const std::shared_ptr<Qx3Node> child = getChild(path.current())) {
            result = child->getNode(path);
        }
    }
    // Every level resets the cursor, so the caller's path is back at its start afterwards.
    path.resetCursor();
    return result;
}

std::shared_ptr<Qx3Node> Qx3Node::getChild(const char* name)
{
    if (name == nullptr) {
        return {};
    }
    ScopedReadLock guard(childrenLock_);
    return children_.find(name);
}

Property* Qx3Node::findProperty(const char* name)
{
    return getProperty(name).get();
}

std::shared_ptr<Property> Qx3Node::getProperty(const char* name)
{
    if (name == nullptr) {
        return {};
    }
    ScopedLock guard(lock_);
    return properties_.find(name);
}

Method* Qx3Node::findMethod(const char* name)
{
    return getMethod(name).get();
}

std::shared_ptr<Method> Qx3Node::getMethod(const char* name)
{
    if (name == nullptr) {
        return {};
    }
    ScopedLock guard(lock_);
    return methods_.find(name);
}

Qx3ErrorCode Qx3Node::setProperty(const char* name, char* value, uint32_t length, uint32_t size)
{
    ScopedLock guard(lock_);
    // nodesDisabled is shared by all nodes: any nonzero value refuses SET and method calls
    // everywhere.
    if (isLocked()) {
        return Qx3Error::nodeDisabled;
    }
    const std::shared_ptr<Property> property = getProperty(name);
    if (!property) {
        return Qx3Error::notExists;
    }
    if (property->isReadOnly()) {
        return Qx3Error::accessDenied;
    }
    Qx3ErrorCode result = property->setFromString(value, length);
    // After a successful set, value is rewritten with the stored text form, so the caller gets
    // back, for example, the cut or canonical text; a size of 0 skips this.
    if (result == Qx3Error::success && value != nullptr && size > 0) {
        result = property->toString(value, size);
    }
    return result;
}

Qx3ErrorCode Qx3Node::callMethod(const char* name, const char* argumentText, char* result,
                                 uint32_t resultSize)
{
    ScopedLock guard(lock_);
    if (isLocked()) {
        return Qx3Error::nodeDisabled;
    }
    const std::shared_ptr<Method> method = getMethod(name);
    if (!method) {
        return Qx3Error::notExists;
    }
    ArgumentList arguments;
    // A failure to split the arguments is also reported as illegalParameterCount.
    if (splitMethodArguments(*method, argumentText, arguments) != Qx3Error::success ||
        arguments.count() != method->getParameterCount()) {
        return Qx3Error::illegalParameterCount;
    }
    return method->execute(arguments, result, resultSize);
}

Qx3ErrorCode Qx3Node::subscribe()
{
    ScopedLock guard(lock_);
    // Only the first subscriber calls onSubscribed on each property; later ones only count.
    if (subscriberCount_++ == 0) {
        for (const auto& entry : properties_.entries()) {
            entry.item->onSubscribed();
        }
    }
    return Qx3Error::success;
}

Qx3ErrorCode Qx3Node::unsubscribe()
{
    ScopedLock guard(lock_);
    // An unsubscribe with no subscribers does nothing, so the count never goes below zero.
    if (subscriberCount_ == 0) {
        return Qx3Error::success;
    }
    if (--subscriberCount_ == 0) {
        for (const auto& entry : properties_.entries()) {
            entry.item->onUnsubscribed();
        }
    }
    return Qx3Error::success;
}

bool Qx3Node::isLocked()
{
    return nodesDisabled.load() != 0;
}

void Qx3Node::handlePropertyChange(Property*)
{
}

void Qx3Node::setParent(Qx3Node* parent)
{
    ScopedWriteLock links(treeLinks());
    // Every parent change takes the tree write lock, so getPath never sees a half-finished change.
    parent_ = parent;
}

/*
 * Presents a target node by forwarding listings, lookups, reads, writes, calls and subscriptions
 * to it, falling back to the base Qx3Node when there is no target. A read-only alias marks the
 * target's listed properties read-only, drops its methods and refuses writes and calls. The
 * symlink's own properties are appended after the target's. getNode turns a deeper path into a
 * sub-symlink kept in a cache map shared with that sub-symlink. A subscribed sub-symlink is pinned
 * in that cache, so it outlives the requests that found it. The destructor detaches the cache and
 * its live sub-symlinks.
 */
#include "nodes/SymlinkNode.hpp"

#include <cstring>
#include <utility>

#include "Lock/ScopedLock.hpp"
#include "nodes/SymlinkProperty.hpp"

namespace {

// A deleter that does nothing, for a shared_ptr over a property that this code does not own.
void doNotDelete(Property*)
{
}

} // namespace

SymlinkNode::SymlinkNode(const char* name, std::shared_ptr<Qx3Node> target)
    : Qx3Node(name), target_(std::move(target)), subSymlinks_(std::make_shared<SubSymlinkCache>())
{
    subSymlinks_->owner = this;
    if (target_) {
        target_->addWatcher(this);
    }
}

SymlinkNode::SymlinkNode(const char* name, Qx3Node* target)
    : SymlinkNode(name, target != nullptr ? std::shared_ptr<Qx3Node>(target) : std::shared_ptr<Qx3Node>())
{
}

SymlinkNode::~SymlinkNode()
{
    if (ownerCache_) {
        ScopedLock guard(ownerCache_->lock);
        // A sub-symlink's name is the key its creator stored it under in getNode, so the lookup
        // finds its own entry.
        const auto entry = ownerCache_->entries.find(getName());
        // A replacement made while this one was dying keeps its entry.
        if (entry != ownerCache_->entries.end() && entry->second.address == this) {
            ownerCache_->entries.erase(entry);
        }
    }
    if (target_) {
        target_->removeWatcher(this);
    }
    std::vector<std::shared_ptr<SymlinkNode>> pinned;
    std::vector<std::shared_ptr<SymlinkNode>> alive;
    {
        ScopedLock guard(subSymlinks_->lock);
        // Cleared under the lock, so a sub-symlink subscribing at the same time sees a null owner
        // and adds no further pin.
        subSymlinks_->owner = nullptr;
        pinned.swap(subSymlinks_->pinned);
        for (const auto& entry : subSymlinks_->entries) {
            if (std::shared_ptr<SymlinkNode> sub = entry.second.node.lock()) {
                alive.push_back(std::move(sub));
            }
        }
    }
    // Sub-symlinks that requests still hold must not walk up into this node any more.
    for (const auto& sub : alive) {
        sub->setParent(nullptr);
    }
    // Released outside the cache lock: their destructors take it.
    pinned.clear();
    alive.clear();
    target_.reset();
}

std::shared_ptr<Qx3Node> SymlinkNode::getTarget()
{
    ScopedLock guard(lock_);
    return target_;
}

void SymlinkNode::setTarget(std::shared_ptr<Qx3Node> target)
{
    std::shared_ptr<Qx3Node> previous; // released after the lock
    ScopedLock guard(lock_);
    previous = target_;
    if (previous) {
        // When anyone is subscribed, the old target is unsubscribed once and the new one
        // subscribed once, so change reports keep coming from whichever node is presented.
        if (subscriberCount_ > 0) {
            previous->unsubscribe();
        }
        previous->removeWatcher(this);
    }
    target_ = std::move(target);
    if (target_) {
        target_->addWatcher(this);
        if (subscriberCount_ > 0) {
            target_->subscribe();
        }
    }
}

void SymlinkNode::setReadOnlyAlias(bool readOnly)
{
    readOnlyAlias_ = readOnly ? 1 : 0;
}

void SymlinkNode::appendOwnProperties(PropertySnapshotList& properties)
{
    ScopedLock guard(lock_);
    PropertySnapshotList own;
    // Lists the base node's own properties; each one whose name is not already in the list is then
    // fetched and added, so a target property hides an own property of the same name.
    Qx3Node::listProperties(own);
    for (uint32_t i = 0; i < own.count(); ++i) {
        const char* name = own.at(i)->name;
        bool listed = false;
        for (uint32_t j = 0; j < properties.count() && !listed; ++j) {
            listed = std::strcmp(properties.at(j)->name, name) == 0;
        }
        if (!listed) {
            if (const std::shared_ptr<Property> property = Qx3Node::getProperty(name)) {
                properties.add(property.get());
            }
        }
    }
}

void SymlinkNode::markReadOnly(PropertySnapshotList& properties, uint32_t from)
{
    if (readOnlyAlias_ == 0) {
        return;
    }
    // Only the entries from index from onward, the ones the target has just added, are marked;
    // entries the caller listed before are left as they were.
    for (uint32_t i = from; i < properties.count(); ++i) {
        properties.at(i)->readOnly = 1;
    }
}

Qx3ErrorCode SymlinkNode::describe(uint32_t kind, const char* name, String& out)
{
    ScopedLock guard(lock_);
    if (!target_) {
        return Qx3Node::describe(kind, name, out);
    }
    return target_->describe(kind, name, out);
}

void SymlinkNode::onPropertyChanged(Property* property)
{
    if (subscriberCount_ == 0 || property == nullptr) {
        return;
    }
    // The same property presented by this node, so the change goes out under this path. The
    // generator and the hooks are done with it when the base returns.
    SymlinkProperty alias(property->getName(), std::shared_ptr<Property>(property, doNotDelete));
    alias.setOwner(this);
    Qx3Node::onPropertyChanged(&alias);
}

Qx3ErrorCode SymlinkNode::listChildren(NameList& names, bool includeHidden)
{
    ScopedLock guard(lock_);
    if (!target_) {
        return Qx3Node::listChildren(names, includeHidden);
    }
    return target_->listChildren(names, includeHidden);
}

Qx3ErrorCode SymlinkNode::listProperties(PropertySnapshotList& properties)
{
    ScopedLock guard(lock_);
    const uint32_t from = properties.count();
    // With no target, nothing is listed from it and the result is success; the own properties
    // still follow.
    const Qx3ErrorCode result = target_ ? target_->listProperties(properties) : Qx3Error::success;
    markReadOnly(properties, from);
    appendOwnProperties(properties);
    return result;
}

Qx3ErrorCode SymlinkNode::listMethods(MethodNameList& methods)
{
    ScopedLock guard(lock_);
    if (!target_ || readOnlyAlias_ != 0) {
        return Qx3Error::success;
    }
    return target_->listMethods(methods);
}

Qx3ErrorCode SymlinkNode::list(NameList& names, PropertySnapshotList& properties, MethodNameList& methods,
                               bool includeHidden)
{
    ScopedLock guard(lock_);
    if (!target_) {
        return Qx3Node::list(names, properties, methods, includeHidden);
    }
    const uint32_t firstProperty = properties.count();
    const uint32_t firstMethod = methods.count();
    const Qx3ErrorCode result = target_->list(names, properties, methods, includeHidden);
    markReadOnly(properties, firstProperty);
    if (readOnlyAlias_ != 0) {
        // Removes exactly the methods the target has just appended: 3 before and 5 after drops the
        // last 2, leaving the caller's earlier entries.
        methods.removeLastN(methods.count() - firstMethod);
    }
    appendOwnProperties(properties);
    return result;
}

Qx3ErrorCode SymlinkNode::listPropertiesAndMethods(PropertySnapshotList& properties, MethodNameList& methods)
{
    ScopedLock guard(lock_);
    if (!target_) {
        return Qx3Node::listPropertiesAndMethods(properties, methods);
    }
    const uint32_t firstProperty = properties.count();
    const uint32_t firstMethod = methods.count();
    const Qx3ErrorCode result = target_->listPropertiesAndMethods(properties, methods);
    markReadOnly(properties, firstProperty);
    if (readOnlyAlias_ != 0) {
        methods.removeLastN(methods.count() - firstMethod);
    }
    appendOwnProperties(properties);
    return result;
}

std::shared_ptr<Qx3Node> SymlinkNode::getNode(NodePath& path)
{
    std::shared_ptr<Qx3Node> result;
    if (path.isAtLast()) {
        // The path ends at this symlink, so the node itself is returned through its shared
        // ownership.
        result = weak_from_this().lock();
    } else if (path.count() > 0) {
        ScopedLock guard(lock_);
        // The copy keeps the cursor on this symlink's element, which the target takes as its own.
        NodePath below(path);
        path.next();
        // The key is the rest of the path after this symlink's element, for example X/Y when LINK
        // is reached through /A/LINK/X/Y.
        const std::string key = path.restToPathString().c_str();
        {
            ScopedLock cache(subSymlinks_->lock);
            const auto entry = subSymlinks_->entries.find(key);
            if (entry != subSymlinks_->entries.end()) {
                result = entry->second.node.lock();
            }
        }
        // A missing entry, or one whose sub-symlink is dying: make a new one.
        if (!result && target_) {
            // The target is asked while lock_ is held, which follows the order of the symlink's
            // lock before the target's; the cache lock is not held here.
            if (std::shared_ptr<Qx3Node> presented = target_->getNode(below)) {
                if (std::shared_ptr<SymlinkNode> sub = createSubSymlink(key.c_str(), presented)) {
                    // The cache and parent are set before the entry is published in the map, so a
                    // lookup never finds a sub-symlink without them.
                    sub->ownerCache_ = subSymlinks_;
                    sub->setParent(this);
                    ScopedLock cache(subSymlinks_->lock);
                    // Overwrites any expired entry for the same key; the raw address lets a dying
                    // predecessor's destructor leave this new entry alone.
                    subSymlinks_->entries[key] = SubSymlinkCache::Entry{sub, sub.get()};
                    result = std::move(sub);
                }
            }
        }
    }
    // The cursor is reset on every outcome, including when nothing was found.
    path.resetCursor();
    return result;
}

std::shared_ptr<Property> SymlinkNode::getProperty(const char* name)
{
    if (name == nullptr) {
        return {};
    }
    ScopedLock guard(lock_);
    // A target property wins over an own property of the same name; the base node is asked only
    // when the target has none or there is no target.
    if (target_) {
        if (std::shared_ptr<Property> property = target_->getProperty(name)) {
            if (readOnlyAlias_ != 0) {
                property->setReadOnly(true);
            }
            return property;
        }
    }
    return Qx3Node::getProperty(name);
}

std::shared_ptr<Method> SymlinkNode::getMethod(const char* name)
{
    ScopedLock guard(lock_);
    // The symlink's own methods are never found.
    return target_ ? target_->getMethod(name) : std::shared_ptr<Method>();
}

Qx3ErrorCode SymlinkNode::setProperty(const char* name, char* value, uint32_t length, uint32_t size)
{
    // getTarget copies the share under lock_, so the write itself runs without holding the
    // symlink's lock.
    const std::shared_ptr<Qx3Node> target = getTarget();
    if (target && target->getProperty(name)) {
        // Only target properties are refused on an alias; the symlink's own properties stay
        // writable through the base.
        if (readOnlyAlias_ != 0) {
            return Qx3Error::accessDenied;
        }
        return target->setProperty(name, value, length, size);
    }
    return Qx3Node::setProperty(name, value, length, size);
}

Qx3ErrorCode SymlinkNode::callMethod(const char* name, const char* argumentText, char* result,
                                     uint32_t resultSize)
{
    const std::shared_ptr<Qx3Node> target = getTarget();
    // An alias refuses every call, even with no target, before notExists is considered.
    if (readOnlyAlias_ != 0) {
        return Qx3Error::accessDenied;
    }
    if (!target) {
        return Qx3Error::notExists;
    }
    return target->callMethod(name, argumentText, result, resultSize);
}

Qx3ErrorCode SymlinkNode::subscribe()
{
    ScopedLock guard(lock_);
    ++subscriberCount_;
    // Only sub-symlinks have ownerCache_. Each subscription adds one share to pinned, so n open
    // subscriptions keep n shares.
    if (ownerCache_) {
        std::shared_ptr<SymlinkNode> self = std::static_pointer_cast<SymlinkNode>(weak_from_this().lock());
        ScopedLock cache(ownerCache_->lock);
        // A null owner means the symlink that created this one is being destroyed or is gone, so
        // nothing is pinned that its destructor would not release.
        if (self && ownerCache_->owner != nullptr) {
            ownerCache_->pinned.push_back(std::move(self));
        }
    }
    return target_ ? target_->subscribe() : Qx3Error::success;
}

Qx3ErrorCode SymlinkNode::unsubscribe()
{
    // May be the last share of this sub-symlink: declared first, so released after the lock.
    std::shared_ptr<SymlinkNode> unpinned;
    ScopedLock guard(lock_);
    // An unmatched unsubscribe is ignored, so the count never drops below zero and the target is
    // not unsubscribed.
    if (subscriberCount_ == 0) {
        return Qx3Error::success;
    }
    --subscriberCount_;
    if (ownerCache_) {
        ScopedLock cache(ownerCache_->lock);
        auto& pinned = ownerCache_->pinned;
        for (auto entry = pinned.begin(); entry != pinned.end(); ++entry) {
            if (entry->get() == this) {
                unpinned = std::move(*entry);
                pinned.erase(entry);
                break;
            }
        }
    }
    return target_ ? target_->unsubscribe() : Qx3Error::success;
}

std::shared_ptr<SymlinkNode> SymlinkNode::createSubSymlink(const char* name, std::shared_ptr<Qx3Node> target)
{
    // This version makes a plain SymlinkNode. An override can return another class, or return
    // empty so that getNode finds nothing.
    return std::make_shared<SymlinkNode>(name, std::move(target));
}

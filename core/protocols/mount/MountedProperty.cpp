/*
 * Stands in for one property of a remote node reached through a mount. Reads return a locally
 * cached value when one has been set, and otherwise ask the sub node for the remote value. Writes
 * are passed to the sub node. Subscribing and unsubscribing are forwarded to the sub node, and
 * unsubscribing also drops the cache. On destruction the proxy asks its node to drop its map
 * entry.
 */
#include <memory>

#include "Lock/ScopedLock.hpp"
#include "String/TextRoutines.hpp"
#include "protocols/mount/MountedNode.hpp"

using MountedProperty = MountedNode::MountedProperty;

MountedProperty::MountedProperty(const char* name, const std::shared_ptr<MountedSubNode>& node)
    : Property(name), node_(node)
{
    setOwner(node.get());
}

MountedProperty::~MountedProperty()
{
    if (const auto& node = node_) {
        // Runs once this proxy's last share is gone, so its weak entry has already expired and
        // forgetProperty erases it.
        node->forgetProperty(getName());
    }
}

void MountedProperty::onSubscribed()
{
    if (const auto& node = node_) {
        node->subscribe();
    }
}

void MountedProperty::onUnsubscribed()
{
    if (const auto& node = node_) {
        node->unsubscribe();
    }
    ScopedLock guard(lock_);
    // Without a cached value, toString goes back to asking the remote node.
    cachedValue_.reset();
}

Qx3ErrorCode MountedProperty::setFromString(const char* text, uint32_t)
{
    const auto& node = node_;
    if (!node) {
        return Qx3Error::notExists;
    }
    // setProperty takes a mutable text, so a writable copy is made; a null text is sent as the
    // empty text.
    std::unique_ptr<char[]> copy(duplicateString(text != nullptr ? text : ""));
    return node->setProperty(getName(), copy.get(), 0, 0);
}

Qx3ErrorCode MountedProperty::toString(char* buffer, uint32_t size)
{
    {
        ScopedLock guard(lock_);
        if (cachedValue_) {
            copyBounded(buffer, size, cachedValue_.get());
            return Qx3Error::success;
        }
    }
    const auto& node = node_;
    if (!node) {
        return Qx3Error::notExists;
    }
    return node->getRemotePropertyValue(getName(), buffer, size);
}

void MountedProperty::setCachedValue(const char* text)
{
    ScopedLock guard(lock_);
    cachedValue_.reset(duplicateString(text != nullptr ? text : ""));
}

void MountedProperty::updateValue(const char* text)
{
    ScopedLock guard(lock_);
    setCachedValue(text);
    notify();
}

#include "protocols/mount/MountedNode.hpp"

#include "Lock/ScopedLock.hpp"
#include "nodes/ChangeNotificationInterface.hpp"

MountedNode::MountedNode(const char* name, CommandChannel* channel, Qx3ResponseParser* parser,
                         VirtualNodeHandler* virtualNodes, void* context)
    : Qx3Node(name), channel_(channel), parser_(parser), virtualNodes_(virtualNodes), context_(context)
{
}

MountedNode::~MountedNode()
{
    // Proxies that others still hold must not walk up to a destroyed mount in getPath.
    std::vector<std::shared_ptr<MountedSubNode>> alive;
    {
        ScopedLock guard(cacheLock_);
        for (const auto& entry : subNodes_) {
            if (auto node = entry.second.lock()) {
                alive.push_back(std::move(node));
            }
        }
    }
    for (const auto& node : alive) {
        node->setParent(nullptr);
    }
}

std::shared_ptr<Qx3Node> MountedNode::getNode(NodePath& path)
{
    // The element under the cursor stands for this node; what follows is the remote path.
    NodePath remotePath;
    if (!path.isAtLast()) {
        path.next();
        remotePath = path.rest();
    }
    path.resetCursor();
    const String key = remotePath.toPathString();

    std::shared_ptr<MountedSubNode> node;
    {
        ScopedLock guard(cacheLock_);
        auto found = subNodes_.find(key);
        if (found != subNodes_.end()) {
            node = found->second.lock();
        }
    }
    if (node) {
        return node;
    }
    NodePath absolute;
    if (remotePath.count() == 0) {
        absolute.parse("/", '/');
    } else {
        absolute = remotePath;
        absolute.prepend("");
    }
    const auto self = std::static_pointer_cast<MountedNode>(shared_from_this());
    node = std::make_shared<MountedSubNode>(self, key.c_str(), absolute);
    ScopedLock guard(cacheLock_);
    // Another thread may have made the same proxy meanwhile: one of them is kept.
    auto& slot = subNodes_[key];
    if (auto other = slot.lock()) {
        return other;
    }
    slot = node;
    return node;
}

void MountedNode::pin(const std::shared_ptr<MountedSubNode>& node)
{
    ScopedLock guard(cacheLock_);
    pinned_.insert(node->getName(), node, true);
}

void MountedNode::unpin(MountedSubNode* node)
{
    std::shared_ptr<MountedSubNode> released;
    {
        ScopedLock guard(cacheLock_);
        if (pinned_.find(node->getName()).get() == node) {
            released = pinned_.erase(node->getName());
        }
    }
    // released may be the last share: it dies here, outside the cache lock it takes.
}

void MountedNode::forgetSubNode(const String& key)
{
    ScopedLock guard(cacheLock_);
    auto found = subNodes_.find(key);
    // Only an expired entry: a newer proxy may already stand under the key.
    if (found != subNodes_.end() && found->second.expired()) {
        subNodes_.erase(found);
    }
}

bool MountedNode::applyRemoteChange(uint32_t kind, String& path, String& propertyName, String& value)
{
    if (kind < 1 || kind > 3) {
        return false;
    }
    NodePath nodePath(path.c_str());
    const std::shared_ptr<Qx3Node> node = getNode(nodePath);
    if (!node) {
        return false;
    }
    const auto proxy = std::static_pointer_cast<MountedProperty>(node->getProperty(propertyName.c_str()));
    if (!proxy) {
        return false;
    }
    if (path.length() == 0) {
        proxy->setOwner(this);
    }
    if (kind == 1) {
        proxy->updateValue(value.c_str());
        return true;
    }
    proxy->setCachedValue(value.c_str());
    if (NotificationGeneratorInterface* generator = getNotificationGenerator()) {
        generator->notifyProperty(kind == 2 ? ChangeKind::Added : ChangeKind::Removed, proxy.get());
    }
    return true;
}

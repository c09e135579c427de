/*
 * Stands for one path on a remote board behind a MountedNode. Each query or change becomes a
 * command sent over the mount's channel, and run parses the answer with the mount's parser. The
 * mount is held weakly, so every call returns notExists once the mount, its channel or its parser
 * is gone. Property proxies are kept in a weak map by name, so callers share one proxy per name,
 * and each proxy erases its entry when destroyed. Subscriptions are counted: the first one pins
 * the node in the mount and the last one unpins it.
 */
#include <cstring>
#include <memory>

#include "Lock/ScopedLock.hpp"
#include "protocols/mount/MountedNode.hpp"
#include "protocols/qx3client/BoardCommand.hpp"
#include "protocols/qx3client/Qx3ClientCommand.hpp"
#include "protocols/qx3client/Qx3ResponseParser.hpp"
#include "protocols/qx3client/VirtualNodeHandler.hpp"

using MountedSubNode = MountedNode::MountedSubNode;

MountedSubNode::MountedSubNode(const std::shared_ptr<MountedNode>& mount, const char* name,
                               const NodePath& remotePath)
    : Qx3Node(name), mount_(mount), remotePath_(remotePath)
{
    setParent(mount.get());
}

MountedSubNode::~MountedSubNode()
{
    if (const auto mount = mount_.lock()) {
        // Lets the mount drop its entry for this node by name.
        mount->forgetSubNode(getName());
    }
}

// Sends one command and gives its answer lines to parse. The result is internalError when no
// command object comes back, the command's own code when that code is not success, and otherwise
// whatever parse returns.
template <typename Parse>
Qx3ErrorCode MountedSubNode::run(uint32_t kind, const char* first, const char* second, Parse parse)
{
    const auto mount = mount_.lock();
    if (!mount || mount->getChannel() == nullptr || mount->getParser() == nullptr) {
        return Qx3Error::notExists;
    }
    NodePath path(remotePath_);
    String firstText(first);
    String secondText(second);
    // The command object belongs to this call and is freed when run returns.
    const std::unique_ptr<BoardCommand> command(
        mount->getChannel()->sendCommand(kind, path, firstText, secondText));
    if (!command) {
        return Qx3Error::internalError;
    }
    if (command->getResult() != Qx3Error::success) {
        return command->getResult();
    }
    return parse(*mount->getParser(), command->getResponseLines());
}

Qx3ErrorCode MountedSubNode::describe(uint32_t kind, const char* name, String& out)
{
    auto manual = [&out](const Qx3ResponseParser& parser, const Qx3ResponseParser::Lines& lines) {
        return parser.parseManualResponse(lines, out);
    };
    // kind 0 describes the node itself, 1 a property named by name, and 2 a method named by name.
    // Any other kind gives notExists.
    switch (kind) {
    case 0:
        // The remote root is described from the local description, with no round trip.
        if (remotePath_.isRoot()) {
            out = getDescription();
            return Qx3Error::success;
        }
        return run(Qx3ClientKind::manualNode, "", "", manual);
    case 1:
        return run(Qx3ClientKind::manualProperty, name, "", manual);
    case 2:
        return run(Qx3ClientKind::manualMethod, name, "", manual);
    default:
        return Qx3Error::notExists;
    }
}

Qx3ErrorCode MountedSubNode::listChildren(NameList& names, bool)
{
    const auto mount = mount_.lock();
    const Qx3ErrorCode result =
        run(Qx3ClientKind::getChildren, "", "", [&names](const Qx3ResponseParser& parser, const auto& lines) {
            return parser.parseChildNodeList(lines, names);
        });
    // Virtual children are added only after the remote list succeeded. If the mount is gone, run
    // has already failed, so nothing is added.
    if (result == Qx3Error::success && mount && mount->getVirtualNodes() != nullptr) {
        mount->getVirtualNodes()->listVirtualChildren(remotePath_, names);
    }
    return result;
}

Qx3ErrorCode MountedSubNode::listProperties(PropertySnapshotList& properties)
{
    return run(Qx3ClientKind::getProperties, "", "",
               [&properties](const Qx3ResponseParser& parser, const auto& lines) {
                   return parser.parsePropertyList(lines, properties);
               });
}

Qx3ErrorCode MountedSubNode::listMethods(MethodNameList& methods)
{
    return run(Qx3ClientKind::getMethods, "", "",
               [&methods](const Qx3ResponseParser& parser, const auto& lines) {
                   return parser.parseMethodList(lines, methods);
               });
}

Qx3ErrorCode MountedSubNode::list(NameList& names, PropertySnapshotList& properties, MethodNameList& methods,
                                  bool)
{
    return run(Qx3ClientKind::getAll, "", "", [&](const Qx3ResponseParser& parser, const auto& lines) {
        return parser.parseNodeListing(lines, names, properties, methods);
    });
}

Qx3ErrorCode MountedSubNode::listPropertiesAndMethods(PropertySnapshotList& properties,
                                                      MethodNameList& methods)
{
    return run(Qx3ClientKind::getPropertiesAndMethods, "", "",
               [&](const Qx3ResponseParser& parser, const auto& lines) {
                   return parser.parsePropertyAndMethodList(lines, properties, methods, false);
               });
}

std::shared_ptr<Qx3Node> MountedSubNode::getNode(NodePath& path)
{
    // Every return resets the cursor, so the caller's path is left as it was given.
    if (path.isAtLast()) {
        path.resetCursor();
        return shared_from_this();
    }
    const auto mount = mount_.lock();
    if (!mount) {
        path.resetCursor();
        return {};
    }
    path.next();
    // The mount's walk takes its first element for the mount itself.
    NodePath full(remotePath_);
    // The elements after this node's own one are added to remotePath_, so the mount resolves one
    // full remote path.
    full.appendAll(path.rest());
    path.resetCursor();
    return mount->getNode(full);
}

std::shared_ptr<Property> MountedSubNode::getProperty(const char* name)
{
    if (name == nullptr) {
        return {};
    }
    {
        ScopedLock guard(propertiesLock_);
        // First lookup: a live proxy is returned without building a new one.
        auto found = properties_.find(String(name));
        if (found != properties_.end()) {
            if (auto live = found->second.lock()) {
                return live;
            }
        }
    }
    auto self = std::static_pointer_cast<MountedSubNode>(shared_from_this());
    // Built outside the lock. The slot is checked again below, because another thread may have
    // stored a proxy in the meantime.
    auto proxy = std::make_shared<MountedNode::MountedProperty>(name, self);
    // Declared after proxy, so the lock is released before a discarded proxy is destroyed. That
    // destructor calls forgetProperty, which takes the same lock.
    ScopedLock guard(propertiesLock_);
    auto& slot = properties_[String(name)];
    // Another thread won: its proxy is returned, and this one is discarded. forgetProperty leaves
    // the winner's live entry in place.
    if (auto other = slot.lock()) {
        return other;
    }
    slot = proxy;
    return proxy;
}

void MountedSubNode::forgetProperty(const char* name)
{
    ScopedLock guard(propertiesLock_);
    auto found = properties_.find(String(name));
    // Only an expired entry is erased, so a name already refilled with a new live proxy keeps it.
    if (found != properties_.end() && found->second.expired()) {
        properties_.erase(found);
    }
}

std::shared_ptr<Method> MountedSubNode::getMethod(const char*)
{
    // No methods resolve on a mounted node: the result is always empty.
    return {};
}

Qx3ErrorCode MountedSubNode::setProperty(const char* name, char* value, uint32_t, uint32_t)
{
    return run(Qx3ClientKind::set, name, value, [value](const Qx3ResponseParser& parser, const auto& lines) {
        return parser.parseSetResponse(lines, value, 0);
    });
}

Qx3ErrorCode MountedSubNode::callMethod(const char* name, const char* argumentText, char* result,
                                        uint32_t resultSize)
{
    return run(Qx3ClientKind::call, name, argumentText,
               [&](const Qx3ResponseParser& parser, const auto& lines) {
                   String method;
                   String answer;
                   const Qx3ErrorCode code = parser.parseCallResponse(lines, method, answer);
                   if (code == Qx3Error::success) {
                       // The result buffer is written only on success.
                       copyBounded(result, resultSize, answer.c_str());
                   }
                   return code;
               });
}

Qx3ErrorCode MountedSubNode::subscribe()
{
    ScopedLock guard(lock_);
    const auto mount = mount_.lock();
    if (!mount) {
        return Qx3Error::notExists;
    }
    // A sub node with an empty name also subscribes the mount itself.
    if (getName()[0] == '\0') {
        mount->subscribe();
    }
    // Pinned once, by the first subscriber, so that every unsubscribe finds one entry.
    if (subscriberCount_++ == 0) {
        mount->pin(std::static_pointer_cast<MountedSubNode>(shared_from_this()));
    }
    // The open command is sent on every subscribe, not only the first.
    return run(Qx3ClientKind::openUnparsed, "", "", [](const Qx3ResponseParser& parser, const auto& lines) {
        return parser.parseOpenResponse(lines);
    });
}

Qx3ErrorCode MountedSubNode::unsubscribe()
{
    // Held by this call: unpinning may drop the last other share of the proxy.
    const auto self = shared_from_this();
    ScopedLock guard(lock_);
    const auto mount = mount_.lock();
    if (!mount) {
        return Qx3Error::notExists;
    }
    if (getName()[0] == '\0') {
        mount->unsubscribe();
    }
    // The count never goes below zero, so an extra unsubscribe neither unpins twice nor
    // underflows.
    if (subscriberCount_ > 0 && --subscriberCount_ == 0) {
        mount->unpin(this);
    }
    // The close command is sent on every call, as open is.
    return run(Qx3ClientKind::closeUnparsed, "", "", [](const Qx3ResponseParser& parser, const auto& lines) {
        return parser.parseCloseResponse(lines);
    });
}

Qx3ErrorCode MountedSubNode::getRemotePropertyValue(const char* name, char* buffer, uint32_t size)
{
    String value;
    const Qx3ErrorCode result = run(Qx3ClientKind::getProperty, name, "",
                                    [&value](const Qx3ResponseParser& parser, const auto& lines) {
                                        return parser.parseGetResponse(lines, value);
                                    });
    if (result == Qx3Error::success) {
        copyBounded(buffer, size, value.c_str());
    } else if (size > 0) {
        buffer[0] = '\0';
    }
    return result;
}

/*
 * Keeps the controllers in a name-ordered map. Each one is also a child of this node and a name
 * stored below this node's path in the settings database. "create" and "delete" change all three
 * under lock_, undoing earlier steps when a later one fails, and loadStoredControllers rebuilds
 * the map from the stored names. The protocol servers call isAllowed and getRoomName, under the
 * same lock, to learn whether a peer may use a protocol and which "Room" a client belongs to.
 */
#include "protocols/control/ControlNode.hpp"

#include <cstring>

#include "Lock/ScopedLock.hpp"
#include "Log/LogPool.hpp"
#include "nodes/NodeDatabaseModel.hpp"
#include "protocols/clients/SerialControllerNode.hpp"
#include "protocols/control/Qx3ControllerNode.hpp"
#include "protocols/control/TcpControllerNode.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"

namespace {

// Null: the core log, fetched on first use.
Log* installedLog = nullptr;

// Checked on every call, so a log installed later applies at once.
Log* log()
{
    return installedLog != nullptr ? installedLog : getCoreLog();
}

constexpr const char* serialName = "SERIAL";
constexpr const char* qx3Name = "QX3";

bool isFixed(const char* name)
{
    return std::strcmp(name, serialName) == 0 || std::strcmp(name, qx3Name) == 0;
}

} // namespace

void ControlNode::setLog(Log* log)
{
    installedLog = log;
}

ControlNode::ControlNode(NodeDatabaseModel* model)
    : Qx3Node("CONTROL"), model_(model),
      create_(std::make_shared<ObjectMethod<ControlNode>>("create", this, &ControlNode::create, 1)),
      delete_(std::make_shared<ObjectMethod<ControlNode>>("delete", this, &ControlNode::erase, 1))
{
    create_->setDescription("[<controller_name>] It creates a new controller.");
    delete_->setDescription("[<controller_name>] It erases a controller.");
    addMethod(create_);
    addMethod(delete_);
}

ControlNode::~ControlNode()
{
    ScopedLock guard(lock_);
    // The name is copied because removeController erases the entry whose key it names; the erase
    // below then finds nothing left.
    while (!controllers_.empty()) {
        const std::string name = controllers_.begin()->first;
        removeController(name.c_str());
        controllers_.erase(name);
    }
}

std::shared_ptr<ControllerNode> ControlNode::getController(const char* name)
{
    ScopedLock guard(lock_);
    auto found = controllers_.find(name);
    return found != controllers_.end() ? found->second : nullptr;
}

int ControlNode::makeController(const char* name)
{
    std::shared_ptr<ControllerNode> controller;
    // The name alone picks the kind: "SERIAL" and "QX3" get the fixed ones, and a name such as
    // "Office" gets a TCP controller of that name.
    if (std::strcmp(name, serialName) == 0) {
        controller = std::make_shared<SerialControllerNode>();
    } else if (std::strcmp(name, qx3Name) == 0) {
        controller = std::make_shared<Qx3ControllerNode>();
    } else {
        controller = std::make_shared<TcpControllerNode>(name);
    }
    // Entry and child are added before the settings load, so after a failed load the caller must
    // remove them; an existing entry would be replaced, hence the callers' check of the map first.
    controllers_[name] = controller;
    addChild(controller);
    return controller->loadSettings();
}

int ControlNode::removeController(const char* name)
{
    auto found = controllers_.find(name);
    if (found == controllers_.end()) {
        return -1;
    }
    std::shared_ptr<ControllerNode> controller = found->second;
    // -1 means only an unknown name; otherwise the controller leaves the children and the map
    // whatever closing its clients returns.
    const int result = controller->closeClients();
    removeChild(controller);
    controllers_.erase(found);
    return result;
}

Qx3ErrorCode ControlNode::create(ArgumentList& arguments, char*, uint32_t)
{
    const char* name = arguments.at(0);
    ScopedLock guard(lock_);
    if (controllers_.count(name) != 0) {
        return Qx3Error::alreadyExists;
    }
    const String path = getPath().toPathString();
    // When making the controller fails, the map entry, the child and the database name are undone
    // in reverse order.
    if (model_ == nullptr || model_->addNode(path.c_str(), name) != 0) {
        return Qx3Error::internalError;
    }
    if (makeController(name) != 0) {
        removeController(name);
        model_->removeNode(path.c_str(), name);
        return Qx3Error::internalError;
    }
    return Qx3Error::success;
}

Qx3ErrorCode ControlNode::erase(ArgumentList& arguments, char*, uint32_t)
{
    const char* name = arguments.at(0);
    if (isFixed(name)) {
        return Qx3Error::illegalOperation;
    }
    ScopedLock guard(lock_);
    if (controllers_.count(name) == 0) {
        return Qx3Error::notExists;
    }
    const String path = getPath().toPathString();
    // The stored name is removed too only when closing the clients returned 0.
    if (removeController(name) != 0) {
        return Qx3Error::internalError;
    }
    if (model_ == nullptr || model_->removeNode(path.c_str(), name) != 0) {
        return Qx3Error::internalError;
    }
    return Qx3Error::success;
}

int ControlNode::loadStoredControllers()
{
    ScopedLock guard(lock_);
    NameList names;
    const String path = getPath().toPathString();
    int result = 0;
    if (model_ == nullptr || model_->listChildNames(path.c_str(), names) != 0) {
        result = -1;
    }
    // The fixed controllers come first, "SERIAL" before "QX3", and only when their names are
    // stored. Names already in the map are skipped, so a second call adds only new ones, and one
    // failure sets -1 without stopping the rest.
    for (const char* fixed : {serialName, qx3Name}) {
        if (names.contains(fixed) && controllers_.count(fixed) == 0 && makeController(fixed) != 0) {
            result = -1;
        }
    }
    for (uint32_t i = 0; i < names.count(); ++i) {
        const char* name = names.at(i);
        if (!isFixed(name) && controllers_.count(name) == 0 && makeController(name) != 0) {
            result = -1;
        }
    }
    return result;
}

bool ControlNode::isAllowed(const IpV4Address& peer, ProtocolType type)
{
    if (type == ProtocolType::Qx3) {
        return true;
    }
    ScopedLock guard(lock_);
    bool anyAdmits = false;
    // Example, in name order: "A" is enabled and admits any address, while "B" of the same
    // protocol lists peer P but is disabled. P is refused, and every other peer is admitted
    // through A.
    for (const auto& entry : controllers_) {
        auto* controller = dynamic_cast<TcpControllerNode*>(entry.second.get());
        if (controller == nullptr || controller->getProtocol() != static_cast<int32_t>(type)) {
            continue;
        }
        const int check = controller->checkAddress(peer);
        if (check == TcpControllerNode::listed) {
            return controller->isEnabled();
        }
        if (check == TcpControllerNode::anyAddress && controller->isEnabled()) {
            anyAdmits = true;
        }
    }
    return anyAdmits;
}

String ControlNode::roomOf(ControllerNode* controller)
{
    // Zero-filled, so no controller, or one without a "Room" property, yields an empty name.
    char text[Property::textBufferSize] = {};
    if (controller != nullptr) {
        if (const std::shared_ptr<Property> room = controller->getProperty("Room")) {
            room->toString(text, sizeof text);
        }
    }
    return String(text);
}

String ControlNode::getRoomName(ProtocolClient* client)
{
    if (client == nullptr) {
        return String();
    }
    const ProtocolType type = client->getProtocolType();
    if (type != ProtocolType::Qx2 && type != ProtocolType::Extron) {
        return String();
    }
    ScopedLock guard(lock_);
    switch (client->getConnectionType()) {
    case ClientConnectionType::Serial: {
        auto found = controllers_.find(serialName);
        if (found == controllers_.end()) {
            log()->log(2, "CPU", 0, "SERIAL control node not found!");
            return String();
        }
        return roomOf(found->second.get());
    }
    case ClientConnectionType::Tcp: {
        ControllerNode* anyMatch = nullptr;
        // As in isAllowed, a controller listing the client decides, giving an empty name when it
        // is disabled. Otherwise the last enabled any-address controller in name order gives the
        // room, since each match replaces the previous one.
        for (const auto& entry : controllers_) {
            ControllerNode* controller = entry.second.get();
            const int accepts = controller->acceptsClient(client);
            if (accepts == TcpControllerNode::listed) {
                return controller->isEnabled() ? roomOf(controller) : String();
            }
            if (accepts == TcpControllerNode::anyAddress && controller->isEnabled()) {
                anyMatch = controller;
            }
        }
        return roomOf(anyMatch);
    }
    default:
        return String();
    }
}

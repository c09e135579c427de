#include "protocols/clients/ControllerNode.hpp"

#include "Lock/ScopedLock.hpp"
#include "rooms/CrosspointManagementInterface.hpp"

namespace {

constexpr int32_t roomNameLength = 64;

// A hook's int as a node result; a negative failure has no code of its own.
Qx3ErrorCode hookResult(int result)
{
    return result < 0 ? Qx3Error::internalError : static_cast<Qx3ErrorCode>(result);
}

// With room management off the controllers control the router room, named after the rooms'
// root node.
const char* initialRoomName()
{
    if (ControllerNode::isRoomManagementEnabled()) {
        return "ROUTER";
    }
    CrosspointManagementInterface* management = CrosspointManagementInterface::installed();
    Qx3Node* root = management != nullptr ? management->getRoomRootNode() : nullptr;
    return root != nullptr ? root->getName() : "MEDIA";
}

} // namespace

Qx3ErrorCode ControllerNode::PropertyProtocol::setValue(const char* text)
{
    const int32_t wanted = findValue(text, -1);
    if (wanted < 0) {
        return Qx3Error::invalidValue;
    }
    ScopedLock guard(lock_);
    if (wanted == getNumericValue()) {
        return Qx3Error::success;
    }
    // The endpoint switches first; a refusal leaves the value as it was.
    if (auto* owner = dynamic_cast<ControllerNode*>(getOwner())) {
        const Qx3ErrorCode applied = owner->applyProtocol(wanted);
        if (applied != Qx3Error::success) {
            return applied;
        }
    }
    return PropertyEnum::setValue(text);
}

ControllerNode::PropertyRoom::PropertyRoom() : PropertyText("Room", initialRoomName(), roomNameLength)
{
    setDescription("[<name_of_room>] The used room name. (QX2 and P#2)");
}

Qx3ErrorCode ControllerNode::PropertyRoom::setFromString(const char* text, uint32_t length)
{
    CrosspointManagementInterface* management = CrosspointManagementInterface::installed();
    if (text == nullptr || management == nullptr || !management->roomExists(text)) {
        return Qx3Error::notExists;
    }
    return PropertyText::setFromString(text, length);
}

Qx3ErrorCode ControllerNode::PropertyEnabled::setValue(bool value)
{
    ScopedLock guard(lock_);
    if (value == this->value()) {
        return Qx3Error::success;
    }
    const Qx3ErrorCode stored = PropertyBool::setValue(value);
    if (stored != Qx3Error::success) {
        return stored;
    }
    auto* owner = dynamic_cast<ControllerNode*>(getOwner());
    return owner != nullptr ? hookResult(owner->onEnabledChanged(value)) : Qx3Error::success;
}

ControllerNode::ControllerNode(const char* name, const PropertyEnum::Entry* table, uint32_t count)
    : Qx3Node(name), protocol_(std::make_shared<PropertyDatabaseContainer<PropertyProtocol>>(table, count)),
      room_(std::make_shared<PropertyDatabaseContainer<PropertyRoom>>()),
      enabled_(std::make_shared<PropertyDatabaseContainer<PropertyEnabled>>()),
      protocolNow_(protocol_->getNumericValue()), enabledNow_(enabled_->value())
{
    enabled_->setDescription("[\"true\" | \"false\"] Is this controller enabled?");
    addProperty(protocol_);
    if (isRoomManagementEnabled()) {
        addProperty(room_);
    }
    addProperty(enabled_);
}

ControllerNode::~ControllerNode() = default;

void ControllerNode::handlePropertyChange(Property* property)
{
    // Under the changed property's lock, which is all that is read here.
    if (property == protocol_.get()) {
        protocolNow_.store(protocol_->getNumericValue());
    } else if (property == enabled_.get()) {
        enabledNow_.store(enabled_->value());
    }
}

Qx3ErrorCode ControllerNode::applyProtocol(int32_t type)
{
    if (!canUseProtocol(type)) {
        return Qx3Error::alreadyExists;
    }
    return hookResult(onProtocolChanged(getProtocol(), type));
}

int ControllerNode::loadSettings()
{
    // A stored text that matches no entry, or an unreadable store, counts as nothing stored:
    // the property's own start value is the table's first entry, not the default protocol.
    if (protocol_->load() != Qx3Error::success) {
        protocol_->setNumericValue(defaultProtocol);
    }
    // Always once, also when the value did not change: the endpoint may still speak another.
    applyProtocol(getProtocol());

    if (enabled_->load() != Qx3Error::success) {
        enabled_->setValue(true);
    }

    if (isRoomManagementEnabled() && room_->load() != Qx3Error::success) {
        room_->setValue("ROUTER");
    }
    return 0;
}

int ControllerNode::closeClients()
{
    return 0;
}

int ControllerNode::acceptsClient(ProtocolClient*)
{
    return 0;
}

bool ControllerNode::canUseProtocol(int32_t)
{
    return true;
}

int ControllerNode::onProtocolChanged(int32_t, int32_t)
{
    return 0;
}

int ControllerNode::onEnabledChanged(bool)
{
    return 0;
}

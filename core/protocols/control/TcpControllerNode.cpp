/*
 * Implements TCP controllers and their "ClientIp" property, which holds the admitted addresses as
 * empty (nobody), any, or a list. While the owning controller is enabled, each change to the list,
 * the protocol or the enabled state is first tried on the process-wide ClaimedAddressTable and
 * only then applied, so a refused claim leaves the old state. Disabling or destroying a controller
 * releases its claims. The property reaches its controller through its owner, and acceptsClient
 * and check turn a client's peer address into notAdmitted, listed or anyAddress.
 */
#include "protocols/control/TcpControllerNode.hpp"

#include <cstring>
#include <iterator>

#include "Lock/ScopedLock.hpp"
#include "TcpServer/TcpClientHandler.hpp"
#include "protocols/control/ClaimedAddressTable.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/tcp/ProtocolPortMap.hpp"

namespace {

// The protocols a TCP controller may choose; "P#2" stands for the Extron protocol type.
const PropertyEnum::Entry tcpProtocols[] = {
    {static_cast<int32_t>(ProtocolType::Qx2), "QX2"},
    {static_cast<int32_t>(ProtocolType::Extron), "P#2"},
};

constexpr const char* anyText = "*.*.*.*";
// An item of the address list is read through a buffer of this size; the rest is cut.
constexpr size_t itemBufferSize = 32;

ProtocolType typeOf(int32_t protocol)
{
    return static_cast<ProtocolType>(protocol);
}

// Reads "a.b.c.d;..." into addresses: 0, 3 an address given twice, 4 an item that is no plain
// address (empty items included).
Qx3ErrorCode parseAddressList(const char* text, std::vector<IpV4Address>& addresses)
{
    const char* item = text;
    while (true) {
        const char* end = std::strchr(item, ';');
        const size_t length = end != nullptr ? static_cast<size_t>(end - item) : std::strlen(item);
        char buffer[itemBufferSize] = {};
        // Items longer than 31 characters are cut, and the zero-filled buffer keeps the copy
        // terminated.
        std::memcpy(buffer, item, length < itemBufferSize - 1 ? length : itemBufferSize - 1);
        IpV4Address address;
        // An empty item, as in "A;;B" or after a trailing ';', gives invalidValue; addresses may
        // already hold the earlier items then, and the caller drops them.
        if (buffer[0] == '\0' || address.fromString(buffer) != 0) {
            return Qx3Error::invalidValue;
        }
        // Example: "A;B;A" fails with alreadyExists at the third item.
        for (const IpV4Address& earlier : addresses) {
            if (earlier == address) {
                return Qx3Error::alreadyExists;
            }
        }
        addresses.push_back(address);
        if (end == nullptr) {
            return Qx3Error::success;
        }
        item = end + 1;
    }
}

} // namespace

TcpControllerNode::PropertyClientIp::PropertyClientIp() : Property("ClientIp")
{
    setDescription(
        "[ *[<IP_address> \";\"] | \"*.*.*.*\" ] The allowed client IPs. More IP can be defined separated "
        "by semicolon. '*.*.*.*' for any IP.");
}

TcpControllerNode* TcpControllerNode::PropertyClientIp::node()
{
    return dynamic_cast<TcpControllerNode*>(getOwner());
}

int TcpControllerNode::PropertyClientIp::check(const IpV4Address& address)
{
    ScopedLock guard(lock_);
    if (empty_) {
        return notAdmitted;
    }
    if (any_) {
        return anyAddress;
    }
    for (const IpV4Address& listedAddress : addresses_) {
        if (listedAddress == address) {
            return listed;
        }
    }
    return notAdmitted;
}

bool TcpControllerNode::PropertyClientIp::isAny()
{
    ScopedLock guard(lock_);
    return !empty_ && any_;
}

std::vector<IpV4Address> TcpControllerNode::PropertyClientIp::getAddresses()
{
    ScopedLock guard(lock_);
    return addresses_;
}

void TcpControllerNode::PropertyClientIp::releaseClaimsLocked()
{
    TcpControllerNode* owner = node();
    // Claims are held only while the owner is enabled, so otherwise there is nothing to release.
    if (owner != nullptr && owner->isEnabled()) {
        ClaimedAddressTable& table = ClaimedAddressTable::getInstance();
        table.releaseAll(typeOf(owner->getProtocol()), addresses_);
        table.releaseAny(typeOf(owner->getProtocol()), owner);
    }
}

void TcpControllerNode::PropertyClientIp::replaceLocked(bool any, std::vector<IpV4Address> addresses)
{
    addresses_ = std::move(addresses);
    any_ = any;
    // empty_ is true only with no list and no any; observers are notified after the new state is
    // in place.
    empty_ = !any && addresses_.empty();
    notify();
}

Qx3ErrorCode TcpControllerNode::PropertyClientIp::setFromString(const char* text, uint32_t)
{
    ScopedLock guard(lock_);
    // Null or empty text admits nobody and releases the claims.
    if (text == nullptr || text[0] == '\0') {
        clear();
        return Qx3Error::success;
    }
    TcpControllerNode* owner = node();
    const bool enabled = owner != nullptr && owner->isEnabled();
    ClaimedAddressTable& table = ClaimedAddressTable::getInstance();
    if (std::strcmp(text, anyText) == 0) {
        // When enabled, the any claim is taken before anything changes, so a refusal keeps the old
        // value; setAny then drops the listed claims. clear and setAny lock lock_ again from
        // inside this lock.
        if (enabled && !table.claimAny(typeOf(owner->getProtocol()), owner)) {
            return Qx3Error::alreadyExists;
        }
        setAny();
        return Qx3Error::success;
    }
    std::vector<IpV4Address> addresses;
    const Qx3ErrorCode parsed = parseAddressList(text, addresses);
    if (parsed != Qx3Error::success) {
        return parsed;
    }
    if (enabled) {
        // The table swaps the old claims for the new ones in one step, and a refusal changes
        // nothing; the any claim is released only once the list is held.
        if (!table.replace(typeOf(owner->getProtocol()), addresses_, addresses)) {
            return Qx3Error::alreadyExists;
        }
        table.releaseAny(typeOf(owner->getProtocol()), owner);
    }
    replaceLocked(false, std::move(addresses));
    return Qx3Error::success;
}

Qx3ErrorCode TcpControllerNode::PropertyClientIp::toString(char* buffer, uint32_t size)
{
    ScopedLock guard(lock_);
    std::string text;
    // Example: two listed addresses A and B give "A;B", and the empty state gives "".
    if (!empty_ && any_) {
        text = anyText;
    } else if (!empty_) {
        for (const IpV4Address& address : addresses_) {
            if (!text.empty()) {
                text += ';';
            }
            text += address.toString();
        }
    }
    copyBounded(buffer, size, text.c_str());
    return Qx3Error::success;
}

void TcpControllerNode::PropertyClientIp::clear()
{
    ScopedLock guard(lock_);
    releaseClaimsLocked();
    replaceLocked(false, {});
}

void TcpControllerNode::PropertyClientIp::setAny()
{
    ScopedLock guard(lock_);
    TcpControllerNode* owner = node();
    if (owner != nullptr && owner->isEnabled()) {
        // The any claim is kept (or taken) rather than released and taken again, so that no
        // other controller can come in between.
        ClaimedAddressTable& table = ClaimedAddressTable::getInstance();
        table.releaseAll(typeOf(owner->getProtocol()), addresses_);
        table.claimAny(typeOf(owner->getProtocol()), owner);
    }
    replaceLocked(true, {});
}

int TcpControllerNode::PropertyClientIp::onEnabledChanged(bool enabled)
{
    ScopedLock guard(lock_);
    TcpControllerNode* owner = node();
    if (owner == nullptr) {
        return 0;
    }
    // Disabling releases both kinds of claim. Enabling claims the any-address slot or every listed
    // address, answering alreadyExists when another controller holds one.
    const ProtocolType type = typeOf(owner->getProtocol());
    ClaimedAddressTable& table = ClaimedAddressTable::getInstance();
    if (!enabled) {
        table.releaseAll(type, addresses_);
        table.releaseAny(type, owner);
        return 0;
    }
    if (!empty_ && any_) {
        return table.claimAny(type, owner) ? 0 : Qx3Error::alreadyExists;
    }
    return table.claimAll(type, addresses_) ? 0 : Qx3Error::alreadyExists;
}

TcpControllerNode::TcpControllerNode(const char* name)
    : TcpControllerNode(name, tcpProtocols, std::size(tcpProtocols))
{
    protocolProperty().setDescription("[\"QX2\" | \"P#2\"] The used protocol: QX2 or P#2");
}

TcpControllerNode::TcpControllerNode(const char* name, const PropertyEnum::Entry* table, uint32_t count)
    : ControllerNode(name, table, count), port_(std::make_shared<PropertyInteger>("Port", 0)),
      clientIp_(std::make_shared<PropertyDatabaseContainer<PropertyClientIp>>())
{
    // Read-only because the port follows from the protocol through portOf.
    port_->setReadOnly(true);
    port_->setDescription("[number] Tcp port of the protocol.");
    addProperty(port_);
    addProperty(clientIp_);
}

TcpControllerNode::~TcpControllerNode()
{
    // A deleted controller admits nobody any more: its addresses are free for the others.
    if (isEnabled()) {
        ClaimedAddressTable& table = ClaimedAddressTable::getInstance();
        table.releaseAll(typeOf(getProtocol()), clientIp_->getAddresses());
        table.releaseAny(typeOf(getProtocol()), this);
    }
}

int32_t TcpControllerNode::portOf(int32_t protocol)
{
    // Extron uses the SIS port, and a protocol without a port gives 0.
    const ProtocolPortTable table = ProtocolPortMap::getInstance().getPortTable();
    switch (typeOf(protocol)) {
    case ProtocolType::Qx2:
        return table.qx2Port;
    case ProtocolType::Qx3:
        return table.qx3Port;
    case ProtocolType::Extron:
        return table.sisPort;
    default:
        return 0;
    }
}

int32_t TcpControllerNode::getPort()
{
    int32_t port = 0;
    port_->getValue(port);
    return port;
}

int TcpControllerNode::loadSettings()
{
    ControllerNode::loadSettings();
    // notExists means nothing is stored yet and keeps the empty list, admitting nobody; any other
    // failure gives -1. The port is set after the load, from the protocol then in force.
    const Qx3ErrorCode loaded = clientIp_->load();
    if (loaded != Qx3Error::success && loaded != Qx3Error::notExists) {
        return -1;
    }
    port_->setValue(portOf(getProtocol()));
    return 0;
}

int TcpControllerNode::acceptsClient(ProtocolClient* client)
{
    // Only TCP clients of this controller's protocol can match, and only through a handler with an
    // open stream, whose peer address is then checked against the list.
    if (client == nullptr || client->getConnectionType() != ClientConnectionType::Tcp ||
        static_cast<int32_t>(client->getProtocolType()) != getProtocol()) {
        return notAdmitted;
    }
    auto* handler = dynamic_cast<TcpClientHandler*>(client);
    if (handler == nullptr || handler->getStream() == nullptr) {
        return notAdmitted;
    }
    IpV4Address peer;
    peer.setHostOrder(handler->getStream()->getPeerAddress().getHostOrderAddress());
    return clientIp_->check(peer);
}

bool TcpControllerNode::canUseProtocol(int32_t type)
{
    // A disabled controller holds no claims, so any protocol is free for it. Otherwise a switch is
    // refused when one of its listed addresses is already claimed under the new protocol.
    if (!isEnabled()) {
        return true;
    }
    ClaimedAddressTable& table = ClaimedAddressTable::getInstance();
    for (const IpV4Address& address : clientIp_->getAddresses()) {
        if (table.isClaimed(typeOf(type), address)) {
            return false;
        }
    }
    return true;
}

int TcpControllerNode::onProtocolChanged(int32_t oldType, int32_t newType)
{
    // Only an enabled controller moves its claims, the any claim or the listed addresses, from the
    // old protocol to the new one; a refusal returns before the port changes.
    if (isEnabled() && oldType != newType) {
        if (clientIp_->isAny()) {
            if (!ClaimedAddressTable::getInstance().moveAny(typeOf(oldType), typeOf(newType), this)) {
                return Qx3Error::alreadyExists;
            }
        } else if (!ClaimedAddressTable::getInstance().move(typeOf(oldType), typeOf(newType),
                                                            clientIp_->getAddresses())) {
            return Qx3Error::alreadyExists;
        }
    }
    port_->setValue(portOf(newType));
    return 0;
}

int TcpControllerNode::onEnabledChanged(bool enabled)
{
    // Example: enabling is refused because another controller holds address A. Setting Enabled
    // back to false calls this method again with false, and without the flag that call would
    // release A from the table although it belongs to the other controller.
    if (!enabled && refusingEnable_) {
        // The refused enable claimed nothing: what it would release belongs to others.
        return 0;
    }
    const int result = clientIp_->onEnabledChanged(enabled);
    if (result != 0 && enabled) {
        // Refused: the controller must not stay enabled without its addresses.
        refusingEnable_ = true;
        enabledProperty().setValue(false);
        refusingEnable_ = false;
    }
    return result;
}

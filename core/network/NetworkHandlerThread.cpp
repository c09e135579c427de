/*
 * Keeps one interface's IPv4 address, netmask, default gateway and link speed current from
 * rtnetlink messages. run registers the netlink socket, queues three dumps and then loops. In each
 * turn sendNextQuery sends the next dump only while ready_ shows that none is outstanding, select
 * waits for the socket, and each received message comes back through handleMessage. handleMessage
 * dispatches on the message type to handleAddress, handleRoute or handleLink and tells the
 * handlers of what changed. NLMSG_DONE or an error answer sets ready_ again so that the next dump
 * can go out, while ENOBUFS empties the queue and queues all three dumps again.
 */
#include "network/NetworkHandlerThread.hpp"

#include <linux/ethtool.h>
#include <linux/if.h>
#include <linux/rtnetlink.h>
#include <linux/sockios.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "Log/LogPool.hpp"

namespace {

constexpr const char* kSource = "IP";
constexpr int kLevelError = 3;
// Length of the netlink message header (nlmsghdr); the family header starts right after it.
constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kAddressHeaderSize = 8; // ifaddrmsg
constexpr uint32_t kRouteHeaderSize = 12;  // rtmsg
constexpr uint32_t kLinkHeaderSize = 16;   // ifinfomsg
// Multicast groups joined when the socket opens: link, IPv4 address and IPv4 route notifications.
constexpr uint32_t kGroups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE;

// The memcpy reads into ifaddrmsg and rtmsg and the lengths that sendQuery sends rely on these
// sizes matching the constants.
static_assert(sizeof(ifaddrmsg) == kAddressHeaderSize && sizeof(rtmsg) == kRouteHeaderSize &&
              sizeof(ifinfomsg) == kLinkHeaderSize);

// One routing attribute inside a message: its type and its value's bytes.
struct Attribute {
    uint16_t type;
    const uint8_t* value;
    uint32_t length;
};

// Walks the attributes after a family header of headerSize bytes. The walk stops where fewer
// than 4 bytes remain or an attribute's length is below 4 or beyond what remains.
template <typename Visit> void walkAttributes(const nlmsghdr* header, uint32_t headerSize, Visit visit)
{
    // A message shorter than both headers carries no attributes; this check also keeps the
    // subtraction below from wrapping.
    if (header->nlmsg_len < kHeaderSize + headerSize) {
        return;
    }
    const uint8_t* at = reinterpret_cast<const uint8_t*>(header) + kHeaderSize + headerSize;
    uint32_t remaining = header->nlmsg_len - kHeaderSize - headerSize;
    while (remaining >= 4) {
        uint16_t length = 0;
        uint16_t type = 0;
        // memcpy avoids misaligned reads. The first two bytes are the attribute length, which
        // includes its own 4-byte header, and the next two are the type.
        std::memcpy(&length, at, sizeof length);
        std::memcpy(&type, at + 2, sizeof type);
        if (length < 4 || length > remaining) {
            return;
        }
        visit(Attribute{type, at + 4, static_cast<uint32_t>(length - 4u)});
        // Attributes are padded to 4 bytes, so a length of 6 steps 8. When the padded step reaches
        // or passes what remains, this was the last attribute, and returning keeps remaining from
        // wrapping below zero.
        const uint32_t step = (static_cast<uint32_t>(length) + 3u) & ~3u;
        if (step >= remaining) {
            return;
        }
        at += step;
        remaining -= step;
    }
}

bool readAddress(const Attribute& attribute, IpV4Address& address)
{
    // An IPv4 value needs 4 bytes; a shorter attribute leaves address as it was.
    if (attribute.length < 4) {
        return false;
    }
    uint32_t value = 0;
    // The bytes are already in network order and are stored without conversion.
    std::memcpy(&value, attribute.value, sizeof value);
    address.setNetworkOrder(value);
    return true;
}

// The attribute's text is the interface name exactly (a NUL may end it inside the value).
bool namesInterface(const Attribute& attribute, const char* name)
{
    const size_t nameLength = std::strlen(name);
    // Example: the 6-byte value "eth0\0\0" gives a text length of 4 and matches "eth0"; "eth0:1"
    // gives 6 and does not.
    const void* nul = std::memchr(attribute.value, '\0', attribute.length);
    const size_t textLength = nul != nullptr
                                  ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - attribute.value)
                                  : attribute.length;
    return textLength == nameLength && std::memcmp(attribute.value, name, nameLength) == 0;
}

IpV4Address netmaskOf(uint8_t prefixLength)
{
    // Prefix lengths above 32 count as 32. Prefix 0 is handled apart because shifting a 32-bit
    // value by 32 is undefined. Example: prefix 24 shifts all ones left by 8, which gives
    // 255.255.255.0.
    const uint32_t bits = prefixLength > 32 ? 32u : prefixLength;
    IpV4Address mask;
    mask.setHostOrder(bits == 0 ? 0u : ~uint32_t{0} << (32u - bits));
    return mask;
}

} // namespace

int NetworkHandlerThread::EthtoolSocket::open(const char*)
{
    // Opening by path always fails; openSocket creates the socket instead.
    return -1;
}

int NetworkHandlerThread::EthtoolSocket::openSocket()
{
    // A second start keeps the socket that is already open.
    if (isOpen()) {
        return 0;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    adopt(fd);
    return 0;
}

NetworkHandlerThread::NetworkHandlerThread(const char* interfaceName)
    : Thread("NetworkHandler", nullptr), interfaceName_(interfaceName)
{
    // onStopRequested uses the wake enabled here to break run out of a waiting select.
    descriptors_.enableWake();
}

NetworkHandlerThread::~NetworkHandlerThread() = default;

void NetworkHandlerThread::addChangeHandler(ChangeHandlerInterface* handler)
{
    handlers_.push_back(handler);
}

int NetworkHandlerThread::start()
{
    if (ethtool_.openSocket() != 0) {
        return -1;
    }
    if (!netlink_.isOpen() && netlink_.open(NETLINK_ROUTE, AF_NETLINK, kGroups) != 0) {
        return -1;
    }
    return Thread::start();
}

int NetworkHandlerThread::stop()
{
    const int result = Thread::stop();
    // While the thread still runs, run may still be using the sockets, so they stay open.
    if (Thread::isRunning()) {
        return result;
    }
    descriptors_.remove(netlink_);
    netlink_.close();
    ethtool_.close();
    return result;
}

void NetworkHandlerThread::onStopRequested()
{
    descriptors_.wake();
}

void NetworkHandlerThread::run()
{
    // The socket joins the select set and the handler is bound before the dumps are queued, so
    // that the first answers reach handleMessage.
    descriptors_.add(netlink_);
    netlink_.setHandler(this);
    queueDumps();
    while (isRunning()) {
        sendNextQuery();
        const int ready = descriptors_.select();
        if (ready > 0 && descriptors_.isReady(netlink_)) {
            // errno is cleared so that a negative result with errno 0, which is an error answer,
            // can be told apart from a failed read; handleReceiveResult treats the two
            // differently.
            errno = 0;
            const int result = netlink_.receive();
            handleReceiveResult(result, result < 0 ? errno : 0);
        } else if (ready < 0 && errno != EINTR) {
            getCoreLog()->log(kLevelError, kSource, static_cast<uint32_t>(ready), "Select error");
        }
    }
    // Unbound so that the socket hands no more messages to this object once the loop has ended.
    netlink_.setHandler(nullptr);
}

void NetworkHandlerThread::queueDumps()
{
    // The dumps run one at a time in this order: address, route, link.
    queries_.push_back(RTM_GETADDR);
    queries_.push_back(RTM_GETROUTE);
    queries_.push_back(RTM_GETLINK);
}

void NetworkHandlerThread::sendNextQuery()
{
    // A query leaves the queue only after a successful send; a failed send is tried again on the
    // next turn of the loop.
    if (ready_ && !queries_.empty() && sendQuery(queries_.front()) == 0) {
        queries_.pop_front();
        ready_ = false;
    }
}

void NetworkHandlerThread::handleReceiveResult(int result, int errorFromRead)
{
    if (result >= 0) {
        return;
    }
    getCoreLog()->log(kLevelError, kSource, static_cast<uint32_t>(result),
                      "Failed to handle incoming rtnetlink data");
    if (errorFromRead == ENOBUFS) {
        // The kernel dropped messages for us: what we hold may be stale, and an outstanding
        // dump may have lost its end. Rebuild the whole state.
        queries_.clear();
        queueDumps();
        ready_ = true;
    } else if (errorFromRead == 0) {
        // An error answer ends the dump it answers; without this the queue would wait forever.
        ready_ = true;
    }
}

int NetworkHandlerThread::sendQuery(uint16_t type)
{
    // Sized for the largest family header; each type sends only its own length. Address and route
    // dumps put AF_INET in the family byte, while the link dump leaves it at 0, which asks for
    // every family.
    uint8_t payload[kLinkHeaderSize] = {};
    uint32_t length = 0;
    switch (type) {
    case RTM_GETADDR:
        length = kAddressHeaderSize;
        payload[0] = AF_INET;
        break;
    case RTM_GETROUTE:
        length = kRouteHeaderSize;
        payload[0] = AF_INET;
        break;
    case RTM_GETLINK:
        length = kLinkHeaderSize;
        break;
    default:
        return -1;
    }
    // NLM_F_REQUEST with NLM_F_ROOT asks for the whole table, which the kernel ends with
    // NLMSG_DONE.
    const int sent = netlink_.send(type, payload, length, NLM_F_REQUEST | NLM_F_ROOT);
    if (sent < 0) {
        getCoreLog()->log(kLevelError, kSource, static_cast<uint32_t>(sent),
                          "Failed to send rtnetlink query");
        return -1;
    }
    return 0;
}

void NetworkHandlerThread::handleMessage(const nlmsghdr* header, const void*, uint32_t)
{
    // A header shorter than nlmsghdr itself is ignored.
    if (header == nullptr || header->nlmsg_len < kHeaderSize) {
        return;
    }
    bool changed = false;
    bool linkMessage = false;
    switch (header->nlmsg_type) {
    case NLMSG_DONE:
        ready_ = true;
        break;
    case RTM_NEWADDR:
    case RTM_GETADDR:
        changed = handleAddress(header, false);
        break;
    case RTM_DELADDR:
        changed = handleAddress(header, true);
        break;
    case RTM_NEWROUTE:
    case RTM_GETROUTE:
        changed = handleRoute(header, false);
        break;
    case RTM_DELROUTE:
        changed = handleRoute(header, true);
        break;
    // Handlers hear of the link after every RTM_NEWLINK, whichever interface it names and whether
    // or not it changed anything.
    case RTM_NEWLINK:
        handleLink(header);
        linkMessage = true;
        break;
    default:
        break;
    }
    if (changed) {
        notifyAddressChanged();
    }
    if (linkMessage) {
        notifyLinkChanged();
    }
}

// A new address counts only for IPv4 and the interface's own label (an alias such as eth0:1
// is another label). A removal passes the same filters and must name the current address:
// removing another interface's or an alias's address leaves ours alone.
bool NetworkHandlerThread::handleAddress(const nlmsghdr* header, bool removal)
{
    if (header->nlmsg_len < kHeaderSize + kAddressHeaderSize) {
        return false;
    }
    ifaddrmsg message{};
    std::memcpy(&message, reinterpret_cast<const uint8_t*>(header) + kHeaderSize, sizeof message);
    if (message.ifa_family != AF_INET) {
        return false;
    }
    IpV4Address address;
    bool labelled = false;
    // The last IFA_LOCAL and the last IFA_LABEL in the message count; a message without a matching
    // label is ignored.
    walkAttributes(header, kAddressHeaderSize, [&](const Attribute& attribute) {
        if (attribute.type == IFA_LOCAL) {
            readAddress(attribute, address);
        } else if (attribute.type == IFA_LABEL) {
            labelled = namesInterface(attribute, interfaceName_);
        }
    });
    if (!labelled) {
        return false;
    }
    if (removal) {
        // A removal clears only a record that is not all zero and whose address equals the one
        // named; an empty record stays as it is and no change is reported.
        if (address != address_.address ||
            (address_.address == IpV4Address() && address_.netmask == IpV4Address())) {
            return false;
        }
        address_.address = IpV4Address();
        address_.netmask = IpV4Address();
        return true;
    }
    bool changed = false;
    const IpV4Address netmask = netmaskOf(message.ifa_prefixlen);
    if (address != address_.address) {
        address_.address = address;
        changed = true;
    }
    if (netmask != address_.netmask) {
        address_.netmask = netmask;
        changed = true;
    }
    return changed;
}

// Only default routes (destination prefix 0) carry the gateway; a removal must name the
// current gateway, so dropping any other route changes nothing.
bool NetworkHandlerThread::handleRoute(const nlmsghdr* header, bool removal)
{
    if (header->nlmsg_len < kHeaderSize + kRouteHeaderSize) {
        return false;
    }
    rtmsg message{};
    std::memcpy(&message, reinterpret_cast<const uint8_t*>(header) + kHeaderSize, sizeof message);
    if (message.rtm_dst_len != 0) {
        return false;
    }
    bool changed = false;
    walkAttributes(header, kRouteHeaderSize, [&](const Attribute& attribute) {
        IpV4Address gateway;
        if (attribute.type != RTA_GATEWAY || !readAddress(attribute, gateway)) {
            return;
        }
        if (removal) {
            // Clearing needs a gateway that is nonzero and equals the current one.
            if (gateway == address_.gateway && gateway != IpV4Address()) {
                address_.gateway = IpV4Address();
                changed = true;
            }
        } else if (gateway != address_.gateway) {
            address_.gateway = gateway;
            changed = true;
        }
    });
    return changed;
}

void NetworkHandlerThread::handleLink(const nlmsghdr* header)
{
    bool ours = false;
    // The state counts only when IFLA_IFNAME names our interface before IFLA_OPERSTATE appears;
    // each name attribute sets ours afresh.
    walkAttributes(header, kLinkHeaderSize, [&](const Attribute& attribute) {
        if (attribute.type == IFLA_IFNAME) {
            ours = namesInterface(attribute, interfaceName_);
        } else if (ours && attribute.type == IFLA_OPERSTATE && attribute.length >= 1) {
            // Down zeroes speed and duplex and up reads them afresh; every other operational state
            // leaves them as they were.
            if (attribute.value[0] == IF_OPER_DOWN) {
                link_.speedMbps = 0;
                link_.fullDuplex = false;
            } else if (attribute.value[0] == IF_OPER_UP) {
                readLinkSettings();
            }
        }
    });
}

int NetworkHandlerThread::readLinkSettings()
{
    ethtool_cmd command{};
    command.cmd = ETHTOOL_GSET;
    ifreq request{};
    std::strncpy(request.ifr_name, interfaceName_, IFNAMSIZ - 1);
    request.ifr_data = reinterpret_cast<char*>(&command);
    if (ethtool_.ioctl(SIOCETHTOOL, static_cast<void*>(&request)) < 0) {
        return -1;
    }
    // The speed comes in two 16-bit halves: speed_hi 0 with speed 1000 gives 1000 Mbps.
    link_.speedMbps = (static_cast<uint32_t>(command.speed_hi) << 16) + command.speed;
    link_.fullDuplex = command.duplex != 0;
    return 0;
}

void NetworkHandlerThread::notifyAddressChanged()
{
    // Handlers run on this thread in the order they were added.
    for (ChangeHandlerInterface* handler : handlers_) {
        handler->onAddressChanged(address_);
    }
}

void NetworkHandlerThread::notifyLinkChanged()
{
    for (ChangeHandlerInterface* handler : handlers_) {
        handler->onLinkChanged(link_);
    }
}

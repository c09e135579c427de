#pragma once

#include <linux/netlink.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "FileDescriptor/DeviceFile.hpp"
#include "Ip/IpV4Address.hpp"
#include "Socket/NetlinkMessageHandler.hpp"
#include "Socket/NetlinkSocket.hpp"
#include "Thread/Thread.hpp"
#include "TimerService/DescriptorSet.hpp"

// Watches one network interface through rtnetlink: its IPv4 address and prefix, the gateway of
// the default route, and the link with speed and duplex (read through ethtool when the link
// comes up). Three dumps rebuild the state at start, the kernel's notifications keep it
// current; every change goes to the handlers in the order they were added. It never changes
// the interface.
//
// Everything but start, stop and addChangeHandler runs on the thread itself: the current
// records are written only there and need no lock. Handlers run synchronously, so a handler
// that waits for a command holds up the next messages.
class NetworkHandlerThread : public Thread, public NetlinkMessageHandler {
public:
    // Each value in network byte order.
    struct AddressInfo {
        IpV4Address address;
        IpV4Address netmask;
        IpV4Address gateway;
    };
    struct LinkInfo {
        uint32_t speedMbps = 0; // 0 while the link is down
        bool fullDuplex = false;
    };

    // Told of every change; the records are the thread's own, valid during the call only.
    class ChangeHandlerInterface {
    public:
        virtual ~ChangeHandlerInterface() = default;
        virtual void onAddressChanged(const AddressInfo& info) = 0;
        virtual void onLinkChanged(const LinkInfo& info) = 0;
    };

    // An IPv4 datagram socket for the ethtool ioctl; it cannot be opened by path.
    class EthtoolSocket : public DeviceFile {
    public:
        int open(const char* path) override;
        // socket(AF_INET, SOCK_DGRAM): 0 at once when open, else 0 or -1.
        int openSocket();
    };

    // The text is not copied: the daemon passes a constant. Opens nothing.
    explicit NetworkHandlerThread(const char* interfaceName);
    ~NetworkHandlerThread() override;

    // Only before start; not owned, called in the order added.
    void addChangeHandler(ChangeHandlerInterface* handler);

    // Opens the ethtool and netlink sockets, then starts the thread: -1 (no thread) when a
    // socket cannot be opened, else Thread::start's result.
    int start() override;
    // Stops the thread, then closes both sockets; Thread::stop's result.
    int stop() override;

    // One rtnetlink message; header->nlmsg_len bytes are readable at header.
    void handleMessage(const nlmsghdr* header, const void* payload, uint32_t length) override;

    // One dump request of type RTM_GETADDR, RTM_GETROUTE or RTM_GETLINK: 0, or -1 (other
    // types, or a failed send, logged).
    int sendQuery(uint16_t type);
    // Speed and duplex of the interface through ethtool: 0, or -1 with both left as they were.
    int readLinkSettings();
    void notifyAddressChanged();
    void notifyLinkChanged();

    // The thread's loop after one read: a negative receive result (errorFromRead: the read
    // itself failed with that errno) is logged; an error answer ends the outstanding dump, a
    // read that lost notifications (ENOBUFS) queues the three dumps again.
    void handleReceiveResult(int result, int errorFromRead);

    // For tests and the loop: the state as last handled.
    const AddressInfo& currentAddress() const { return address_; }
    const LinkInfo& currentLink() const { return link_; }
    bool isReady() const { return ready_; }
    const std::deque<uint16_t>& pendingQueries() const { return queries_; }
    // Queues the three dumps in their order (address, route, link) behind what is queued.
    void queueDumps();
    // Sends the head of the queue when no dump is outstanding.
    void sendNextQuery();

    // For tests: the sockets the thread would open at start.
    NetlinkSocket& netlinkSocket() { return netlink_; }
    EthtoolSocket& ethtoolSocket() { return ethtool_; }

protected:
    void run() override;
    void onStopRequested() override;

private:
    bool handleAddress(const nlmsghdr* header, bool removal);
    bool handleRoute(const nlmsghdr* header, bool removal);
    void handleLink(const nlmsghdr* header);

    const char* interfaceName_;
    DescriptorSet descriptors_{1000};
    NetlinkSocket netlink_;
    EthtoolSocket ethtool_;
    AddressInfo address_;
    LinkInfo link_;
    bool ready_ = true; // no dump outstanding
    std::deque<uint16_t> queries_;
    std::vector<ChangeHandlerInterface*> handlers_;
};

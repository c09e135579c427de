#include "network/NetworkHandlerThread.hpp"

#include <gtest/gtest.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "Eventually.hpp"
#include "NetlinkMessages.hpp"
#include "System/SystemCalls.hpp"
#include "TestMain.hpp"

namespace {

// Dump requests reach only the kernel of a namespace of our own.
[[maybe_unused]] const bool isolated = TestMain::useNetworkNamespace();

using AddressInfo = NetworkHandlerThread::AddressInfo;
using LinkInfo = NetworkHandlerThread::LinkInfo;

// What the handlers were told, in order: "address a/m/g" or "link speed/duplex".
struct RecordingHandler : NetworkHandlerThread::ChangeHandlerInterface {
    std::vector<std::string> calls;
    void onAddressChanged(const AddressInfo& info) override
    {
        calls.push_back("address " + info.address.toString() + "/" + info.netmask.toString() + "/" +
                        info.gateway.toString());
    }
    void onLinkChanged(const LinkInfo& info) override
    {
        calls.push_back("link " + std::to_string(info.speedMbps) + (info.fullDuplex ? "/full" : "/half"));
    }
};

// The driver's answer to the ethtool request; a failed request when fail is set.
struct EthtoolAnswer {
    uint32_t speed = 1000;
    uint8_t duplex = DUPLEX_FULL;
    bool fail = false;
};
std::atomic<EthtoolAnswer*> answer{nullptr};

int fakeIoctl(int fd, unsigned long request, void* argument)
{
    EthtoolAnswer* current = answer.load();
    if (request != SIOCETHTOOL || current == nullptr) {
        return libcSystemCalls().ioctl(fd, request, argument);
    }
    if (current->fail) {
        errno = EOPNOTSUPP;
        return -1;
    }
    auto* command = reinterpret_cast<ethtool_cmd*>(static_cast<ifreq*>(argument)->ifr_data);
    if (command->cmd != ETHTOOL_GSET) {
        errno = EINVAL;
        return -1;
    }
    command->speed = static_cast<uint16_t>(current->speed & 0xFFFF);
    command->speed_hi = static_cast<uint16_t>(current->speed >> 16);
    command->duplex = current->duplex;
    return 0;
}

SystemCalls fakeTable()
{
    SystemCalls table = libcSystemCalls();
    table.ioctl = fakeIoctl;
    return table;
}
const SystemCalls ethtoolTable = fakeTable();

struct NetworkHandlerThreadTest : testing::Test {
    NetworkHandlerThread thread{"eth0"};
    RecordingHandler first;
    RecordingHandler second;
    EthtoolAnswer ethtool;

    void SetUp() override
    {
        thread.addChangeHandler(&first);
        thread.addChangeHandler(&second);
        ASSERT_EQ(thread.ethtoolSocket().openSocket(), 0);
        answer = &ethtool;
        installSystemCalls(&ethtoolTable);
    }
    void TearDown() override
    {
        installSystemCalls(nullptr);
        answer = nullptr;
    }
    void handle(NetlinkMessage message)
    {
        thread.handleMessage(message.header(), message.payload(), message.payloadLength());
    }
    void newAddress(const char* label, uint8_t prefix, uint8_t last, uint16_t type = RTM_NEWADDR)
    {
        handle(NetlinkMessage::address(type, AF_INET, prefix)
                   .ipv4(IFA_LOCAL, 10, 0, 0, last)
                   .text(IFA_LABEL, label));
    }
    void defaultRoute(uint16_t type, uint8_t last, uint8_t prefix = 0)
    {
        handle(NetlinkMessage::route(type, prefix).ipv4(RTA_GATEWAY, 10, 0, 0, last));
    }
    void link(const char* name, uint8_t operState)
    {
        handle(NetlinkMessage::link().text(IFLA_IFNAME, name).byte(IFLA_OPERSTATE, operState));
    }
    // The calls since the last take, checked to be the same for both handlers.
    std::vector<std::string> take()
    {
        EXPECT_EQ(first.calls, second.calls);
        std::vector<std::string> calls = first.calls;
        first.calls.clear();
        second.calls.clear();
        return calls;
    }
};

using Calls = std::vector<std::string>;

TEST_F(NetworkHandlerThreadTest, TheInterfacesIpv4AddressAloneCountsAndOnlyAChangeNotifies)
{
    newAddress("eth0", 24, 5);
    EXPECT_EQ(take(), Calls{"address 10.0.0.5/255.255.255.0/0.0.0.0"});
    newAddress("eth0", 24, 5); // the dump's answer again: nothing new
    newAddress("eth0:1", 8, 9);
    newAddress("lo", 8, 1);
    handle(NetlinkMessage::address(RTM_NEWADDR, AF_INET6, 64).text(IFA_LABEL, "eth0"));
    handle(NetlinkMessage::address(RTM_NEWADDR, AF_INET, 24).ipv4(IFA_LOCAL, 10, 0, 0, 5)); // no label
    EXPECT_EQ(take(), Calls{});
    newAddress("eth0", 16, 7, RTM_GETADDR);
    EXPECT_EQ(take(), Calls{"address 10.0.0.7/255.255.0.0/0.0.0.0"});
}

TEST_F(NetworkHandlerThreadTest, ThePrefixLengthGivesTheNetmask)
{
    const struct {
        uint8_t prefix;
        const char* netmask;
    } cases[] = {{0, "0.0.0.0"},          {1, "128.0.0.0"},        {23, "255.255.254.0"},
                 {32, "255.255.255.255"}, {33, "255.255.255.255"}, {255, "255.255.255.255"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.prefix));
        newAddress("eth0", c.prefix, 5);
        EXPECT_EQ(thread.currentAddress().netmask.toString(), c.netmask);
    }
}

TEST_F(NetworkHandlerThreadTest, OnlyRemovingTheCurrentAddressOrDefaultGatewayClearsThem)
{
    newAddress("eth0", 24, 5);
    defaultRoute(RTM_NEWROUTE, 1);
    defaultRoute(RTM_NEWROUTE, 99, 16); // a route to a network, not the default
    EXPECT_EQ(take(),
              (Calls{"address 10.0.0.5/255.255.255.0/0.0.0.0", "address 10.0.0.5/255.255.255.0/10.0.0.1"}));

    // Other interfaces' addresses, an alias's, another route's removal: nothing changes.
    newAddress("lo", 8, 2, RTM_DELADDR);
    newAddress("eth0:1", 24, 9, RTM_DELADDR);
    newAddress("eth0", 24, 8, RTM_DELADDR);
    defaultRoute(RTM_DELROUTE, 99, 16);
    defaultRoute(RTM_DELROUTE, 2);
    handle(NetlinkMessage::route(RTM_DELROUTE, 0)); // no gateway named
    EXPECT_EQ(take(), Calls{});

    defaultRoute(RTM_DELROUTE, 1);
    EXPECT_EQ(take(), Calls{"address 10.0.0.5/255.255.255.0/0.0.0.0"});
    newAddress("eth0", 24, 5, RTM_DELADDR);
    EXPECT_EQ(take(), Calls{"address 0.0.0.0/0.0.0.0/0.0.0.0"});
    newAddress("eth0", 24, 5, RTM_DELADDR); // already gone
    EXPECT_EQ(take(), Calls{});
}

TEST_F(NetworkHandlerThreadTest, EveryLinkMessageNotifiesWithTheWatchedInterfacesValues)
{
    const struct {
        const char* name;
        uint8_t operState;
        EthtoolAnswer driver;
        const char* told;
    } cases[] = {
        {"lo", IF_OPER_UP, {100, DUPLEX_FULL, false}, "link 0/half"}, // another interface
        {"eth0", IF_OPER_UP, {10000, DUPLEX_FULL, false}, "link 10000/full"},
        {"eth0", IF_OPER_UNKNOWN, {100, DUPLEX_HALF, false}, "link 10000/full"}, // state 0 keeps
        {"eth0", IF_OPER_DORMANT, {100, DUPLEX_HALF, false}, "link 10000/full"}, // state 5 keeps
        {"lo", IF_OPER_DOWN, {100, DUPLEX_FULL, false}, "link 10000/full"},
        {"eth0", IF_OPER_UP, {100, DUPLEX_HALF, false}, "link 100/half"},
        {"eth0", IF_OPER_DOWN, {100, DUPLEX_FULL, false}, "link 0/half"},
        {"eth0", IF_OPER_UP, {0, 0, true}, "link 0/half"}, // unreadable speed: still down
        {"eth0", IF_OPER_UP, {0xFFFFFFFF, DUPLEX_FULL, false}, "link 4294967295/full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.operState));
        ethtool = c.driver;
        link(c.name, c.operState);
        EXPECT_EQ(take(), Calls{c.told});
    }
    // The operational state before the name does not count.
    ethtool = {1000, DUPLEX_FULL, false};
    handle(NetlinkMessage::link().byte(IFLA_OPERSTATE, IF_OPER_UP).text(IFLA_IFNAME, "eth0"));
    EXPECT_EQ(take(), Calls{"link 4294967295/full"});
}

TEST_F(NetworkHandlerThreadTest, DumpsGoOutOneAtATimeAndAnErrorOrLostMessagesDoNotStallThem)
{
    if (!TestMain::networkError().empty()) {
        GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
    }
    ASSERT_EQ(thread.netlinkSocket().open(NETLINK_ROUTE, AF_NETLINK, 0), 0);
    thread.queueDumps();
    thread.sendNextQuery();
    EXPECT_FALSE(thread.isReady());
    EXPECT_EQ(thread.pendingQueries().size(), 2u);
    thread.sendNextQuery(); // still outstanding: nothing more goes out
    EXPECT_EQ(thread.pendingQueries().size(), 2u);

    handle(NetlinkMessage::done());
    EXPECT_TRUE(thread.isReady());
    thread.sendNextQuery();
    EXPECT_EQ(thread.pendingQueries().size(), 1u);

    // An error answer ends the dump; a failed read other than lost messages changes nothing.
    thread.handleReceiveResult(-1, EAGAIN);
    EXPECT_FALSE(thread.isReady());
    thread.handleReceiveResult(-EPERM, 0);
    EXPECT_TRUE(thread.isReady());
    thread.sendNextQuery();
    EXPECT_TRUE(thread.pendingQueries().empty());

    // Lost notifications: the whole state is dumped again.
    thread.handleReceiveResult(-1, ENOBUFS);
    EXPECT_TRUE(thread.isReady());
    EXPECT_EQ(thread.pendingQueries(), (std::deque<uint16_t>{RTM_GETADDR, RTM_GETROUTE, RTM_GETLINK}));
    EXPECT_EQ(thread.sendQuery(RTM_NEWLINK), -1);
    thread.netlinkSocket().close();
}

TEST_F(NetworkHandlerThreadTest, TruncatedMessagesAreReadNoFurtherThanTheirLength)
{
    // An attribute claiming more bytes than the message holds ends the walk.
    NetlinkMessage message = NetlinkMessage::address(RTM_NEWADDR, AF_INET, 24).ipv4(IFA_LOCAL, 10, 0, 0, 5);
    const uint16_t tooLong = 200;
    message.attribute(IFA_LABEL, "eth0", 5);
    std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(message.header()),
                               reinterpret_cast<const uint8_t*>(message.header()) +
                                   message.header()->nlmsg_len);
    std::memcpy(bytes.data() + 16 + 8 + 8, &tooLong, sizeof tooLong);
    thread.handleMessage(reinterpret_cast<const nlmsghdr*>(bytes.data()), bytes.data() + 16,
                         static_cast<uint32_t>(bytes.size() - 16));
    // A message shorter than its family header.
    uint8_t shortMessage[20] = {20, 0, 0, 0, RTM_NEWADDR, 0};
    thread.handleMessage(reinterpret_cast<const nlmsghdr*>(shortMessage), shortMessage + 16, 4);
    EXPECT_EQ(take(), Calls{});
}

// Counts the link reports across threads; the records are read after the join.
struct CountingHandler : RecordingHandler {
    std::atomic<int> links{0};
    void onLinkChanged(const LinkInfo& info) override
    {
        RecordingHandler::onLinkChanged(info);
        ++links;
    }
};

TEST(NetworkHandlerThreadRunTest, TheStartDumpsReachTheHandlersAndStopEndsTheThreadAtOnce)
{
    if (!TestMain::networkError().empty()) {
        GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
    }
    // The namespace has its loopback only: the link dump, sent last, reports it.
    NetworkHandlerThread thread("eth0");
    CountingHandler handler;
    thread.addChangeHandler(&handler);
    ASSERT_EQ(thread.start(), 0);
    EXPECT_TRUE(eventually([&] { return handler.links.load() > 0; }));
    EXPECT_TRUE(endsPromptly([&] { EXPECT_EQ(thread.stop(), 0); }, 500));
    EXPECT_TRUE(thread.pendingQueries().empty());
    ASSERT_FALSE(handler.calls.empty());
    EXPECT_EQ(handler.calls.back(), "link 0/half");
    EXPECT_FALSE(thread.netlinkSocket().isOpen());
    EXPECT_EQ(thread.stop(), -1);
}

} // namespace

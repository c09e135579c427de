#include "network/NetworkNode.hpp"

#include <gtest/gtest.h>
#include <linux/if.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "FakeConfigurator.hpp"
#include "SettingsStore.hpp"
#include "System/SystemCalls.hpp"
#include "TempRoot.hpp"

namespace {

using Rows = std::vector<std::string>;

bool macReadable = true;

int fakeMacIoctl(int fd, unsigned long request, void* argument)
{
    if (request != SIOCGIFHWADDR) {
        return libcSystemCalls().ioctl(fd, request, argument);
    }
    auto* interfaceRequest = static_cast<ifreq*>(argument);
    if (!macReadable || std::strcmp(interfaceRequest->ifr_name, "eth0") != 0) {
        errno = ENODEV;
        return -1;
    }
    const unsigned char mac[6] = {0x02, 0xAB, 0x0c, 0x00, 0xff, 0x05};
    std::memcpy(interfaceRequest->ifr_hwaddr.sa_data, mac, sizeof mac);
    return 0;
}

SystemCalls fakeMacTable()
{
    SystemCalls table = libcSystemCalls();
    table.ioctl = fakeMacIoctl;
    return table;
}
const SystemCalls macTable = fakeMacTable();

struct NetworkNodeTest : testing::Test {
    TempRoot root;
    SettingsStore store{root};
    FakeConfigurator configurator;
    std::shared_ptr<Qx3Node> top = std::make_shared<Qx3Node>("");
    std::shared_ptr<Qx3Node> management = std::make_shared<Qx3Node>("MANAGEMENT");
    std::shared_ptr<NetworkNodeWithInterfaceStatus> node;

    void SetUp() override
    {
        installSystemCalls(&macTable);
        macReadable = true;
        top->addChild(management);
        makeNode();
    }
    void TearDown() override
    {
        management->removeChild(node);
        installSystemCalls(nullptr);
    }
    void makeNode()
    {
        if (node) {
            management->removeChild(node);
        }
        node = std::make_shared<NetworkNodeWithInterfaceStatus>("NETWORK", &configurator, "eth0");
        management->addChild(node);
    }
    Qx3ErrorCode set(const char* name, const std::string& value)
    {
        std::string text = value;
        text.resize(Property::textBufferSize);
        return node->setProperty(name, text.data(), static_cast<uint32_t>(value.size()), 0);
    }
    std::string get(const char* name)
    {
        char text[Property::textBufferSize] = {};
        EXPECT_EQ(node->getProperty(name)->toString(text, sizeof text), Qx3Error::success);
        return text;
    }
    Qx3ErrorCode call(const char* argumentText = "")
    {
        char result[256] = {};
        return node->callMethod("applySettings", argumentText, result, sizeof result);
    }
    Rows stored() { return store.rows("SELECT prop || '=' || value FROM props ORDER BY prop;"); }
};

TEST_F(NetworkNodeTest, AFirstStartStoresTheFactorySettingsAndAppliesThem)
{
    ASSERT_EQ(node->init(), 0);
    EXPECT_EQ(stored(), (Rows{"DhcpEnabled=true", "StaticGatewayAddress=192.168.0.1",
                              "StaticIpAddress=192.168.0.101", "StaticNetworkMask=255.255.255.0"}));
    ASSERT_EQ(configurator.applied.size(), 1u);
    EXPECT_EQ(configurator.applied[0], configurator.factory);
    EXPECT_EQ(get("MacAddress"), "02:ab:0c:00:ff:05");
    EXPECT_EQ(get("LinkStatus"), "Disconnected");
    EXPECT_EQ(get("IpAddress"), "0.0.0.0");
}

TEST_F(NetworkNodeTest, StoredSettingsSurviveARestartAndUnusableOnesFallBackToTheFactoryValues)
{
    ASSERT_EQ(node->init(), 0);
    EXPECT_EQ(set("DhcpEnabled", "0"), 0);
    EXPECT_EQ(set("StaticIpAddress", "10.0.0.5"), 0);
    // Written straight into the store: a mask no SET would take.
    const int32_t id = store.model->getNodeId("/MANAGEMENT/NETWORK");
    ASSERT_EQ(store.model->setValue(id, "StaticNetworkMask", "255.0.255.0"), 0);
    store.restart();
    macReadable = false;
    makeNode();
    ASSERT_EQ(node->init(), 0);
    const NetworkSettings expected{false, IpV4Address(10, 0, 0, 5), IpV4Address(255, 255, 255, 0),
                                   IpV4Address(192, 168, 0, 1)};
    EXPECT_EQ(configurator.applied.back(), expected);
    EXPECT_EQ(get("StaticNetworkMask"), "255.255.255.0");
    EXPECT_EQ(get("MacAddress"), "00:00:00:00:00:00");
}

TEST_F(NetworkNodeTest, AFactoryValueTheConfiguratorRefusesFailsInit)
{
    configurator.factory.gateway = configurator.refused;
    EXPECT_EQ(node->init(), -1);
    EXPECT_TRUE(configurator.applied.empty());
}

TEST_F(NetworkNodeTest, SetsTakeOnlyStrictAddressesContiguousMasksAndAcceptedValues)
{
    ASSERT_EQ(node->init(), 0);
    const struct {
        const char* property;
        const char* text;
        Qx3ErrorCode result;
    } cases[] = {
        {"StaticNetworkMask", "255.0.255.0", Qx3Error::invalidValue},
        {"StaticNetworkMask", "0.0.0.0", Qx3Error::success},
        {"StaticNetworkMask", "255.255.255.255", Qx3Error::success},
        {"StaticNetworkMask", "255.255.240.0", Qx3Error::success},
        {"StaticIpAddress", "192.168.0.256", Qx3Error::invalidValue},
        {"StaticIpAddress", "192.168.0", Qx3Error::invalidValue},
        {"StaticIpAddress", " 192.168.0.7", Qx3Error::invalidValue},
        {"StaticIpAddress", "192.168.0.7 ", Qx3Error::invalidValue},
        {"StaticIpAddress", "0x7f.0.0.1", Qx3Error::invalidValue},
        {"StaticIpAddress", "10.255.255.255", Qx3Error::invalidValue}, // the configurator refuses
        {"StaticIpAddress", "192.168.0.7", Qx3Error::success},
        {"StaticGatewayAddress", "10.255.255.255", Qx3Error::invalidValue},
        {"DhcpEnabled", "maybe", Qx3Error::invalidValue},
        {"IpAddress", "10.0.0.1", 7},
        {"LinkStatus", "Up", 7},
        {"MacAddress", "00:00:00:00:00:01", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.property) + "=" + c.text);
        const std::string before = get(c.property);
        EXPECT_EQ(set(c.property, c.text), c.result);
        if (c.result != Qx3Error::success) {
            EXPECT_EQ(get(c.property), before);
        } else {
            EXPECT_EQ(get(c.property), c.text);
        }
    }
}

TEST_F(NetworkNodeTest, ApplySettingsHandsOverTheStoredValuesAndReportsAFailureAs10)
{
    ASSERT_EQ(node->init(), 0);
    EXPECT_EQ(set("DhcpEnabled", "false"), 0);
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(call("ignored, text"), 0);
    EXPECT_EQ(configurator.applied.size(), 3u);
    EXPECT_FALSE(configurator.applied.back().dhcpEnabled);
    configurator.result = 1;
    EXPECT_EQ(call(), 0);
    configurator.result = -1;
    EXPECT_EQ(call(), 10);
}

TEST_F(NetworkNodeTest, TheHandlersReportsBecomeTheReadOnlyValues)
{
    NetworkHandlerThread::ChangeHandlerInterface& handler = *node;
    handler.onAddressChanged(
        {IpV4Address(10, 0, 0, 5), IpV4Address(255, 255, 255, 0), IpV4Address(10, 0, 0, 1)});
    EXPECT_EQ(get("IpAddress"), "10.0.0.5");
    EXPECT_EQ(get("NetworkMask"), "255.255.255.0");
    EXPECT_EQ(get("GatewayAddress"), "10.0.0.1");

    const struct {
        uint32_t speed;
        bool full;
        const char* status;
    } cases[] = {
        {0, true, "Disconnected"},
        {10, false, "10 Mbps half-duplex"},
        {10, true, "10 Mbps full-duplex"},
        {100, false, "100 Mbps half-duplex"},
        {100, true, "100 Mbps full-duplex"},
        {1000, true, "1000 Mbps full-duplex"},
        {1000, false, "Up"},
        {2500, true, "Up"},
        {10000, true, "Up"},
        {0xFFFFFFFF, true, "Up"},
        {65536, true, "Up"}, // the low 16 bits are 0, but the link is up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        handler.onLinkChanged({c.speed, c.full});
        EXPECT_EQ(get("LinkStatus"), c.status);
    }
}

} // namespace

/*
 * Boots the simulated daemon against a veth pair in a private network namespace. It checks that
 * the network node follows the kernel's interface state and that applied settings reach the files,
 * the service restarts and the buzzer. gtest builds a new fixture for each test, so each test gets
 * a new TempRoot, VethNetwork and SimDaemon and starts from the boot state. Results are read back
 * through qx3Value, the simulated systemctl.log and the GPIO history, and eventually() polls for
 * values the daemon sets asynchronously.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Eventually.hpp"
#include "SimControlClient.hpp"
#include "SimDaemon.hpp"
#include "SystemTestText.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"
#include "VethNetwork.hpp"

namespace {

// The veth pair and the daemon's ports live in a namespace of our own.
[[maybe_unused]] const bool isolated = TestMain::useNetworkNamespace();

class NetworkSystemTest : public testing::Test {
protected:
    // Skips when there is no namespace or the veth pair could not be made. Otherwise the daemon is
    // started for this test alone and must print its ready line.
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
        if (!veth_.error().empty()) {
            GTEST_SKIP() << veth_.error();
        }
        ASSERT_TRUE(daemon_.start() &&
                    daemon_.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!"))
            << daemon_.output;
    }

    std::string get(const std::string& property) { return qx3Value("/MANAGEMENT/NETWORK." + property); }
    // Whether the property shows value within a few seconds.
    bool shows(const std::string& property, const std::string& value)
    {
        return eventually([&] { return get(property) == value; });
    }
    std::string file(const std::string& path) { return readWholeFile(root_.hostPath(path)); }
    // Counts whole lines. For example, calls("restart mdns") counts occurrences of "restart
    // mdns\n" in the log.
    size_t calls(const std::string& line) { return countOf(file("/sim/systemctl.log"), line + "\n"); }

    // Members are built in declaration order and destroyed in reverse, so the daemon goes down
    // before the veth pair and the root.
    TempRoot root_;
    VethNetwork veth_;
    SimDaemon daemon_{ZR2S_CORE_SIM};
};

TEST_F(NetworkSystemTest, TheInterfacesValuesAndTheFilesAfterTheBoot)
{
    EXPECT_TRUE(shows("LinkStatus", "Up"));
    EXPECT_EQ(get("MacAddress"), VethNetwork::mac);
    EXPECT_TRUE(shows("IpAddress", "10.0.0.5"));
    EXPECT_EQ(get("NetworkMask"), "255.255.255.0");
    EXPECT_TRUE(shows("GatewayAddress", "10.0.0.1"));
    EXPECT_EQ(get("DhcpEnabled"), "true");
    EXPECT_EQ(get("StaticIpAddress"), "192.168.0.101");
    // While DHCP is enabled, network.conf holds only an empty IPADDR.
    EXPECT_EQ(file("/etc/network.conf"), "IPADDR=\n");

    const std::string mdns = file("/etc/mdns.conf");
    const std::string name = askQx3("GET /MANAGEMENT/UID.ProductName");
    const std::string serial = askQx3("GET /MANAGEMENT/UID.ProductSerialNumber");
    // The value lies between the first '=' and the CRLF of the GET reply.
    const std::string productName = name.substr(name.find('=') + 1, name.find("\r\n") - name.find('=') - 1);
    const std::string serialNumber =
        serial.substr(serial.find('=') + 1, serial.find("\r\n") - serial.find('=') - 1);
    EXPECT_EQ(mdns.rfind(productName + " " + serialNumber + "\n_qxr3._tcp\n6107\nlabel=", 0), 0u) << mdns;
    EXPECT_NE(mdns.find(std::string("\nmac=") + VethNetwork::mac + "\n"), std::string::npos) << mdns;
    // Exactly six newlines: the name line, service, port, label and the lines up to mac.
    EXPECT_EQ(countOf(mdns, "\n"), 6u) << mdns;
    // The host name joins product name and serial number with '-'.
    EXPECT_EQ(file("/sim/hostname"), productName + "-" + serialNumber + "\n");
    EXPECT_EQ(file("/sim/domainname"), "local\n");
}

TEST_F(NetworkSystemTest, OnlyTheInterfacesOwnChangesReachTheNodeAndTheServices)
{
    ASSERT_TRUE(shows("GatewayAddress", "10.0.0.1"));
    ASSERT_TRUE(shows("LinkStatus", "Up"));
    // The start's restarts are over once the node shows the link: count from here.
    ASSERT_TRUE(eventually([&] { return calls("restart mdns") >= 2 && calls("restart network") >= 2; }));
    const size_t mdnsRestarts = calls("restart mdns");
    const size_t networkRestarts = calls("restart network");

    // An alias, another network's route, the loopback's second address: none is ours.
    ASSERT_TRUE(VethNetwork::ip("addr add 10.0.0.6/24 dev eth0 label eth0:1"));
    ASSERT_TRUE(VethNetwork::ip("route add 10.9.0.0/16 via 10.0.0.1"));
    ASSERT_TRUE(VethNetwork::ip("route del 10.9.0.0/16"));
    ASSERT_TRUE(VethNetwork::ip("addr add 127.0.0.2/8 dev lo"));
    ASSERT_TRUE(VethNetwork::ip("addr del 127.0.0.2/8 dev lo"));
    ASSERT_TRUE(VethNetwork::ip("addr del 10.0.0.6/24 dev eth0 label eth0:1"));
    // Messages are handled in order: once the default route's removal shows, the others have
    // been handled too.
    ASSERT_TRUE(VethNetwork::ip("route del default"));
    EXPECT_TRUE(shows("GatewayAddress", "0.0.0.0"));
    EXPECT_EQ(get("IpAddress"), "10.0.0.5");
    EXPECT_EQ(get("NetworkMask"), "255.255.255.0");
    // The alias, the foreign route and the loopback address caused no mdns restart.
    EXPECT_EQ(calls("restart mdns"), mdnsRestarts);

    ASSERT_TRUE(VethNetwork::ip("addr add 10.0.0.7/16 dev eth0"));
    EXPECT_TRUE(shows("IpAddress", "10.0.0.7"));
    EXPECT_EQ(get("NetworkMask"), "255.255.0.0");
    // Only a change to eth0's own address restarts mdns, and it does so once.
    EXPECT_TRUE(eventually([&] { return calls("restart mdns") == mdnsRestarts + 1; }));

    ASSERT_TRUE(VethNetwork::ip("link set eth0 down"));
    EXPECT_TRUE(shows("LinkStatus", "Disconnected"));
    EXPECT_TRUE(eventually([&] { return calls("restart network") == networkRestarts + 1; }));
    ASSERT_TRUE(VethNetwork::ip("link set eth0 up"));
    EXPECT_TRUE(shows("LinkStatus", "Up"));
    EXPECT_TRUE(eventually([&] { return calls("restart network") == networkRestarts + 2; }));
    // Link changes restart network each time but never mdns.
    EXPECT_EQ(calls("restart mdns"), mdnsRestarts + 1);
}

TEST_F(NetworkSystemTest, AppliedSettingsRewriteTheFileOnceAndTheLabelRewritesTheAnnouncement)
{
    ASSERT_TRUE(shows("LinkStatus", "Up"));
    ASSERT_TRUE(eventually([&] { return calls("restart network") >= 2; }));
    const size_t networkRestarts = calls("restart network");
    for (const char* set : {"DhcpEnabled=0", "StaticIpAddress=10.1.2.3", "StaticNetworkMask=255.255.0.0",
                            "StaticGatewayAddress=10.1.0.1"}) {
        EXPECT_EQ(askQx3(std::string("SET /MANAGEMENT/NETWORK.") + set).rfind("pw ", 0), 0u) << set;
    }
    // A mask whose one-bits are not contiguous is refused with 004.
    EXPECT_NE(askQx3("SET /MANAGEMENT/NETWORK.StaticNetworkMask=255.0.255.0").find("%E004"),
              std::string::npos);
    EXPECT_EQ(file("/etc/network.conf"), "IPADDR=\n"); // stored, not applied yet

    // The mark limits the GPIO history to levels written after this point. "10" means one rise
    // followed by one fall.
    const unsigned long long mark = simGpioHistoryMark(root_.path());
    EXPECT_EQ(askQx3("CALL /MANAGEMENT/NETWORK:applySettings()").rfind("mO ", 0), 0u);
    EXPECT_EQ(file("/etc/network.conf"), "IPADDR=10.1.2.3\nNETMASK=255.255.0.0\nGATEWAY=10.1.0.1\n");
    EXPECT_EQ(calls("restart network"), networkRestarts + 1);
    // One short beep on the buzzer line (GPIO line 4).
    EXPECT_TRUE(eventually([&] { return simGpioLevelsSince(root_.path(), 4, mark) == "10"; }))
        << simGpioLevelsSince(root_.path(), 4, mark);
    // Applying unchanged settings neither restarts network nor beeps.
    EXPECT_EQ(askQx3("CALL /MANAGEMENT/NETWORK:applySettings()").rfind("mO ", 0), 0u);
    EXPECT_EQ(calls("restart network"), networkRestarts + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // a second beep would have begun
    EXPECT_EQ(simGpioLevelsSince(root_.path(), 4, mark), "10") << "nothing changed: no beep";
    // With DHCP back on, applying rewrites the file to the empty IPADDR.
    EXPECT_EQ(askQx3("SET /MANAGEMENT/NETWORK.DhcpEnabled=1").rfind("pw ", 0), 0u);
    EXPECT_EQ(askQx3("CALL /MANAGEMENT/NETWORK:applySettings()").rfind("mO ", 0), 0u);
    EXPECT_EQ(file("/etc/network.conf"), "IPADDR=\n");

    // The longer label is written first, so a rewrite that failed to shorten the file would leave
    // "longer" behind.
    EXPECT_EQ(askQx3("SET /MANAGEMENT/UID.DeviceLabel=A much longer label than the next one"),
              "pw /MANAGEMENT/UID.DeviceLabel=A much longer label than the next one\r\n");
    EXPECT_EQ(askQx3("SET /MANAGEMENT/UID.DeviceLabel=Studio B"),
              "pw /MANAGEMENT/UID.DeviceLabel=Studio B\r\n");
    const std::string mdns = file("/etc/mdns.conf");
    EXPECT_NE(mdns.find("\nlabel=Studio B\npartnumber="), std::string::npos) << mdns;
    EXPECT_EQ(mdns.find("longer"), std::string::npos) << mdns;
}

// Addresses no host can have leave the unit unreachable once applied: refused with 4, the
// stored value unchanged; the addresses next to them stay usable.
TEST_F(NetworkSystemTest, AStaticAddressNoHostCanHaveIsRefused)
{
    struct Case {
        const char* property;
        const char* value;
        bool accepted;
    };
    const Case cases[] = {
        {"StaticIpAddress", "255.255.255.255", false}, {"StaticIpAddress", "0.0.0.0", false},
        {"StaticIpAddress", "127.0.0.1", false},       {"StaticIpAddress", "224.0.0.1", false},
        {"StaticIpAddress", "239.255.255.255", false}, {"StaticGatewayAddress", "224.0.0.1", false},
        {"StaticGatewayAddress", "0.0.0.0", false},    {"StaticGatewayAddress", "255.255.255.255", false},
        {"StaticGatewayAddress", "127.1.2.3", false},  {"StaticIpAddress", "126.255.255.254", true},
        {"StaticIpAddress", "128.0.0.1", true},        {"StaticIpAddress", "223.255.255.254", true},
        {"StaticGatewayAddress", "240.0.0.1", true},   {"StaticGatewayAddress", "10.1.0.1", true},
        {"StaticIpAddress", "10.1.2.3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.property) + "=" + c.value);
        const std::string before = get(c.property);
        const std::string set = std::string("SET /MANAGEMENT/NETWORK.") + c.property + "=" + c.value;
        if (c.accepted) {
            EXPECT_EQ(askQx3(set),
                      std::string("pw /MANAGEMENT/NETWORK.") + c.property + "=" + c.value + "\r\n");
            EXPECT_EQ(get(c.property), c.value);
        } else {
            EXPECT_EQ(askQx3(set),
                      std::string("pE /MANAGEMENT/NETWORK.") + c.property + " %E004: Invalid value\r\n");
            // A refused SET leaves the stored value as it was before the attempt.
            EXPECT_EQ(get(c.property), before);
        }
    }
    EXPECT_EQ(askQx3("SET /MANAGEMENT/NETWORK.DhcpEnabled=0").rfind("pw ", 0), 0u);
    EXPECT_EQ(askQx3("CALL /MANAGEMENT/NETWORK:applySettings()").rfind("mO ", 0), 0u);
    EXPECT_EQ(file("/etc/network.conf"), "IPADDR=10.1.2.3\nNETMASK=255.255.255.0\nGATEWAY=10.1.0.1\n");
}

} // namespace

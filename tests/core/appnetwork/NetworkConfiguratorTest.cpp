/*
 * Tests EzrNetworkConfiguratorInterface, which writes settings as text to /etc/network.conf,
 * restarts the network through the service stub and calls a beep callback. It also tests
 * EzrNetworkStatusChangeHandler and the mDNS helpers. The configurator compares the new text with
 * the file and with what it last applied: an unchanged text does nothing, and other settings are
 * written with mode 0644 and restart the network, and each restart after the first one beeps. A
 * failed write or restart leaves the settings unremembered, so the next call tries again, and a
 * file already holding the text is not rewritten.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "RecordingLog.hpp"
#include "ServiceStub.hpp"
#include "TempRoot.hpp"
#include "UidImageBuilder.hpp"
#include "app/EzrNetworkConfiguratorInterface.hpp"
#include "app/EzrNetworkStatusChangeHandler.hpp"
#include "app/MdnsConfig.hpp"
#include "hardware/MemoryMappedRandomAccessStorage.hpp"
#include "hardware/UidRecord.hpp"

namespace {

using Calls = std::vector<std::string>;

// DHCP settings: their address, mask and gateway are not written; the file holds only an empty
// IPADDR line.
const NetworkSettings dhcp{true, IpV4Address(192, 168, 0, 101), IpV4Address(255, 255, 255, 0),
                           IpV4Address(192, 168, 0, 1)};
// Static settings, written as IPADDR, NETMASK and GATEWAY lines.
const NetworkSettings fixed{false, IpV4Address(10, 0, 0, 9), IpV4Address(255, 255, 0, 0),
                            IpV4Address(10, 0, 0, 1)};

struct NetworkConfiguratorTest : testing::Test {
    TempRoot root;
    ServiceStub services{root};
    RecordingLog log;
    int beeps = 0;
    // The beep callback only counts, so each test can check when a beep would have sounded.
    EzrNetworkConfiguratorInterface configurator{[this] { ++beeps; }, &log};

    // Creates /etc under the root, so the configurator has a directory to write the file into.
    void SetUp() override { root.makeParent("/etc/network.conf"); }
};

TEST_F(NetworkConfiguratorTest, EachNewApplicationWritesTheFileRestartsTheNetworkAndBeepsButTheFirst)
{
    const struct {
        NetworkSettings settings;
        const char* file;
        Calls calls;
        int beeps;
    } steps[] = {
        {dhcp, "IPADDR=\n", {"restart network"}, 0}, // the start: no beep
        {dhcp, "IPADDR=\n", {}, 0},                  // the same again: nothing at all
        {fixed, "IPADDR=10.0.0.9\nNETMASK=255.255.0.0\nGATEWAY=10.0.0.1\n", {"restart network"}, 1},
        {fixed, "IPADDR=10.0.0.9\nNETMASK=255.255.0.0\nGATEWAY=10.0.0.1\n", {}, 1},
        {dhcp, "IPADDR=\n", {"restart network"}, 2},
    };
    // Each step applies settings, then checks the file text, the service calls since the previous
    // step (take empties the record) and the running beep count. The five steps give three writes,
    // three restarts and two beeps.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.file);
        EXPECT_EQ(configurator.applySettings(step.settings), 0);
        EXPECT_EQ(services.read("/etc/network.conf"), step.file);
        EXPECT_EQ(services.take(), step.calls);
        EXPECT_EQ(beeps, step.beeps);
    }
    struct stat status {};
    ASSERT_EQ(stat(root.hostPath("/etc/network.conf").c_str(), &status), 0);
    // Only the permission bits are compared, against 0644.
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    EXPECT_EQ(log.countContaining("Writing /etc/network.conf"), 3);
}

TEST_F(NetworkConfiguratorTest, AFileThatCannotBeWrittenFailsAndTheSameSettingsAreTriedAgain)
{
    // Creating a parent for /etc/network.conf/x makes network.conf itself a directory, so writing
    // it as a file fails.
    root.makeParent("/etc/network.conf/x"); // a directory where the file belongs
    EXPECT_EQ(configurator.applySettings(fixed), -1);
    EXPECT_EQ(log.countContaining("Cannot write /etc/network.conf"), 1);
    EXPECT_EQ(services.take(), Calls{});
    // With the directory gone, the same settings apply again and restart, so the failure was not
    // remembered as applied.
    ASSERT_EQ(rmdir(root.hostPath("/etc/network.conf").c_str()), 0);
    EXPECT_EQ(configurator.applySettings(fixed), 0);
    EXPECT_EQ(services.take(), Calls{"restart network"});
    EXPECT_EQ(beeps, 0); // still the first application that took effect
}

// A full disk (ENOSPC) or a read-only /etc (EROFS) fails every replacement of the file, even by
// the same text, and the start then ended at the network step. The start's application goes on
// when the file already holds the text; a changed text still fails.
TEST(NetworkConfiguratorOnAFailingDisk, AnUnchangedFileIsNotWrittenAgainMendsTheStartOnAFullDisk)
{
    const char* const dhcpText = "IPADDR=\n";
    const char* const fixedText = "IPADDR=10.0.0.9\nNETMASK=255.255.0.0\nGATEWAY=10.0.0.1\n";
    const struct {
        const char* name;
        const char* file; // null: no file
        NetworkSettings settings;
        int error;
        int result;
        Calls calls;
    } cases[] = {
        {"same text, full disk", dhcpText, dhcp, ENOSPC, 0, {"restart network"}},
        {"same text, read-only", fixedText, fixed, EROFS, 0, {"restart network"}},
        {"changed text", fixedText, dhcp, ENOSPC, -1, {}},
        {"the text and more", "IPADDR=\nNETMASK=255.255.0.0\n", dhcp, EROFS, -1, {}},
        {"part of the text", "IPADDR=10.0.0.9\n", fixed, ENOSPC, -1, {}},
        {"no file", nullptr, dhcp, EROFS, -1, {}},
    };
    // Each case gets its own root, stub and log, and a write function that always fails with the
    // case's errno and counts its calls. The file is compared first, so only a differing or
    // missing text reaches the write.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempRoot root;
        ServiceStub services{root};
        RecordingLog log;
        root.makeParent("/etc/network.conf");
        if (c.file != nullptr) {
            root.writeFile("/etc/network.conf", c.file);
        }
        int writes = 0;
        // The third argument replaces the file write, letting the test force ENOSPC or EROFS.
        EzrNetworkConfiguratorInterface configurator(
            [] {}, &log,
            [&writes, error = c.error](const char*, const char*, size_t) {
                ++writes;
                errno = error;
                return -1;
            });
        EXPECT_EQ(configurator.applySettings(c.settings), c.result);
        EXPECT_EQ(services.take(), c.calls);
        // Succeeding cases never call the write; failing ones try it exactly once.
        EXPECT_EQ(writes, c.result == 0 ? 0 : 1);
        const std::vector<RecordingLog::Line> lines = log.lines();
        // The failure entry must carry level 4, source "IP", the errno as its code and exactly
        // this message.
        const bool failureLogged =
            std::find(lines.begin(), lines.end(),
                      RecordingLog::Line{4, "IP", static_cast<uint32_t>(c.error),
                                         "Cannot write /etc/network.conf"}) != lines.end();
        EXPECT_EQ(failureLogged, c.result != 0);
        EXPECT_EQ(log.countContaining("Writing /etc/network.conf"), c.result == 0 ? 0 : 1);
        // The failed write leaves an existing file as it was.
        if (c.file != nullptr) {
            EXPECT_EQ(services.read("/etc/network.conf"), c.file);
        }
    }
}

// The text alone decides: new settings with the same text (DHCP on, other static addresses)
// still restart the network and beep, and are remembered.
TEST_F(NetworkConfiguratorTest, NewSettingsWithTheSameTextRestartAndBeepWithoutWriting)
{
    // Same DHCP flag with a different address: the text stays "IPADDR=\n", yet the settings count
    // as new.
    NetworkSettings otherStatic = dhcp;
    otherStatic.address = IpV4Address(10, 1, 1, 1);
    EXPECT_EQ(configurator.applySettings(dhcp), 0);
    EXPECT_EQ(configurator.applySettings(otherStatic), 0);
    EXPECT_EQ(services.take(), (Calls{"restart network", "restart network"}));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(log.countContaining("Writing /etc/network.conf"), 1);
    // The new settings are now remembered, so repeating them restarts nothing.
    EXPECT_EQ(configurator.applySettings(otherStatic), 0);
    EXPECT_EQ(services.take(), Calls{});
}

TEST_F(NetworkConfiguratorTest, AFailingRestartIsLoggedAnsweredWithSuccessAndRetriedNextTime)
{
    // The stub's restart now exits with status 1; applySettings still answers 0.
    services.setExitStatus(1);
    EXPECT_EQ(configurator.applySettings(fixed), 0);
    EXPECT_EQ(log.countContaining("Restarting the network service failed"), 1);
    services.setExitStatus(0);
    // The restart is retried because the failed one did not count as applied.
    EXPECT_EQ(configurator.applySettings(fixed), 0);
    EXPECT_EQ(services.take(), (Calls{"restart network", "restart network"}));
    EXPECT_EQ(configurator.applySettings(fixed), 0);
    EXPECT_EQ(services.take(), Calls{});
}

TEST_F(NetworkConfiguratorTest, TheStatusHandlerRestartsMdnsOnANewAddressAndTheNetworkOnANewSpeed)
{
    // The handler's restarts land in the fixture's service stub.
    EzrNetworkStatusChangeHandler handler;
    using Address = NetworkHandlerThread::AddressInfo;
    const IpV4Address mask(255, 255, 255, 0);
    // Of four address reports only the first and the last bring a new address, giving two mDNS
    // restarts; a gateway change or a mask change alone restarts nothing.
    handler.onAddressChanged(Address{IpV4Address(10, 0, 0, 5), mask, IpV4Address()});
    handler.onAddressChanged(
        Address{IpV4Address(10, 0, 0, 5), mask, IpV4Address(10, 0, 0, 1)}); // gateway only
    handler.onAddressChanged(Address{IpV4Address(10, 0, 0, 5), IpV4Address(255, 0, 0, 0), IpV4Address()});
    handler.onAddressChanged(Address{IpV4Address(10, 0, 0, 7), mask, IpV4Address()});
    EXPECT_EQ(services.take(), (Calls{"restart mdns", "restart mdns"}));

    // Speeds run 0, 1000, 1000, 1000, 0, 100: three changes of speed and three restarts, while the
    // first report at 0 and the duplex flips restart nothing.
    const NetworkHandlerThread::LinkInfo links[] = {{0, false},   {1000, true}, {1000, false},
                                                    {1000, true}, {0, false},   {100, true}};
    for (const auto& link : links) {
        handler.onLinkChanged(link);
    }
    // Up, down and up again; a duplex change alone is not a new speed.
    EXPECT_EQ(services.take(), (Calls{"restart network", "restart network", "restart network"}));
}

TEST(MdnsConfigTest, TheAnnouncementHasSixLinesWithTheMacInLowerCase)
{
    // The bytes mix upper- and lower-case hex, so the mac line shows that every byte is printed in
    // lower case.
    const uint8_t mac[6] = {0x02, 0xAB, 0x00, 0x0c, 0xFF, 0x01};
    const MdnsIdentity identity{"ZR2S-8x8", "Studio B", "0001", "60132508"};
    // Name and serial share the first line; label, part number and MAC follow as key=value lines.
    EXPECT_EQ(formatMdnsConfig(identity, mac), "ZR2S-8x8 0001\n_qxr3._tcp\n6107\nlabel=Studio B\n"
                                               "partnumber=60132508\nmac=02:ab:00:0c:ff:01\n");
}

} // namespace

namespace {

// The identity is read from a UID image built from these fields and accessed through memory-mapped
// storage.
TEST(MdnsConfigTest, IdentityTextsLoseControlCharactersAndEmptyNumbersGetDefaults)
{
    UidImageFields fields;
    fields.productName = "ZR2\n-8x8";
    fields.deviceLabel = "Studio\r\nB\x7f\t";
    fields.productSerialNumber = "";
    fields.productPartNumber = "";
    std::vector<uint8_t> image = buildUidImage(fields);
    MemoryMappedRandomAccessStorage storage(image.data(), static_cast<uint32_t>(image.size()));
    UidRecord record(&storage);
    const MdnsIdentity identity = readMdnsIdentity(record);
    // Newline, carriage return, DEL and tab are dropped; the empty serial and part numbers become
    // 0001 and 0000.
    EXPECT_EQ(identity.productName, "ZR2-8x8");
    EXPECT_EQ(identity.deviceLabel, "StudioB");
    EXPECT_EQ(identity.serialNumber, "0001");
    EXPECT_EQ(identity.partNumber, "0000");
}

} // namespace

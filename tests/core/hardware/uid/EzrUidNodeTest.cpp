/*
 * Tests the UID node over an identity EEPROM on a recording I2C bus. Each test fills the bus
 * memory with a record image from UidImageBuilder, then constructs the node through Device::start,
 * and then checks property texts, access rights, bus transfers and notifications. The node reads
 * the record when it is built and serves GETs from that copy. reload reads the EEPROM again and
 * reports every subscribed property. The bus's refuse hook fails chosen transfers so the tests can
 * cover unreadable records and unacknowledged writes. The last test runs reloads, label sets and
 * GETs on two threads at once.
 */
#include "hardware/EzrUidNode.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../nodes/PropertyTestSupport.hpp"
#include "../../nodes/RecordingNotificationGenerator.hpp"
#include "../storage/RecordingI2cBus.hpp"
#include "UidImageBuilder.hpp"
#include "hardware/Eeprom24xx.hpp"

namespace {

using namespace UidRecordLayout;
using Bytes = std::vector<uint8_t>;
using Transfer = RecordingI2cBus::Transfer;

// Bus address passed to the EEPROM driver and used in every expected transfer, so recorded and
// expected transfers compare equal.
constexpr uint8_t eepromAddress = 0xAE;

// The identity EEPROM (64 KiB on a recording bus) holding a record, and the UID node over it,
// made when the test has set the bus up.
struct Device {
    // Only places the record image at the start of the bus memory. The node is made later by
    // start, so a test can install the bus's refuse hook before the construction-time read.
    explicit Device(const UidImageFields& fields = UidImageFields{})
    {
        const Bytes image = buildUidImage(fields);
        std::copy(image.begin(), image.end(), bus.memory.begin());
    }

    // Constructing the node reads the record through the EEPROM driver, so transfer counts in the
    // tests include those reads.
    EzrUidNode& start()
    {
        node = std::make_unique<EzrUidNode>("UID", &eeprom);
        return *node;
    }
    // Looks the property up by name and converts it to text. The 'X' fill keeps text the
    // conversion did not write from passing as an empty string.
    std::string get(const char* name)
    {
        Property* property = node->findProperty(name);
        EXPECT_NE(property, nullptr) << name;
        char value[Property::textBufferSize];
        std::memset(value, 'X', sizeof value);
        EXPECT_EQ(property->toString(value, sizeof value), Qx3Error::success) << name;
        return value;
    }
    // The zero-filled buffer gives the text its terminating NUL. The text length and the buffer
    // size are passed as separate arguments.
    Qx3ErrorCode set(const char* name, const std::string& text)
    {
        char value[Property::textBufferSize] = {};
        std::memcpy(value, text.data(), text.size());
        return node->setProperty(name, value, static_cast<uint32_t>(text.size()), sizeof value);
    }
    Bytes memory(uint32_t offset, uint32_t length) const
    {
        return Bytes(bus.memory.begin() + offset, bus.memory.begin() + offset + length);
    }
    // Counts every transfer on the bus marked as a write, whatever its address or length.
    size_t writes() const
    {
        return static_cast<size_t>(std::count_if(bus.transfers.begin(), bus.transfers.end(),
                                                 [](const Transfer& transfer) { return transfer.write; }));
    }
    // Property names in the order of the model's descriptor table, used by the tests to visit
    // every property.
    std::vector<std::string> propertyNames()
    {
        std::vector<std::string> names;
        Mcu::UidNode* model = node->getModel();
        for (uint16_t i = 0; i < model->descriptorCount(); ++i) {
            names.emplace_back(model->descriptorAt(i)->name);
        }
        return names;
    }

    // Declared before eeprom and node, so it is built first and destroyed last. The node is
    // destroyed before the driver it points at.
    RecordingI2cBus bus;
    Eeprom24xx eeprom{&bus, eepromAddress, 512, 0};
    std::unique_ptr<EzrUidNode> node;
};

// Reads expected at construction: one 128-byte read per step from offset 0 until the record size
// is covered.
std::vector<Transfer> wholeWindowRead()
{
    std::vector<Transfer> reads;
    for (uint32_t reg = 0; reg < recordSize; reg += 128) {
        reads.push_back(Transfer{false, eepromAddress, reg, 128, {}});
    }
    return reads;
}

// Built once, then served from the copy: no GET reaches the EEPROM.
TEST(UidNode, ReadsTheRecordOnceAtConstruction)
{
    Device device;
    device.start();
    // Construction issues exactly these reads. After GETs of every property the bus still holds
    // eight transfers, so every GET was served from the copy.
    EXPECT_EQ(device.bus.dataTransfers(), wholeWindowRead());
    for (const std::string& name : device.propertyNames()) {
        device.get(name.c_str());
    }
    EXPECT_EQ(device.bus.transfers.size(), 8u);
    // Part number of the default image, read from the copy as a number.
    EXPECT_EQ(device.node->getUidRecord()->getProductPartNumberValue().value(), 60132508u);
    EXPECT_NE(device.node->getUidRecord()->getLock(), nullptr);
}

TEST(UidNode, PropertiesShowTheRecord)
{
    UidImageFields fields;
    fields.deviceLabel = "Studio A";
    fields.productSerialNumber = "SN123";
    fields.addonHwVersions[0] = shortHwVersion(1, 0, 2, 1);
    fields.firmwareVersions[1] = firmwareEntry(2, 3, 1, 4, 42);
    fields.usbVendorId = 0x1A;
    // Only bit 23 is set. The word 0x00800000 is expected as its bytes low first, 00 00 80 00,
    // hence "00008000", and it is the bit SifRestoreIp shows as true.
    fields.systemInformation = 1u << 23;
    Device device(fields);
    device.start();
    // Each list entry is followed by ';': 23 add-on entries and 31 firmware entries. The firmware
    // list starts at entry 1, so only its first field has text here.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"UidVersion", "1.1"},
        {"ProductName", "ZR2-8x8"},
        {"DeviceLabel", "Studio A"},
        {"ProductSerialNumber", "SN123"},
        {"HwVersion", "V10_0"},
        {"AddonHwVersions", "V10_2A" + std::string(23, ';')},
        {"AddonHwVersion0", "V10_2A"},
        {"ProductPartNumber", "60132508"},
        {"FirmwareVersion", "1.0.0b0"},
        {"AdditionalFirmwareVersions", "2.3.1b4 r42" + std::string(31, ';')},
        {"IpAddress", "192.168.0.100"},
        {"MacAddress", "02:00:00:00:00:01"},
        {"USBVid", "0x1a"},
        {"USBPID", "0xffff"},
        {"SystemInformationField", "00008000"},
        {"SifRestoreIp", "true"},
        {"SifFactoryDefault", "false"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(device.get(c.name), c.text) << c.name;
    }
}

TEST(UidNode, ReadOnlyRowsAnswer7AndTheEepromSeesNoWrite)
{
    Device device;
    EzrUidNode& node = device.start();
    for (const std::string& name : device.propertyNames()) {
        // DeviceLabel is the only writable row. Every other row must refuse a set with
        // accessDenied.
        const bool writable = name == "DeviceLabel";
        EXPECT_EQ(node.findProperty(name.c_str())->isReadOnly(), !writable) << name;
        if (!writable) {
            EXPECT_EQ(device.set(name.c_str(), "1"), Qx3Error::accessDenied) << name;
        }
    }
    // No refused set reached the EEPROM, and the copy still reads as before.
    EXPECT_EQ(device.writes(), 0u);
    EXPECT_EQ(device.get("ProductName"), "ZR2-8x8");
}

// Only printable characters, at most 39, padded with NUL to the field's 40 bytes, in one write
// of bytes 44 to 83.
TEST(UidNode, LabelIsFilteredCutAndWrittenThrough)
{
    Device device;
    device.start();
    // 45 printable characters. The tab and newline inserted below are dropped, and only the first
    // 39 of the rest are stored, followed by one NUL.
    const std::string printable45 = "Conference room " + std::string(29, 'z');
    ASSERT_EQ(device.set("DeviceLabel", "\t" + printable45.substr(0, 10) + "\n" + printable45.substr(10)),
              Qx3Error::success);
    Bytes expected(printable45.begin(), printable45.begin() + 39);
    expected.push_back(0);
    EXPECT_EQ(device.memory(deviceLabelOffset, 40), expected);
    EXPECT_EQ(device.get("DeviceLabel"), printable45.substr(0, 39));
    const std::vector<Transfer> data = device.bus.dataTransfers();
    // Eight reads at construction and one 40-byte write of the whole label field. The neighbouring
    // product name is not written.
    ASSERT_EQ(data.size(), 9u);
    EXPECT_EQ(data.back(), (Transfer{true, eepromAddress, deviceLabelOffset, 40, {}}));
    EXPECT_EQ(device.memory(productNameOffset, 7), Bytes({'Z', 'R', '2', '-', '8', 'x', '8'}));
}

// The chip never acknowledges after the page write: the set fails and the copy, and so every
// later GET, keeps the label it had.
TEST(UidNode, WriteWhoseAcknowledgePollsAllFailAnswers10)
{
    Device device;
    device.start();
    // Every acknowledge poll fails, while the page write itself is accepted.
    device.bus.refuse = [](const Transfer& transfer, size_t) {
        return transfer.isPoll() ? ErrorCode(1) : ErrorCode();
    };
    EXPECT_EQ(device.set("DeviceLabel", "Never acknowledged"), Qx3Error::internalError);
    const size_t polls =
        static_cast<size_t>(std::count_if(device.bus.transfers.begin(), device.bus.transfers.end(),
                                          [](const Transfer& transfer) { return transfer.isPoll(); }));
    // The driver polls exactly maxAckPolls times before the set gives up with internalError.
    EXPECT_EQ(polls, static_cast<size_t>(Eeprom24xx::maxAckPolls));
    EXPECT_EQ(device.get("DeviceLabel"), "ZR2-8x8");
    char label[40];
    // The record's own getter agrees that the failed set did not update the copy.
    ASSERT_FALSE(device.node->getUidRecord()->getDeviceLabel(label, sizeof label).failed());
    EXPECT_STREQ(label, "ZR2-8x8");
}

TEST(UidNode, UnreadableRecordGivesEmptyTextsAndSuccess)
{
    Device device;
    // Reads fail with ErrorCode(5) from construction on, while writes pass.
    device.bus.refuse = [](const Transfer& transfer, size_t) {
        return transfer.write ? ErrorCode() : ErrorCode(5);
    };
    device.start();
    for (const std::string& name : device.propertyNames()) {
        const std::string text = device.get(name.c_str());
        // The two list rows still print one ';' per entry, 23 and 31. Sif flags print false and
        // every other row is empty, yet every GET succeeds.
        if (name == "AddonHwVersions" || name == "AdditionalFirmwareVersions") {
            EXPECT_EQ(text, std::string(name == "AddonHwVersions" ? 23 : 31, ';'));
        } else if (name.rfind("Sif", 0) == 0) {
            EXPECT_EQ(text, "false") << name;
        } else {
            EXPECT_EQ(text, "") << name;
        }
    }
    // With no record read, the numeric part number is 0.
    EXPECT_EQ(device.node->getUidRecord()->getProductPartNumberValue().value(), 0u);
}

// Reload reads the EEPROM again (the firmware updater changes it below the copy) and every
// subscribed property reports its value anew.
TEST(UidNode, ReloadReadsTheEepromAgainAndReportsTheChanges)
{
    RecordingNotificationGenerator recorder;
    Device device;
    EzrUidNode& node = device.start();
    node.subscribe();
    const char changed[] = "Changed below";
    // The label changes only in bus memory, NUL included, so the copy still holds the old one.
    std::copy(changed, changed + sizeof changed, device.bus.memory.begin() + deviceLabelOffset);
    EXPECT_EQ(device.get("DeviceLabel"), "ZR2-8x8") << "served from the copy";

    // Drops the events from subscribe so only the reload's reports are counted.
    recorder.clear();
    ASSERT_FALSE(node.reload().failed());
    // Eight reads at construction plus eight for the reload.
    EXPECT_EQ(device.bus.dataTransfers().size(), 16u);
    EXPECT_EQ(device.get("DeviceLabel"), "Changed below");
    const std::vector<std::string> events = recorder.events();
    // Exactly one event per property, and the changed label is among them.
    EXPECT_EQ(events.size(), device.propertyNames().size());
    EXPECT_NE(std::find_if(events.begin(), events.end(),
                           [](const std::string& event) {
                               return event.find(".DeviceLabel=Changed below") != std::string::npos;
                           }),
              events.end());
    node.unsubscribe();
}

// A record that could not be read at start is read by the next access, and reload still reads
// the EEPROM only once.
TEST(UidNode, RecordUnreadableAtStartIsReadLater)
{
    Device device;
    bool failing = true;
    // Every transfer fails while failing is true, so the construction-time read yields no record.
    device.bus.refuse = [&failing](const Transfer&, size_t) { return failing ? ErrorCode(5) : ErrorCode(); };
    device.start();
    EXPECT_EQ(device.get("ProductName"), "");
    failing = false;
    const size_t before = device.bus.transfers.size();
    ASSERT_FALSE(device.node->reload().failed());
    // The reload reads the record in eight transfers, and the following GET adds none.
    EXPECT_EQ(device.bus.transfers.size() - before, 8u);
    EXPECT_EQ(device.get("ProductName"), "ZR2-8x8");
    EXPECT_EQ(device.bus.transfers.size() - before, 8u);
}

// Gets and label sets on command threads while another thread reloads: the record's lock
// keeps the copy whole, and the lock order (property, then record) cannot deadlock.
TEST(UidNode, ReloadsAndAccessesOnOtherThreadsAreSerialised)
{
    RecordingNotificationGenerator recorder;
    Device device;
    EzrUidNode& node = device.start();
    node.subscribe();
    // Forty reloads race forty label sets and product-name GETs. Each set must succeed and each
    // GET must see the whole product name.
    std::thread reloader([&node] {
        for (int i = 0; i < 40; ++i) {
            node.reload();
        }
    });
    std::thread commands([&device] {
        for (int i = 0; i < 40; ++i) {
            const std::string label = "Label " + std::to_string(i);
            EXPECT_EQ(device.set("DeviceLabel", label), Qx3Error::success);
            EXPECT_EQ(device.get("ProductName"), "ZR2-8x8");
        }
    });
    reloader.join();
    commands.join();
    node.unsubscribe();
    // Once both threads have finished, the label is the last one set.
    EXPECT_EQ(device.get("DeviceLabel"), "Label 39");
}

} // namespace

/*
 * Drives SpiDevice through LinuxSpiBus into a FakeSpiAdapter registered with DeviceRouter under
 * /dev/spidev1.0, to check what reaches the wire. The chip-select GPIO and the adapter's target
 * model append to one event list, so the order of chip-select edges and messages can be compared
 * directly. SetUp must attach the model, register the device and install the router before
 * bus.open. TearDown clears the installed system calls and the registration so that later tests
 * use the real ones.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Bus/LinuxSpiBus.hpp"
#include "Bus/SpiDevice.hpp"
#include "DeviceRouter.hpp"
#include "FakeSpiAdapter.hpp"
#include "Gpio/DummyGpio.hpp"
#include "TempRoot.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using Events = std::vector<std::string>;

// The chip-select line and the messages on one timeline.
class ChipSelectLine : public DummyGpio {
public:
    ErrorCode setHigh() override
    {
        events.push_back("cs high");
        return ErrorCode::success;
    }
    ErrorCode setLow() override
    {
        events.push_back("cs low");
        return ErrorCode::success;
    }
    Events events;
};

// Adds a "message" entry each time the adapter calls select. exchange does nothing because segment
// bytes are read back from adapter->messages() instead.
class MessageMarker : public SpiTargetModel {
public:
    explicit MessageMarker(Events& events) : events_(events) {}
    void select() override { events_.push_back("message"); }
    void exchange(const uint8_t*, uint8_t*, size_t, const SpiWireSegment&) override {}

private:
    Events& events_;
};

class SpiDeviceOnTheWire : public ::testing::Test {
protected:
    void SetUp() override
    {
        adapter->attach(std::make_shared<MessageMarker>(line.events));
        DeviceRouter::instance().registerDevice("/dev/spidev1.0", adapter);
        DeviceRouter::instance().install();
        ASSERT_EQ(bus.open("/dev/spidev1.0"), 0);
    }
    void TearDown() override
    {
        installSystemCalls(nullptr);
        DeviceRouter::instance().unregisterDevice("/dev/spidev1.0");
    }

    TempRoot root;
    ChipSelectLine line;
    std::shared_ptr<FakeSpiAdapter> adapter = std::make_shared<FakeSpiAdapter>();
    LinuxSpiBus bus;
    // Passing line as the configuration's GPIO is what puts the chip-select edges into events.
    const SpiChipSelectConfig config{&line, 1000000, 0};
    SpiDevice device{&bus, &config};
};

TEST_F(SpiDeviceOnTheWire, TwoPartOperationsReleaseTheChipSelectOnceAfterTheSecondPart)
{
    const uint8_t command[2] = {0x80, 0x11};
    const uint8_t data[4] = {0xA1, 0xA2, 0xA3, 0xA4};
    uint8_t answer[4];
    struct Case {
        const char* name;
        std::function<ErrorCode()> call;
        uint8_t secondBits;
    };
    const Case cases[] = {
        {"writeRead8", [&] { return device.writeRead8(command, 2, answer, 4); }, 8},
        {"writeWrite8", [&] { return device.writeWrite8(command, 2, data, 4); }, 8},
        {"writeWriteValue8", [&] { return device.writeWriteValue8(command, 2, 0x42, 1); }, 8},
        {"writeRead16", [&] { return device.writeRead16(command, 2, answer, 4); }, 16},
        {"writeWrite16", [&] { return device.writeWrite16(command, 2, data, 4); }, 16},
        {"writeWriteValue16", [&] { return device.writeWriteValue16(command, 2, 0x4243, 2); }, 16},
    };
    for (const Case& c : cases) {
        // Events and adapter records are cleared per case, so each comparison sees only that call.
        line.events.clear();
        adapter->clearRecords();
        ASSERT_FALSE(c.call().failed()) << c.name;
        // Chip select goes low once and high once around a single message, not once per part.
        EXPECT_EQ(line.events, (Events{"cs low", "message", "cs high"})) << c.name;
        const auto messages = adapter->messages();
        ASSERT_EQ(messages.size(), 1u) << c.name;
        const auto& segments = messages[0].segments;
        ASSERT_EQ(segments.size(), 2u) << c.name;
        EXPECT_EQ(segments[0].tx, (Bytes{0x80, 0x11})) << c.name;
        EXPECT_EQ(segments[0].bitsPerWord, 8) << c.name;
        EXPECT_EQ(segments[1].bitsPerWord, c.secondBits) << c.name;
        // csChange 0 on the first segment keeps chip select asserted into the second segment.
        EXPECT_EQ(segments[0].csChange, 0) << c.name << ": no chip-select change between the parts";
    }
}

TEST_F(SpiDeviceOnTheWire, SingleValueOfOneWordSendsExactlyThatWord)
{
    ASSERT_FALSE(device.writeValue8(0x3C, 1).failed());
    ASSERT_FALSE(device.writeValue16(0x1234, 2).failed());
    const auto messages = adapter->messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].segments.at(0).tx, Bytes{0x3C});
    // The expected bytes are taken from the host's own layout of 0x1234, so the check holds on
    // either byte order.
    const uint16_t word = 0x1234;
    const auto* wordBytes = reinterpret_cast<const uint8_t*>(&word);
    EXPECT_EQ(messages[1].segments.at(0).tx, (Bytes{wordBytes[0], wordBytes[1]})) << "one native-endian word";
    EXPECT_EQ(messages[1].segments.at(0).bitsPerWord, 16);
}

} // namespace

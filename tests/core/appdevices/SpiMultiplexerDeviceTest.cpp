/*
 * Checks that SpiMultiplexerDevice sends a channel to the simulated multiplexer driver only when
 * it differs from the last one selected, pauses once per change, does nothing while closed, and
 * forgets its channel after the driver refuses a selection. The tests read what reached the driver
 * from the fixture's multiplexer history and from the SPI messages the chassis routed.
 * CountingMultiplexer replaces the settle pause with a counter, so pauses can be counted without
 * waiting.
 */
#include "app/SpiMultiplexerDevice.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "Bus/LinuxSpiBus.hpp"
#include "Bus/MultiplexedSpiBus.hpp"
#include "Bus/SpiDevice.hpp"
#include "RecordingLog.hpp"
#include "SimChassisFixture.hpp"

namespace {

using Channels = std::vector<uint32_t>;

class CountingMultiplexer : public SpiMultiplexerDevice {
public:
    using SpiMultiplexerDevice::SpiMultiplexerDevice;
    int settles = 0;

protected:
    void settle() override { ++settles; }
};

class SpiMultiplexerDeviceTest : public SimChassisFixture {
protected:
    // Lists, in order, the channels the simulated driver actually received; selections the device
    // filtered out, or that the driver refused, do not appear.
    Channels selectedOnTheWire() const
    {
        Channels channels;
        for (const MultiplexerSelection& selection : devices->multiplexer->history()) {
            channels.push_back(selection.channel);
        }
        return channels;
    }

    RecordingLog log;
    CountingMultiplexer multiplexer{&log};
};

TEST_F(SpiMultiplexerDeviceTest, OnlyAChangedChannelReachesTheDriver)
{
    ASSERT_EQ(multiplexer.open("/dev/spimux"), 0);
    // The sequence 5,5,3,3,3,5,0 holds four changes (5, 3, 5, 0), so each repeat of the current
    // channel must send nothing and cost no settle.
    for (const uint32_t channel : {5u, 5u, 3u, 3u, 3u, 5u, 0u}) {
        multiplexer.select(channel);
    }
    EXPECT_EQ(selectedOnTheWire(), (Channels{5, 3, 5, 0}));
    EXPECT_EQ(multiplexer.settles, 4) << "one pause per change, none for a repeat";
    EXPECT_EQ(multiplexer.getSelectedChannel(), 0u);
}

TEST_F(SpiMultiplexerDeviceTest, ClosedDeviceSelectsNothing)
{
    multiplexer.select(5);
    EXPECT_TRUE(selectedOnTheWire().empty());
    EXPECT_EQ(multiplexer.settles, 0);
    EXPECT_EQ(multiplexer.getSelectedChannel(), SpiMultiplexerDevice::noChannel);
}

TEST_F(SpiMultiplexerDeviceTest, RefusedSelectionIsForgottenSoTheNextOneAsksAgain)
{
    ASSERT_EQ(multiplexer.open("/dev/spimux"), 0);
    multiplexer.select(2);
    // From here the driver refuses the next two selections with EBUSY; refused selections do not
    // enter the history.
    devices->multiplexer->failSelections(EBUSY, 2);

    // After the refusal the remembered channel is noChannel, so the select(2) below cannot be
    // skipped as a repeat even though 2 was selected before.
    multiplexer.select(5);
    EXPECT_EQ(multiplexer.getSelectedChannel(), SpiMultiplexerDevice::noChannel);
    multiplexer.select(2); // refused too: the driver may still be on 2, but nobody knows
    multiplexer.select(5);
    EXPECT_EQ(selectedOnTheWire(), (Channels{2, 5})) << "asked again after each refusal";
    EXPECT_EQ(multiplexer.getSelectedChannel(), 5u);
    EXPECT_EQ(multiplexer.settles, 2) << "no pause after a refusal";

    ASSERT_EQ(log.lines().size(), 1u) << "the first refusal is logged, later ones are not";
    EXPECT_EQ(log.lines()[0].source, "HW");
    EXPECT_EQ(log.lines()[0].level, 3);
    EXPECT_EQ(log.lines()[0].code, static_cast<uint32_t>(EBUSY));
}

// What the refusal did to the traffic: a board whose selection was refused gets its bytes
// again at the next transfer, instead of every later transfer going to the old channel.
TEST_F(SpiMultiplexerDeviceTest, TrafficAfterARefusedSelectionReachesItsBoardAgain)
{
    ASSERT_EQ(multiplexer.open("/dev/spimux"), 0);
    LinuxSpiBus controller;
    ASSERT_EQ(controller.open("/dev/spidev1.0"), 0);
    MultiplexedSpiBus oldBoard(&controller, &multiplexer, 2);
    MultiplexedSpiBus newBoard(&controller, &multiplexer, 5);
    const SpiChipSelectConfig config{nullptr, 2000000, 3};
    SpiDevice oldDevice(&oldBoard, &config);
    SpiDevice newDevice(&newBoard, &config);
    const uint8_t byte = 0x11;

    ASSERT_FALSE(oldDevice.write8(&byte, 1).failed());
    // Only the next selection fails, this time with EIO; the transfer that asked for it still goes
    // out.
    devices->multiplexer->failSelections(EIO, 1);
    ASSERT_FALSE(newDevice.write8(&byte, 1).failed()); // the driver refused: lands on channel 2
    ASSERT_FALSE(newDevice.write8(&byte, 1).failed());
    ASSERT_FALSE(newDevice.write8(&byte, 1).failed());

    Channels routed;
    for (const RoutedSpiMessage& message : devices->routing->messages()) {
        routed.push_back(message.channel);
    }
    // The first write for board 5 lands on channel 2, where the refused selection left the driver.
    // The next write selects 5 again because no channel is remembered, and the third finds 5
    // current.
    EXPECT_EQ(routed, (Channels{2, 2, 5, 5}));
}

} // namespace

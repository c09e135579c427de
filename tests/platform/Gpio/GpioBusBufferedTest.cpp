/*
 * Checks the buffered GPIO bus against a recording bus. Output writes land in a local word and
 * reach the inner bus only on sync, which first reads the inner inputs and then sends the output
 * word if it differs from the one last sent. Reads answer from those synced values, and pins at or
 * above the pin count (capped at 32) are refused. Direction and option calls pass straight
 * through. Each fixture test starts from a fresh 32-pin inner bus wrapped as 8 pins.
 */
#include "Gpio/GpioBusBuffered.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingGpioBus.hpp"

namespace {

using Calls = std::vector<std::string>;

class GpioBusBufferedTest : public ::testing::Test {
protected:
    // The inner bus has more pins than the buffered one, so any cut to 8 pins is made by the
    // buffered bus, not refused by the inner one.
    RecordingGpioBus inner{32};
    GpioBusBuffered bus{8, &inner};
};

TEST_F(GpioBusBufferedTest, WritesWaitForSyncAndGoOutAsOneWord)
{
    EXPECT_FALSE(bus.writeOutput(1, true).failed());
    EXPECT_FALSE(bus.writeOutputsMasked(0xF0, 0xA0).failed());
    EXPECT_TRUE(inner.calls.empty()) << "nothing reaches the slow bus before sync";

    // Preset to 0xFFFF so the test sees readOutputs overwrite it with the synced word, 0, instead
    // of leaving it.
    uint32_t levels = 0xFFFF;
    EXPECT_FALSE(bus.readOutputs(levels).failed());
    EXPECT_EQ(levels, 0u) << "reads answer what the bus was last given";

    ASSERT_FALSE(bus.sync().failed());
    // Pin 1 gives 0x02 and the masked write puts 0xA0 under mask 0xF0, so one word, 0xA2 (printed
    // as 162), goes out after the read.
    EXPECT_EQ(inner.calls, (Calls{"readInputs 0 0", "writeOutputs 162 0"}));
    EXPECT_FALSE(bus.readOutputs(levels).failed());
    EXPECT_EQ(levels, 0xA2u);

    inner.calls.clear();
    ASSERT_FALSE(bus.sync().failed());
    EXPECT_EQ(inner.calls, (Calls{"readInputs 0 0"})) << "an unchanged word is not sent again";
}

TEST_F(GpioBusBufferedTest, InputsAreTheInnerLevelsOfTheLastSyncCutToThePinCount)
{
    // Only the low 8 bits survive: 0x12345681 becomes 0x81, whose top bit is pin 7.
    inner.inputs = 0x1234'5681;
    bool level = false;
    uint32_t levels = 0;
    EXPECT_FALSE(bus.readInput(0, level).failed());
    EXPECT_FALSE(level) << "before the first sync";

    ASSERT_FALSE(bus.sync().failed());
    EXPECT_FALSE(bus.readInputs(levels).failed());
    EXPECT_EQ(levels, 0x81u);
    EXPECT_FALSE(bus.readInput(7, level).failed());
    EXPECT_TRUE(level);
}

TEST_F(GpioBusBufferedTest, PinsAtOrAboveTheCountAreOutOfRange)
{
    bool level = false;
    EXPECT_EQ(bus.readInput(8, level).getValue(), GpioBus::PinOutOfRange);
    EXPECT_EQ(bus.readOutput(8, level).getValue(), GpioBus::PinOutOfRange);
    EXPECT_EQ(bus.writeOutput(8, true).getValue(), GpioBus::PinOutOfRange);
    EXPECT_EQ(bus.writeOutput(200, true).getValue(), GpioBus::PinOutOfRange);
    // With 8 pins only the low byte counts, and it is 0, the same as the word already on the inner
    // bus, so sync sends nothing.
    EXPECT_FALSE(bus.writeOutputs(0xFFFF'FF00).failed());
    EXPECT_FALSE(bus.sync().failed());
    EXPECT_EQ(inner.calls, (Calls{"readInputs 0 0"})) << "bits of missing pins are dropped";
}

TEST(GpioBusBuffered, ACountAboveThirtyTwoKeepsAllThirtyTwoPins)
{
    RecordingGpioBus inner(32);
    GpioBusBuffered bus(40, &inner);
    EXPECT_FALSE(bus.writeOutputs(0xFFFF'FFFF).failed());
    ASSERT_FALSE(bus.sync().failed());
    // The 40 pins are cut to 32, so every bit of the word reaches the latch and pin 32 is the
    // first one refused.
    EXPECT_EQ(inner.latch, 0xFFFF'FFFFu);
    bool level = false;
    EXPECT_FALSE(bus.readOutput(31, level).failed());
    EXPECT_TRUE(level);
    EXPECT_EQ(bus.readOutput(32, level).getValue(), GpioBus::PinOutOfRange);
}

TEST_F(GpioBusBufferedTest, AFailedSyncKeepsTheWordPendingAndReportsTheFirstFailure)
{
    bus.writeOutput(2, true);
    // Each push appends a hex digit, as the expected 0x13 shows. The failing inner bus answers
    // both the read and the write with this code, and sync returns the read's failure.
    inner.failWith = ErrorCode(1).push(3);
    EXPECT_EQ(bus.sync().getValue(), 0x13u);
    EXPECT_EQ(inner.calls, (Calls{"readInputs 0 0", "writeOutputs 4 0"}))
        << "the write is tried after a failed read";

    inner.failWith = ErrorCode();
    inner.calls.clear();
    ASSERT_FALSE(bus.sync().failed());
    EXPECT_EQ(inner.calls, (Calls{"readInputs 0 0", "writeOutputs 4 0"}))
        << "sent again once the bus answers";
}

TEST_F(GpioBusBufferedTest, DirectionsAndOptionalSettingsGoStraightToTheInnerBus)
{
    uint32_t direction = 0;
    EXPECT_FALSE(bus.setInputs(0x0F).failed());
    EXPECT_FALSE(bus.getDirection(3, direction).failed());
    // setPinMode is forwarded and the inner bus answers NotSupported. setPinsOption answers
    // NotSupported without any inner call, as the call list shows.
    EXPECT_EQ(bus.setPinMode(3, 1).getValue(), GpioBus::NotSupported);
    EXPECT_EQ(bus.setPinsOption(0x3, 1).getValue(), GpioBus::NotSupported);
    EXPECT_EQ(inner.calls, (Calls{"setInputs 15 0", "getDirection 3 0", "setPinMode 3 1"}));
}

TEST_F(GpioBusBufferedTest, ALevelSetWithSetOutputIsNotUndoneByTheNextSync)
{
    // setOutput goes straight to the inner bus, yet the buffered word must take in pin 4, or the
    // sync after the pin 0 write would drive 0x01 and drop pin 4.
    ASSERT_FALSE(bus.setOutput(4, true).failed());
    ASSERT_FALSE(bus.writeOutput(0, true).failed());
    ASSERT_FALSE(bus.sync().failed());
    EXPECT_EQ(inner.latch, 0x11u) << "pin 4 stays high when the other pin's change goes out";
}

} // namespace

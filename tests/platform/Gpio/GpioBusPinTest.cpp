/*
 * Checks that a single-pin view of a bus turns each Gpio operation on pin 5 into one bus call with
 * the same meaning. Failures and out-of-range pins come back with 2 pushed onto the bus code. One
 * table of operations drives three loops, each with a fresh 16-pin recording bus. Further tests
 * cover the base write, which picks setHigh or setLow, and the do-nothing DummyGpio.
 */
#include "Gpio/GpioBusPin.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Gpio/DummyGpio.hpp"
#include "RecordingGpioBus.hpp"

namespace {

// One Gpio operation and the bus call it must become for pin 5 (value arguments as the
// recording bus prints them).
struct PinOperation {
    const char* name;
    std::function<ErrorCode(Gpio&)> call;
    std::string busCall;
};

std::vector<PinOperation> pinOperations()
{
    // Captured by value into mutable lambdas, so each call writes its own copy and the table needs
    // no outside storage for the out arguments.
    bool level = false;
    uint32_t direction = 0;
    return {
        {"setInput", [](Gpio& g) { return g.setInput(); }, "setInput 5 0"},
        {"setOutput", [](Gpio& g) { return g.setOutput(true); }, "setOutput 5 1"},
        {"getDirection", [direction](Gpio& g) mutable { return g.getDirection(direction); },
         "getDirection 5 0"},
        {"setMode", [](Gpio& g) { return g.setMode(7); }, "setPinMode 5 7"},
        {"setOption", [](Gpio& g) { return g.setOption(9); }, "setPinOption 5 9"},
        {"readInput", [level](Gpio& g) mutable { return g.readInput(level); }, "readInput 5 0"},
        {"readOutput", [level](Gpio& g) mutable { return g.readOutput(level); }, "readOutput 5 0"},
        {"setHigh", [](Gpio& g) { return g.setHigh(); }, "writeOutput 5 1"},
        {"setLow", [](Gpio& g) { return g.setLow(); }, "writeOutput 5 0"},
    };
}

TEST(GpioBusPin, EachOperationBecomesTheBusCallOfTheSameMeaningOnItsPin)
{
    for (const PinOperation& op : pinOperations()) {
        RecordingGpioBus bus(16);
        GpioBusPin pin(&bus, 5);
        const ErrorCode result = op.call(pin);
        EXPECT_EQ(bus.calls, std::vector<std::string>{op.busCall}) << op.name;
        // Only setPinMode and setPinOption start with setPin, and the recording bus answers both
        // with the base bus's NotSupported.
        const bool optional = op.busCall.starts_with("setPin");
        // The optional settings are not supported by the bus; the pin marks that as a bus failure.
        EXPECT_EQ(result.getValue(), optional ? 0x12u : 0u) << op.name;
    }
}

TEST(GpioBusPin, ABusFailureComesBackWithTwoPushedOnTheBusCode)
{
    for (const PinOperation& op : pinOperations()) {
        RecordingGpioBus bus(16);
        // Every call gets the bus code 0x113, and the pin pushes 2 onto it, giving the 0x1132
        // below.
        bus.failWith = ErrorCode(1).push(1).push(3);
        GpioBusPin pin(&bus, 5);
        EXPECT_EQ(op.call(pin).getValue(), 0x1132u) << op.name;
    }
}

TEST(GpioBusPin, APinBeyondTheBusFailsEveryOperationWithTheBusRangeCodeUnderTwo)
{
    for (const PinOperation& op : pinOperations()) {
        RecordingGpioBus bus(16);
        // Pin 16 is the first pin the 16-pin bus lacks. Its PinOutOfRange with 2 pushed reads
        // 0x22, and the unchanged latch and direction words show the refused call had no effect.
        GpioBusPin pin(&bus, 16);
        EXPECT_EQ(op.call(pin).getValue(), 0x22u) << op.name;
        EXPECT_EQ(bus.latch, 0u) << op.name;
        EXPECT_EQ(bus.outputs, 0u) << op.name;
    }
}

TEST(GpioBusPin, SetOutputDrivesTheLevelBeforeThePinTurnsOutput)
{
    RecordingGpioBus bus(16);
    GpioBusPin pin(&bus, 3);
    // The recording bus latches the level and then sets the direction bit, so both are checked
    // afterwards: direction 1 means output.
    ASSERT_FALSE(pin.setOutput(true).failed());
    uint32_t direction = 0;
    bool driven = false;
    ASSERT_FALSE(pin.getDirection(direction).failed());
    ASSERT_FALSE(pin.readOutput(driven).failed());
    EXPECT_EQ(direction, 1u);
    EXPECT_TRUE(driven);
}

// Notes which of setHigh and setLow ran.
class CountingGpio : public DummyGpio {
public:
    ErrorCode setHigh() override
    {
        ++highs;
        return ErrorCode::success;
    }
    ErrorCode setLow() override
    {
        ++lows;
        // A failing code here lets the test see that write passes back whatever setLow returns.
        return ErrorCode(4);
    }
    int highs = 0;
    int lows = 0;
};

TEST(Gpio, WriteReachesSetHighOrSetLowOnlyAndPassesItsCode)
{
    CountingGpio line;
    EXPECT_FALSE(line.write(true).failed());
    EXPECT_EQ(line.highs, 1);
    EXPECT_EQ(line.lows, 0);
    EXPECT_EQ(line.write(false).getValue(), 4u);
    EXPECT_EQ(line.highs, 1);
    EXPECT_EQ(line.lows, 1);
}

TEST(DummyGpio, SucceedsWithoutEffectAndReadsAsALowInput)
{
    DummyGpio line;
    EXPECT_FALSE(line.setOutput(true).failed());
    EXPECT_FALSE(line.setHigh().failed());
    // Non-zero starting values show that the dummy overwrites the out arguments with a low input
    // reading.
    uint32_t direction = 7;
    bool input = true;
    bool output = true;
    EXPECT_FALSE(line.getDirection(direction).failed());
    EXPECT_FALSE(line.readInput(input).failed());
    EXPECT_FALSE(line.readOutput(output).failed());
    EXPECT_EQ(direction, 0u);
    EXPECT_FALSE(input);
    EXPECT_FALSE(output) << "driven high before, still reads low: nothing is kept";
    EXPECT_EQ(line.setMode(1).getValue(), Gpio::NotSupported);
    EXPECT_EQ(line.setOption(1).getValue(), Gpio::NotSupported);
}

} // namespace

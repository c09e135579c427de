/*
 * Tests EzrGpio against the simulated chassis GPIO device, comparing the line and level requests
 * that reach the sim with what each call should produce. The cases cover the resting levels driven
 * at construction, masked writes, refusal of pins above 5 and of input modes, hiding and one-time
 * logging of driver failures, and the edges seen by listeners on the lines.
 */
#include "app/EzrGpio.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "RecordingLog.hpp"
#include "SimChassisFixture.hpp"

namespace {

// The defaulted equality lets whole request vectors be compared in one expectation.
struct Request {
    unsigned line;
    bool level;
    bool operator==(const Request&) const = default;
};
using Requests = std::vector<Request>;

class EzrGpioTest : public SimChassisFixture {
protected:
    // Drops the time stamps from the sim history and keeps only line and level, in order.
    Requests requestsOnTheWire() const
    {
        Requests requests;
        for (const GpioLevelRecord& record : devices->gpio->history()) {
            requests.push_back({record.line, record.level});
        }
        return requests;
    }

    RecordingLog log;
};

TEST_F(EzrGpioTest, ConstructionDrivesEveryLineToItsRestingLevelInOrder)
{
    EzrGpio gpio(&log);
    EXPECT_EQ(requestsOnTheWire(),
              (Requests{{0, false}, {1, false}, {2, false}, {3, false}, {4, false}, {5, true}}));
    uint32_t levels = 0;
    ASSERT_FALSE(gpio.readOutputs(levels).failed());
    EXPECT_EQ(levels, 0x20u);
    EXPECT_TRUE(devices->gpio->level(5));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(EzrGpioTest, MaskedWriteTouchesOnlyTheMaskedLinesLowestFirst)
{
    EzrGpio gpio(&log);
    // Leaves out the construction requests so that only the writes below are compared.
    devices->gpio->clearHistory();
    ASSERT_FALSE(gpio.writeOutput(0, true).failed());
    ASSERT_FALSE(gpio.writeOutputsMasked(0x05, 0x04).failed());
    ASSERT_FALSE(gpio.setOutputs(0xC0 | 0x10, 0xFF).failed()); // bits above line 5 are no lines
    // Of 0xD0, only bit 4 is a line, so setOutputs produces the single request {4, true}.
    EXPECT_EQ(requestsOnTheWire(), (Requests{{0, true}, {0, false}, {2, true}, {4, true}}));

    uint32_t levels = 0;
    ASSERT_FALSE(gpio.readOutputs(levels).failed());
    EXPECT_EQ(levels, 0x34u);
    bool level = true;
    ASSERT_FALSE(gpio.readInput(0, level).failed());
    EXPECT_FALSE(level) << "inputs answer from the same record";

    ASSERT_FALSE(gpio.writeOutputs(0x01).failed());
    // Four earlier requests plus one for each of the six lines gives 10.
    EXPECT_EQ(requestsOnTheWire().size(), 10u) << "all six lines";
    ASSERT_FALSE(gpio.readInputs(levels).failed());
    EXPECT_EQ(levels, 0x01u);
}

TEST_F(EzrGpioTest, PinsAboveFiveAndInputsAreRefusedWithoutARequest)
{
    EzrGpio gpio(&log);
    devices->gpio->clearHistory();
    bool level = false;
    uint32_t direction = 0;
    struct Case {
        const char* name;
        std::function<ErrorCode()> call;
        uint32_t code;
    };
    const Case cases[] = {
        {"writeOutput 6", [&] { return gpio.writeOutput(6, true); }, 2},
        {"setOutput 6", [&] { return gpio.setOutput(6, true); }, 2},
        {"readOutput 6", [&] { return gpio.readOutput(6, level); }, 2},
        {"readInput 6", [&] { return gpio.readInput(6, level); }, 2},
        {"getDirection 6", [&] { return gpio.getDirection(6, direction); }, 2},
        {"setInput 0", [&] { return gpio.setInput(0); }, 1},
        {"setInputs", [&] { return gpio.setInputs(0x3F); }, 1},
        {"setPinMode 0", [&] { return gpio.setPinMode(0, 1); }, 1},
        {"setPinsOption", [&] { return gpio.setPinsOption(0x3F, 1); }, 1},
    };
    for (const Case& c : cases) {
        // Each refusal returns its own code: 2 for pin 6, 1 for any attempt to make a pin an input
        // or to change its mode.
        EXPECT_EQ(c.call().getValue(), c.code) << c.name;
    }
    // Refused calls must not reach the sim at all.
    EXPECT_TRUE(requestsOnTheWire().empty());
    for (uint8_t pin = 0; pin < 6; ++pin) {
        ASSERT_FALSE(gpio.getDirection(pin, direction).failed());
        EXPECT_EQ(direction, 1u) << "pin " << int(pin) << " is an output";
    }
}

TEST_F(EzrGpioTest, DriverFailuresAreHiddenAndOnlyTheFirstIsLogged)
{
    struct Case {
        const char* name;
        std::function<void()> breakIt;
    };
    // The two cases break the driver differently: 100 refused requests with EIO, or no device
    // paths at all.
    const Case cases[] = {
        {"refused requests", [this] { devices->gpio->failRequests(EIO, 100); }},
        {"no device", [this] { devices->unregisterPaths(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.breakIt();
        RecordingLog caseLog;
        EzrGpio gpio(&caseLog);
        EXPECT_FALSE(gpio.writeOutput(4, true).failed());
        EXPECT_FALSE(gpio.writeOutputsMasked(0x03, 0x03).failed());
        uint32_t levels = 0;
        ASSERT_FALSE(gpio.readOutputs(levels).failed());
        EXPECT_EQ(levels, 0x33u) << "the record claims what was asked for";
        // Several requests fail, but only one line is logged: level 3, source HW, with the errno
        // as code.
        ASSERT_EQ(caseLog.lines().size(), 1u);
        EXPECT_EQ(caseLog.lines()[0].level, 3);
        EXPECT_EQ(caseLog.lines()[0].source, "HW");
        EXPECT_NE(caseLog.lines()[0].code, 0u) << "the errno";
        // Restores the sim before the next case, since both cases share the fixture's devices.
        devices->gpio->failRequests(0, 0);
        devices->registerPaths();
    }
}

// The sim's line history and edge listeners, as the models on the lines (board reset,
// buzzer, crosspoint latch) see a reset pulse.
TEST_F(EzrGpioTest, EdgeListenersSeeChangesOnlyWithRisingTimeStamps)
{
    struct Edge {
        unsigned line;
        bool level;
        std::chrono::nanoseconds at;
    };
    std::vector<Edge> edges;
    for (unsigned line : {0u, 4u}) {
        devices->gpio->addEdgeListener(line, [&edges](unsigned l, bool level, std::chrono::nanoseconds at) {
            edges.push_back({l, level, at});
        });
    }
    EzrGpio gpio(&log);                  // lines 0 and 4 start low: no edge
    gpio.writeOutputsMasked(0x17, 0x10); // board reset: 0-2 low, buzzer high
    gpio.writeOutputsMasked(0x17, 0x07); // release: 0-2 high, buzzer low
    gpio.writeOutput(0, true);           // no change, no edge

    ASSERT_EQ(edges.size(), 3u);
    EXPECT_EQ(edges[0].line, 4u);
    EXPECT_TRUE(edges[0].level);
    EXPECT_EQ(edges[1].line, 0u);
    EXPECT_TRUE(edges[1].level);
    EXPECT_EQ(edges[2].line, 4u);
    EXPECT_FALSE(edges[2].level);
    const auto history = devices->gpio->history();
    // The history time stamps must never go backwards.
    for (size_t i = 1; i < history.size(); ++i) {
        EXPECT_LE(history[i - 1].at, history[i].at);
    }
}

} // namespace

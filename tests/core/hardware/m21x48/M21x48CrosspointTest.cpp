/*
 * Tests M21x48Crosspoint over two fake chips driven through real M21x48Driver objects and one
 * shared RecordingLog. connect and disconnect take 1-based numbers and only mark outputs as
 * changed; commit writes each changed output's four lanes as switch registers on page 3 and then
 * latches, either by pulsing the update line low then high or, with no line, by a strobe write to
 * each chip. pollInputs folds the per-lane loss-of-signal bits into one state per input, and
 * M21x48Node turns rises of its SwReset property into soft resets.
 */
#include "hardware/m21x48/M21x48Crosspoint.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeM21x48Access.hpp"
#include "Gpio/DummyGpio.hpp"
#include "M21x48TestConfig.hpp"
#include "RecordingLog.hpp"
#include "hardware/m21x48/M21x48Driver.hpp"
#include "hardware/m21x48/M21x48Node.hpp"

namespace {

using Access = FakeM21x48Access::Access;

// Port k's lanes: lanes 0 and 1 on chip 0, lanes 2 and 3 on chip 1, chip ports 2k and 2k + 1.
class TwoChipTranslator : public PortNumberTranslator {
public:
    CrosspointPortMapping translateInput(uint8_t index) const override { return lanes(index); }
    CrosspointPortMapping translateOutput(uint8_t index) const override { return lanes(index); }
    // Index 4 gives chip ports 8 and 9 on chip 0 and again on chip 1; inputs and outputs map
    // alike.
    static CrosspointPortMapping lanes(uint8_t index)
    {
        const auto a = static_cast<uint8_t>(2 * index);
        const auto b = static_cast<uint8_t>(a + 1);
        return CrosspointPortMapping{{{{0, a}, {0, b}, {1, a}, {1, b}}}};
    }
};

// Names a third chip for output 4 (index 3), which the frame lacks.
class StrayChipTranslator : public TwoChipTranslator {
public:
    CrosspointPortMapping translateOutput(uint8_t index) const override
    {
        CrosspointPortMapping mapping = lanes(index);
        if (index == 3) {
            // Only the fourth lane (chip 1, second port) moves to chip 2, which has no driver.
            mapping.connections[3].chip = 2;
        }
        return mapping;
    }
};

// Records level changes instead of driving a pin, so tests can check the order of the latch pulse.
class UpdateLine : public DummyGpio {
public:
    ErrorCode setHigh() override
    {
        events.push_back("high");
        return ErrorCode::success;
    }
    ErrorCode setLow() override
    {
        events.push_back("low");
        return ErrorCode::success;
    }
    std::vector<std::string> events;
};

class M21x48CrosspointTest : public ::testing::Test {
protected:
    std::unique_ptr<M21x48Crosspoint>
    make(Gpio* updateLine,
         std::unique_ptr<PortNumberTranslator> translator = std::make_unique<TwoChipTranslator>())
    {
        auto crosspoint = std::make_unique<M21x48Crosspoint>(
            std::vector<M21x48Driver*>{&driver0, &driver1}, updateLine, 8, 8, std::move(translator),
            std::vector<std::vector<uint8_t>>(2), std::vector<std::vector<uint8_t>>(2), &log);
        // Clearing after construction leaves only the accesses the test itself causes.
        clear();
        return crosspoint;
    }
    void clear()
    {
        chip0.log.clear();
        chip1.log.clear();
    }
    // The switch writes (page 3) of a chip as output pin -> input pin.
    static std::vector<std::pair<uint8_t, uint8_t>> switches(const FakeM21x48Access& chip)
    {
        std::vector<std::pair<uint8_t, uint8_t>> result;
        for (const Access& access : chip.writes()) {
            // Writes to 0xFF are page selects, not switch settings, so they are dropped.
            if (access.page == 3 && access.reg != 0xFF) {
                result.emplace_back(access.reg, access.value);
            }
        }
        return result;
    }

    RecordingLog log;
    FakeM21x48Access chip0;
    FakeM21x48Access chip1;
    M21x48Driver driver0{&chip0, config, &log};
    M21x48Driver driver1{&chip1, config, &log};
    UpdateLine line;
};

TEST_F(M21x48CrosspointTest, ConnectWritesTheFourLanesOfAChangedOutputOnce)
{
    auto crosspoint = make(&line);
    // Connecting twice before commit still yields one write per lane.
    crosspoint->connect(3, 5);
    crosspoint->connect(3, 5);
    EXPECT_TRUE(crosspoint->isOutputChanged(4));
    crosspoint->commit();
    // Output 5 (index 4) is chip ports 8 and 9 on each chip, input 3 (index 2) ports 4 and 5.
    const std::vector<std::pair<uint8_t, uint8_t>> lanes{{8, 4}, {9, 5}};
    EXPECT_EQ(switches(chip0), lanes);
    EXPECT_EQ(switches(chip1), lanes);
    EXPECT_FALSE(crosspoint->isOutputChanged(4));
    // connectedInput answers the 0-based input index: 2 for input 3.
    EXPECT_EQ(crosspoint->connectedInput(4), 2);

    clear();
    crosspoint->connect(3, 5);
    crosspoint->commit();
    EXPECT_TRUE(switches(chip0).empty()) << "an unchanged connection costs nothing";
}

TEST_F(M21x48CrosspointTest, OutOfRangeNumbersAreIgnored)
{
    auto crosspoint = make(&line);
    // Input 0 is accepted only by disconnect, meaning any input, so disconnect(0, 0) and
    // disconnect(0, 9) are refused on their output alone.
    crosspoint->connect(0, 5);
    crosspoint->connect(3, 0);
    crosspoint->connect(9, 5);
    crosspoint->connect(3, 9);
    crosspoint->disconnect(0, 0);
    crosspoint->disconnect(9, 5);
    crosspoint->disconnect(0, 9);
    for (uint32_t output = 0; output < 8; ++output) {
        EXPECT_FALSE(crosspoint->isOutputChanged(output)) << output;
        EXPECT_EQ(crosspoint->connectedInput(output), M21x48Crosspoint::NotConnected) << output;
    }
    EXPECT_EQ(crosspoint->getInputCount(), 8u);
    EXPECT_EQ(crosspoint->getOutputCount(), 8u);
}

TEST_F(M21x48CrosspointTest, DisconnectMatchesTheInputOrAny)
{
    auto crosspoint = make(&line);
    crosspoint->connect(3, 5);
    crosspoint->commit();
    // Disconnect acts only when the named input is the one carried, or when it is 0.
    crosspoint->disconnect(2, 5);
    EXPECT_FALSE(crosspoint->isOutputChanged(4)) << "output 5 carries input 3, not 2";
    EXPECT_EQ(crosspoint->connectedInput(4), 2);

    crosspoint->disconnect(0, 6); // carries nothing: still written
    EXPECT_TRUE(crosspoint->isOutputChanged(5));
    // Input 0 matches any, so output 5 is released though it carries input 3.
    crosspoint->disconnect(0, 5);
    clear();
    crosspoint->commit();
    // Both released outputs appear, index 4 (ports 8, 9) before index 5 (ports 10, 11), each lane
    // set to 0x3F.
    const std::vector<std::pair<uint8_t, uint8_t>> cleared{{8, 0x3F}, {9, 0x3F}, {10, 0x3F}, {11, 0x3F}};
    EXPECT_EQ(switches(chip0), cleared);
    EXPECT_EQ(switches(chip1), cleared);
}

TEST_F(M21x48CrosspointTest, EveryCommitLatchesAllChips)
{
    // With an update line, each commit is one low-then-high pulse.
    auto withLine = make(&line);
    withLine->commit();
    EXPECT_EQ(line.events, (std::vector<std::string>{"low", "high"}));
    EXPECT_TRUE(chip0.writes().empty()) << "no strobe writes with an update line";

    auto withoutLine = make(nullptr);
    // Without a line, each driver's last write of the commit is 0x55 to page 0 register 4.
    withoutLine->commit();
    for (const FakeM21x48Access* chip : {&chip0, &chip1}) {
        ASSERT_FALSE(chip->writes().empty());
        EXPECT_EQ(chip->writes().back(), (Access{true, 0, 4, 0x55}));
    }
}

TEST_F(M21x48CrosspointTest, FailedStrobeIsLoggedPerChip)
{
    auto crosspoint = make(nullptr);
    // Only chip 1's strobe register fails, so just one message names a chip, and it is chip#1.
    chip1.failWrites.insert({0, 4});
    crosspoint->commit();
    EXPECT_EQ(log.countContaining("Cannot change XP configuration on chip#1"), 1);
    EXPECT_EQ(log.countContaining("Cannot change XP configuration on chip#0"), 0);
}

// A failed lane is logged; the other lanes are still written, and the output's mark is cleared
// all the same, so the next commit does not try it again.
TEST_F(M21x48CrosspointTest, FailedLaneIsLoggedAndNotRetried)
{
    auto crosspoint = make(&line);
    crosspoint->connect(3, 5);
    // Fails lane 3 of output index 4 (chip 1, port 9); switches(chip1) still lists (9, 5) because
    // the fake logs a write before failing it.
    chip1.failWrites.insert({3, 9});
    crosspoint->commit();
    EXPECT_EQ(switches(chip0), (std::vector<std::pair<uint8_t, uint8_t>>{{8, 4}, {9, 5}}));
    EXPECT_EQ(switches(chip1), (std::vector<std::pair<uint8_t, uint8_t>>{{8, 4}, {9, 5}}))
        << "lane 2 written";
    // The message uses 0-based indices, and the signal 3 is the error code the fake returns.
    EXPECT_EQ(log.countContaining("XP: Cannot connect input #2 to output #4 on Xp chip #1 (signal: 3)"), 1);
    EXPECT_FALSE(crosspoint->isOutputChanged(4));

    chip1.failWrites.clear();
    clear();
    crosspoint->commit();
    EXPECT_TRUE(switches(chip0).empty());
    EXPECT_TRUE(switches(chip1).empty()) << "the failed lane is not written again";
    // Two commits, each a low and a high event.
    EXPECT_EQ(line.events.size(), 4u) << "the second commit still latches";
}

TEST_F(M21x48CrosspointTest, ChipBeyondTheDriversIsSkippedAndLogged)
{
    auto crosspoint = make(&line, std::make_unique<StrayChipTranslator>());
    crosspoint->connect(1, 4);
    crosspoint->commit();
    // Output index 3 is port 6 and input index 0 is port 0, so this is lane 2; lane 3 named chip 2
    // and was skipped.
    EXPECT_EQ(switches(chip1), (std::vector<std::pair<uint8_t, uint8_t>>{{6, 0}}));
    EXPECT_EQ(log.countContaining("XP: No Xp chip #2 for output #3 (signal: 3)"), 1);
    EXPECT_FALSE(crosspoint->isOutputChanged(3)) << "nothing to retry";
}

TEST_F(M21x48CrosspointTest, InputStateNeedsEveryLaneWithoutLos)
{
    auto crosspoint = make(&line);
    // Input 1 (chip ports 0, 1 on both chips): chip 1 port 1 lost. Input 2 (ports 2, 3) clean.
    // Everything else lost.
    for (FakeM21x48Access* chip : {&chip0, &chip1}) {
        // Page 0 registers 0x50 to 0x55 hold one loss-of-signal bit per chip port, set meaning
        // lost; 0xF0 leaves ports 0 to 3 with signal.
        chip->pages[0][0x50] = 0xF0;
        for (uint8_t reg = 0x51; reg < 0x56; ++reg) {
            chip->pages[0][reg] = 0xFF;
        }
    }
    // 0xF2 adds bit 1, chip 1 port 1 lost, which spoils input index 0 though its other three lanes
    // are clean.
    chip1.pages[0][0x50] = 0xF2;
    crosspoint->pollInputs();
    const uint8_t* states = crosspoint->getInputStates();
    // States are indexed by 0-based input: 1 only when all four lanes have signal.
    EXPECT_EQ(states[0], 0);
    EXPECT_EQ(states[1], 1);
    EXPECT_EQ(states[2], 0);

    chip0.failAllReads = true; // unreadable: no signal
    crosspoint->pollInputs();
    // states still points into the crosspoint, so the second poll is seen through the same
    // pointer.
    EXPECT_EQ(states[1], 0);
}

// The reset configures the chip again but leaves its switch configuration alone.
TEST_F(M21x48CrosspointTest, SwResetActsOnEachRiseOfTheProperty)
{
    M21x48Node node(&driver0, "XP0");
    auto resets = [&] {
        int count = 0;
        for (const Access& access : chip0.writes()) {
            // A write of 0xAA to page 0 register 0 is counted as one reset, as softReset(true)
            // does in the driver tests.
            count += access.page == 0 && access.reg == 0 && access.value == 0xAA ? 1 : 0;
        }
        return count;
    };
    Property* property = node.findProperty("SwReset");
    ASSERT_NE(property, nullptr);
    auto switchWrites = [&] {
        int count = 0;
        for (const Access& access : chip0.writes()) {
            count += (access.page == 3 || access.page == 5) && access.reg < 48 ? 1 : 0;
        }
        return count;
    };
    struct Step {
        const char* value;
        int resets;
    };
    // Only a change from false to true resets: a repeated true and a false add nothing, and the
    // next true gives the second reset.
    const Step steps[] = {{"true", 1}, {"true", 1}, {"false", 1}, {"true", 2}};
    for (const Step& step : steps) {
        ASSERT_EQ(property->setFromString(step.value, static_cast<uint32_t>(std::string(step.value).size())),
                  0);
        // Polling after every change makes each step's count reflect that step alone.
        node.pollSwReset();
        EXPECT_EQ(resets(), step.resets) << step.value;
    }
    EXPECT_EQ(resets(), 2);
    EXPECT_EQ(chip0.pages[0][15], 0x10) << "configured again";
    EXPECT_EQ(switchWrites(), 0) << "no switch configuration written";
}

} // namespace

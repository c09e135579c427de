/*
 * Tests the simulated M21x48 crosspoint chips. wireAccess drives one register access the way the
 * driver does, over the primary and companion wires, and the tests check the chip's bounded access
 * record. They check where each frame row places its chips on the SPI routing and that only the
 * update GPIO line applies staged routing. Through a SimControl table they also check the "chip"
 * commands that peek, poke, inject signals, temperature, dropped writes and corrupted reads, and
 * change the chip code. Each chip sits at one multiplexer channel on controller 0, with its
 * companion at the same channel on controller 1.
 */
#include "SimM21x48Chips.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BoundedHistory.hpp"
#include "SimControl.hpp"
#include "SimGpioDriver.hpp"
#include "SimSpiMultiplexer.hpp"
#include "SimSpiRouting.hpp"
#include "hardware/FrameDescriptor.hpp"

namespace {

using Kind = M21x48Model::Kind;

// The GPIO line whose rising edge applies the staged routing; the placement test pulses the line
// below it to show that no other line does this.
constexpr unsigned UpdateLine = 5;

struct Chassis {
    std::shared_ptr<SimSpiRouting> routing =
        std::make_shared<SimSpiRouting>(std::make_shared<SimSpiMultiplexer>());
    std::shared_ptr<SimGpioDriver> gpio = std::make_shared<SimGpioDriver>();

    // Drives the line to 0 and then to 1, a rising edge; the value travels in the ioctl argument
    // pointer itself, not through memory it points to.
    void pulse(unsigned line) const
    {
        ASSERT_EQ(gpio->ioctl(SimGpioDriver::firstRequest + line, nullptr), 0);
        ASSERT_EQ(gpio->ioctl(SimGpioDriver::firstRequest + line, reinterpret_cast<void*>(intptr_t{1})), 0);
    }
};

// One register access over the chip's two wires, as the driver makes it: three bytes on the
// primary side (command, address, data), then the companion byte.
uint8_t wireAccess(M21x48Model& chip, bool write, uint8_t reg, uint8_t value = 0)
{
    // Two-bit command at bits 22-23 (2 write, 3 read), register at 14-21, data at 6-13. Writing
    // 0x11 to 0x20 gives 0x800000 | 0x080000 | 0x000440 = 0x880440, sent as 0x88 0x04 0x40.
    const uint32_t word =
        ((write ? 0x2u : 0x3u) << 22) | (uint32_t{reg} << 14) | (write ? uint32_t{value} << 6 : 0);
    uint8_t tx[3] = {static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 8),
                     static_cast<uint8_t>(word)};
    uint8_t rx[3] = {};
    SpiWireSegment segment;
    segment.tx.assign(tx, tx + 3);
    segment.length = 3;
    segment.speedHz = M21x48Model::DefaultMaxClockHz;
    segment.bitsPerWord = 8;
    segment.mode = M21x48Model::PrimaryMode;
    // Each exchange sits between select and deselect, as one chip-select frame per access.
    chip.select();
    chip.exchange(tx, rx, 3, segment);
    chip.deselect();

    const std::shared_ptr<SpiTargetModel> companion = chip.companion();
    uint8_t idle = 0;
    uint8_t ignored = 0;
    SpiWireSegment companionSegment = segment;
    // The companion gets a single zero byte, and its reply is ignored.
    companionSegment.tx.assign(1, 0);
    companionSegment.length = 1;
    companionSegment.mode = M21x48Model::CompanionMode;
    companion->select();
    companion->exchange(&idle, &ignored, 1, companionSegment);
    companion->deselect();
    // The value read comes from the primary exchange's three reply bytes, where the data byte sits
    // at bit 5, hence the shift.
    const uint32_t answer = (uint32_t{rx[0]} << 16) | (uint32_t{rx[1]} << 8) | rx[2];
    return static_cast<uint8_t>(answer >> 5);
}

// The daemon talks to its chips for as long as it runs, a debug read loop thousands of times a
// second: the chip's record keeps only the newest accesses, in order and without a gap.
TEST(SimM21x48Model, AccessRecordKeepsOnlyTheNewestAccessesMendsGrowingWithoutEnd)
{
    M21x48Model chip;
    // Three times the history limit in rounds, two accesses each, is well past what the record may
    // hold.
    const size_t rounds = 3 * historyLimit;
    for (size_t round = 0; round < rounds; ++round) {
        wireAccess(chip, true, 0x20, static_cast<uint8_t>(round));
        ASSERT_EQ(wireAccess(chip, false, 0x20), static_cast<uint8_t>(round));
    }
    const std::vector<M21x48Model::Access> accesses = chip.accesses();
    EXPECT_GE(accesses.size(), historyLimit);
    EXPECT_LE(accesses.size(), 2 * historyLimit);
    // Counted back from the newest: a read, then the write of the same value, one round each.
    for (size_t back = 0; back < accesses.size(); ++back) {
        // Two accesses per round: back 0 is the newest round's read, back 1 its write, back 2 the
        // round before's read.
        const size_t round = rounds - 1 - back / 2;
        // The first field is the write flag, true for odd back; the register is always 0x20 and
        // the value is the round's number cut to a byte.
        const M21x48Model::Access expected{back % 2 == 1, 0, 0x20, static_cast<uint8_t>(round)};
        ASSERT_EQ(accesses[accesses.size() - 1 - back], expected) << back << " before the newest";
    }
    const std::vector<M21x48Model::Access> writes = chip.writes();
    EXPECT_EQ(writes.size(), (accesses.size() + 1) / 2);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back(), (M21x48Model::Access{true, 0, 0x20, static_cast<uint8_t>(rounds - 1)}));
    chip.clearAccesses();
    EXPECT_TRUE(chip.accesses().empty());
    // No protocol errors shows that every access wireAccess framed was well formed.
    EXPECT_EQ(chip.protocolErrors(), 0u);
}

struct PlacementCase {
    unsigned row;
    // Row 1 has no M21x48 chips, so chips stays 0 there.
    size_t chips; // 0: the frame's crosspoint chips are not M21x48 ones
    Kind kind;
};

class SimM21x48Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(SimM21x48Placement, EachChipSitsAtItsChannelOnBothControllersAndHearsTheUpdateLine)
{
    const FrameDescriptor* frame = frameDescriptorOfRow(GetParam().row);
    ASSERT_NE(frame, nullptr);
    Chassis chassis;
    SimM21x48Chips chips(*frame);
    chips.attach(*chassis.routing, *chassis.gpio);

    ASSERT_EQ(chips.size(), GetParam().chips);
    std::vector<uint8_t> channels;
    if (GetParam().chips != 0) {
        // When chips is 0 no channels are asked for, so the size check below compares 0 with 0.
        ASSERT_TRUE(frame->getCrosspointSpiMuxAddresses(channels));
    }
    ASSERT_EQ(channels.size(), chips.size());
    for (size_t index = 0; index < chips.size(); ++index) {
        const uint8_t channel = channels[index];
        EXPECT_EQ(chips.channel(index), channel);
        // The primary model sits at the channel on controller 0 and its companion at the same
        // channel on controller 1.
        EXPECT_EQ(chassis.routing->modelAt(0, channel), chips.chipPointer(index)) << "chip " << index;
        EXPECT_EQ(chassis.routing->modelAt(1, channel), chips.chip(index).companion()) << "chip " << index;
        EXPECT_EQ(chips.chip(index).kind(), GetParam().kind);
        // Page 0 register 1 holds the code of the chip's kind from the start.
        EXPECT_EQ(chips.chip(index).peek(0, 1), M21x48Model::codeOf(GetParam().kind));
        // Stages input index+1 for output 7 on page 3. routedInput shows nothing until the update
        // line applies it, so each chip's value can be told apart.
        chips.chip(index).poke(3, 7, static_cast<uint8_t>(index + 1));
    }
    // The other channels stay empty.
    for (unsigned channel = 0; channel < 256; ++channel) {
        if (std::find(channels.begin(), channels.end(), channel) == channels.end()) {
            EXPECT_EQ(chassis.routing->modelAt(0, channel), nullptr) << channel;
            EXPECT_EQ(chassis.routing->modelAt(1, channel), nullptr) << channel;
        }
    }

    chassis.pulse(UpdateLine - 1);
    for (size_t index = 0; index < chips.size(); ++index) {
        EXPECT_EQ(chips.chip(index).routedInput(7), M21x48Model::NoInput) << "another line applied";
    }
    chassis.pulse(UpdateLine);
    for (size_t index = 0; index < chips.size(); ++index) {
        EXPECT_EQ(chips.chip(index).routedInput(7), index + 1) << "chip " << index;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SimM21x48Placement,
                         ::testing::Values(PlacementCase{1, 0, Kind::M21148},
                                           PlacementCase{4, 2, Kind::M21148},
                                           PlacementCase{8, 2, Kind::M21048},
                                           PlacementCase{17, 4, Kind::M21148}),
                         [](const ::testing::TestParamInfo<PlacementCase>& testInfo) {
                             // Names each instance after its row, e.g. Row17.
                             return "Row" + std::to_string(testInfo.param.row);
                         });

// The 48x48 frame's four chips behind a control table of their own.
class SimM21x48Commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Row 17 holds four M21148 chips, so valid chip indices are 0 to 3.
        const FrameDescriptor* frame = frameDescriptorOfRow(17);
        ASSERT_NE(frame, nullptr);
        chips = std::make_unique<SimM21x48Chips>(*frame);
        chips->attach(*chassis.routing, *chassis.gpio);
        // Adds the "chip" commands to the control table; control.execute answers "OK ..." or "ERR
        // ...".
        chips->registerCommands(control);
    }

    Chassis chassis;
    std::unique_ptr<SimM21x48Chips> chips;
    SimControl control;
};

TEST_F(SimM21x48Commands, MalformedRequestsAreRefusedAndChangeNothing)
{
    // Each line is wrong in one way: chip 4 is out of range, a non-numeric index, a missing verb,
    // an extra or unknown argument, register 0x100 past a page, a count running past register 255,
    // a zero count, missing or malformed hex data, input 48 or signal value 2, an unknown code, a
    // temperature over 16 bits, a drop flag other than on/off, and a negative corrupt count.
    const std::vector<std::string> lines = {
        "chip 4 routing",      "chip x routing",         "chip 0",
        "chip 0 routing 1",    "chip 0 unknown",         "chip 0 peek 0",
        "chip 0 peek 0 0x100", "chip 0 peek 0 250 7",    "chip 0 peek 0 0 0",
        "chip 0 poke 0 5",     "chip 0 poke 0 255 0102", "chip 0 poke 0 5 0g",
        "chip 0 signal 48 1",  "chip 0 signal 3 2",      "chip 0 code M21248",
        "chip 0 temp 0x10000", "chip 0 drop 0 5 maybe",  "chip 0 corrupt -1",
    };
    for (const std::string& line : lines) {
        EXPECT_EQ(control.execute(line).rfind("ERR ", 0), 0u) << line;
    }
    // After all the refusals, register 5 and the chip code are unchanged on every chip, and so is
    // register 0xFF on chip 0.
    for (size_t index = 0; index < chips->size(); ++index) {
        EXPECT_EQ(chips->chip(index).peek(0, 5), 0) << index;
        EXPECT_EQ(chips->chip(index).peek(0, 1), M21x48Model::codeOf(Kind::M21148));
    }
    EXPECT_EQ(chips->chip(0).peek(0, 0xFF), 0);
}

TEST_F(SimM21x48Commands, RegistersAndChipCodeReachTheAddressedChipOnly)
{
    struct Case {
        std::string line;
        std::string answer;
    };
    // Page and register numbers take decimal or 0x hex and data bytes are hex: "poke 0x0E 46 70
    // 06" writes 0x70 and 0x06 to page 14 registers 46 and 47, and "peek 14 46 2" reads them back
    // as 7006.
    const std::vector<Case> cases = {
        {"chip", "OK 4"},
        {"chip 2 poke 0x0E 46 70 06", "OK"},
        {"chip 2 peek 14 46 2", "OK 7006"},
        {"chip 2 peek 0xe 0x2E", "OK 70"},
        {"chip 1 peek 14 46 2", "OK 0000"},
        {"chip 2 poke 0 255 aa", "OK"}, // the last register of a page
        {"chip 2 enables", "OK 46"},    // the M21148's transmitter field is 0x70
        {"chip 2 code", "OK M21148"},
        {"chip 2 code M21048", "OK"},
        {"chip 2 code", "OK M21048"},
        {"chip 2 peek 0 1", "OK 2c"},
        {"chip 2 enables", "OK 47"}, // the M21048's field is 0x06
        {"chip 2 code garbage", "OK"},
        {"chip 2 peek 0 1", "OK 5a"},
        {"chip 2 enables", "OK"},
        {"chip 0 code", "OK M21148"},
        {"chip 1 signal 9 1", "OK"},
        {"chip 1 temp 0x0612", "OK"},
        {"chip 3 drop 3 7 on", "OK"},
        {"chip 3 corrupt 2", "OK"},
    };
    for (const Case& c : cases) {
        // Whole answers are compared, so each case fixes the reply's format as well as its value.
        EXPECT_EQ(control.execute(c.line), c.answer) << c.line;
    }
}

TEST_F(SimM21x48Commands, RoutingListsTheConnectedOutputsOfTheAppliedConfiguration)
{
    EXPECT_EQ(control.execute("chip 1 routing"), "OK");
    // Stages input 5 for output 0, 0x3f for output 1, 0x2f (47) for output 2 and input 0 for
    // output 47; output 1 is then missing from the listing below.
    ASSERT_EQ(control.execute("chip 1 poke 3 0 05 3f 2f"), "OK");
    ASSERT_EQ(control.execute("chip 1 poke 3 47 00"), "OK");
    EXPECT_EQ(control.execute("chip 1 routing"), "OK") << "not applied yet";
    // Only this pulse makes the staged bytes the routing the listing shows; chip 0, never poked,
    // still lists nothing.
    chassis.pulse(UpdateLine);
    EXPECT_EQ(control.execute("chip 1 routing"), "OK 0:5 2:47 47:0");
    EXPECT_EQ(control.execute("chip 0 routing"), "OK");
}

TEST_F(SimM21x48Commands, SignalsTemperatureAndFaultsShowOnTheChipsWire)
{
    M21x48Model& chip = chips->chip(1);
    // Loss of signal for inputs 8-15 is page 0 register 0x51, one bit per pin, set without signal.
    EXPECT_EQ(wireAccess(chip, false, 0x51), 0xFF);
    ASSERT_EQ(control.execute("chip 1 signal 9 1"), "OK");
    // Input 9 is bit 1 of the 8-15 register: with signal that bit clears, so 0xFF becomes 0xFD.
    EXPECT_EQ(wireAccess(chip, false, 0x51), 0xFD);
    EXPECT_EQ(wireAccess(chips->chip(0), false, 0x51), 0xFF) << "another chip";
    ASSERT_EQ(control.execute("chip 1 signal 9 0"), "OK");
    EXPECT_EQ(wireAccess(chip, false, 0x51), 0xFF);

    // The monitor samples the code on a rising edge of register 0x10 bit 0.
    ASSERT_EQ(control.execute("chip 1 temp 0x0612"), "OK");
    wireAccess(chip, true, 0x10, 0x01);
    // The two bytes at page 0x21 register 1 hold the sampled code 0x0612.
    EXPECT_EQ(control.execute("chip 1 peek 0x21 1 2"), "OK 0612");

    ASSERT_EQ(control.execute("chip 1 drop 0 0x20 on"), "OK");
    wireAccess(chip, true, 0x20, 0x11);
    // While drop is on for page 0 register 0x20, the write of 0x11 is lost and the register stays
    // 0.
    EXPECT_EQ(control.execute("chip 1 peek 0 0x20"), "OK 00");
    ASSERT_EQ(control.execute("chip 1 drop 0 0x20 off"), "OK");
    wireAccess(chip, true, 0x20, 0x11);
    EXPECT_EQ(control.execute("chip 1 peek 0 0x20"), "OK 11");

    ASSERT_EQ(control.execute("chip 1 corrupt 1"), "OK");
    // A corrupted read returns the stored 0x11 with every bit inverted, 0xEE.
    EXPECT_EQ(wireAccess(chip, false, 0x20), 0xEE);
    EXPECT_EQ(wireAccess(chip, false, 0x20), 0x11) << "only the one read";

    // A chip code set from outside survives the chip's soft reset.
    ASSERT_EQ(control.execute("chip 1 code M21048"), "OK");
    // Writing 0xAA to register 0 is the soft reset the reset count records.
    wireAccess(chip, true, 0x00, 0xAA);
    EXPECT_EQ(chip.resetCount(), 1u);
    EXPECT_EQ(wireAccess(chip, false, 0x01), M21x48Model::codeOf(Kind::M21048));
    EXPECT_EQ(chip.protocolErrors(), 0u);
}

} // namespace

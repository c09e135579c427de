/*
 * Tests Adn4612Crosspoint against simulated chips from ChipBench, checking the register writes
 * each chip receives, the update line on the GPIO and the logged failures. The crosspoint takes
 * input and output numbers counted from 1 and writes every chip alike. Changes reach a chip's
 * registers at once but become active only on commit: through the update line when one is given,
 * otherwise by an update-register write on each chip. An input's state counts as present only
 * where every chip sees a signal.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "ChipBench.hpp"

namespace {

using Writes = std::vector<Adn4612Model::Write>;

class Adn4612CrosspointOnTheWire : public ChipBench {
protected:
    void SetUp() override
    {
        ChipBench::SetUp();
        // Built on the bench's update line, so commit pulses that line; the test without a line
        // builds its own crosspoint.
        crosspoint = std::make_unique<Adn4612Crosspoint>(driverPointers, updateLine.get(), &log);
    }

    // What every chip must show; the four are switched alike.
    void expectOnEveryChip(const std::function<void(Adn4612Model&, unsigned)>& check)
    {
        for (unsigned chip = 0; chip < chipCount; ++chip) {
            check(model(chip), chip);
        }
    }

    std::unique_ptr<Adn4612Crosspoint> crosspoint;
};

TEST_F(Adn4612CrosspointOnTheWire, ConnectWritesEveryChipAndTheUpdatePulseMakesItActive)
{
    for (unsigned chip = 0; chip < chipCount; ++chip) {
        // Transmitter 4's enable bit starts set, so the write that clears it can be seen.
        model(chip).poke(0x02, 0x10);
    }
    crosspoint->connect(3, 5);
    expectOnEveryChip([](Adn4612Model& chip, unsigned index) {
        // The receiver flag of input 3 is off, so transmitter 4 is written off.
        EXPECT_EQ(chip.writes(), (Writes{{0x02, 0x00}, {0xB2, 0x02}})) << "chip " << index;
        EXPECT_EQ(chip.latchCount(), 0u) << "nothing applies before the commit";
    });
    // Output 5 now maps to input 3, stored from 0 as 2, which matches the low nibble written to
    // 0xB2 (0xB0 + 4/2 for transmitter 4).
    EXPECT_EQ(crosspoint->getOutputMapEntry(5), 2u);

    crosspoint->commit();
    expectOnEveryChip([](Adn4612Model& chip, unsigned index) {
        EXPECT_EQ(chip.activeInput(4), 2u) << "chip " << index;
        EXPECT_EQ(chip.writes().size(), 2u) << "the pulse writes no register; chip " << index;
    });
    const auto history = devices->gpio->history();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].line, 5u);
    EXPECT_FALSE(history[0].level);
    EXPECT_TRUE(history[1].level) << "the line rests high after the pulse";
}

TEST_F(Adn4612CrosspointOnTheWire, WithoutAnUpdateLineCommitWritesEachChipsUpdateRegister)
{
    Adn4612Crosspoint noLine(driverPointers, nullptr, &log);
    noLine.connect(1, 1);
    // Clears the connect traffic so only the commits' writes are compared.
    clearRecords();
    noLine.commit();
    noLine.commit();
    expectOnEveryChip([](Adn4612Model& chip, unsigned index) {
        EXPECT_EQ(chip.writes(), (Writes{{0xDF, 0x01}, {0xDF, 0x01}}))
            << "every commit latches; chip " << index;
        EXPECT_EQ(chip.latchCount(), 2u);
    });
}

TEST_F(Adn4612CrosspointOnTheWire, NumbersOutsideTheChipChangeNothing)
{
    crosspoint->connect(3, 5);
    clearRecords();
    // Input 16, output 0, input 0 for connect, input 13, output 13, and inputs 0 and 13 for
    // enabling are all rejected; none sends anything or changes output 5's entry.
    crosspoint->connect(16, 5);
    crosspoint->connect(3, 0);
    crosspoint->connect(0, 5);
    crosspoint->disconnect(13, 5);
    crosspoint->disconnect(0, 13);
    crosspoint->setInputEnabled(0, true);
    crosspoint->setInputEnabled(13, true);
    EXPECT_TRUE(wire().empty());
    EXPECT_EQ(crosspoint->getOutputMapEntry(5), 2u);
}

TEST_F(Adn4612CrosspointOnTheWire, DisconnectDarkensTheTransmitterOnlyForItsOwnInput)
{
    crosspoint->setInputEnabled(3, true);
    crosspoint->connect(3, 5);
    expectOnEveryChip([](Adn4612Model& chip, unsigned) { EXPECT_TRUE(chip.transmitterEnabled(4)); });

    clearRecords();
    // Input 2 matches nothing because output 5 carries input 3; the input 0 used below acts on
    // whatever input the output carries.
    crosspoint->disconnect(2, 5);
    EXPECT_TRUE(wire().empty()) << "output 5 carries input 3, not 2";

    crosspoint->disconnect(0, 5);
    expectOnEveryChip([](Adn4612Model& chip, unsigned index) {
        EXPECT_EQ(chip.writes(), (Writes{{0x02, 0x00}})) << "the switch map stays; chip " << index;
        EXPECT_FALSE(chip.transmitterEnabled(4));
    });
    EXPECT_EQ(crosspoint->getOutputMapEntry(5), 0u) << "back to 0, as at construction";
}

// The map entry of a disconnected or never connected output is 0, the same as input 1: enabling
// input 1 switches those transmitters on as well.
TEST_F(Adn4612CrosspointOnTheWire, DisconnectedAndUnconnectedOutputsFollowInputOne)
{
    crosspoint->connect(3, 5);
    crosspoint->connect(3, 6);
    crosspoint->disconnect(0, 5);
    crosspoint->setInputEnabled(1, true);
    expectOnEveryChip([](Adn4612Model& chip, unsigned index) {
        EXPECT_TRUE(chip.transmitterEnabled(4)) << "disconnected output 5; chip " << index;
        EXPECT_FALSE(chip.transmitterEnabled(5)) << "output 6 carries input 3; chip " << index;
        EXPECT_TRUE(chip.receiverEnabled(0));
        for (unsigned t : {0u, 1u, 2u, 3u, 6u, 7u, 8u, 9u, 10u, 11u}) {
            // Outputs 1–4 and 7–12 were never connected, so they hold entry 0 as well.
            EXPECT_TRUE(chip.transmitterEnabled(t)) << "never connected: transmitter " << t;
        }
    });
    crosspoint->setInputEnabled(1, false);
    expectOnEveryChip([](Adn4612Model& chip, unsigned) { EXPECT_FALSE(chip.transmitterEnabled(4)); });
}

TEST_F(Adn4612CrosspointOnTheWire, InputStatesNeedEveryChipToSeeTheSignal)
{
    chips.setSignal(0, true);
    chips.setSignal(3, true);
    // Losing receiver 3 on one chip is enough to set input 4's state to 0.
    model(2).setSignal(3, false);
    crosspoint->pollInputs();
    const uint8_t* states = crosspoint->getInputStates();
    EXPECT_EQ(states[0], 1);
    EXPECT_EQ(states[3], 0) << "chip 2 reports receiver 3 without signal";
    EXPECT_EQ(states[1], 0);

    // Unreadable status counts as a signal everywhere.
    devices->spi[0]->failMessages(EIO, 8);
    crosspoint->pollInputs();
    for (unsigned input = 0; input < 12; ++input) {
        EXPECT_EQ(states[input], 1) << "input " << input + 1;
    }
}

TEST_F(Adn4612CrosspointOnTheWire, AFailingChipIsLoggedAndDoesNotStopTheOthers)
{
    model(1).poke(0x02, 0x10); // a dropped write of transmitter 4 shows
    // Five dropped writes use up the verified write's attempts, so chip 1 fails while chips 0, 2
    // and 3 get the new map.
    model(1).dropWrites(0x02, 5);
    crosspoint->connect(3, 5);
    EXPECT_EQ(log.countContaining("XP: Cannot connect Xp on chip num 1"), 1);
    // One line in total: only the failing chip is reported.
    EXPECT_EQ(log.countContaining("Cannot connect"), 1);
    for (unsigned chip : {0u, 2u, 3u}) {
        EXPECT_EQ(model(chip).peek(0xB2) & 0x0F, 2) << "chip " << chip;
    }
    EXPECT_EQ(crosspoint->getOutputMapEntry(5), 2u) << "the entry keeps the new input";
}

} // namespace

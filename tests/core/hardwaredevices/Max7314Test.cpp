/*
 * Tests the MAX7314 driver and its GpioBus adapter against a simulated chip, comparing the
 * register accesses the chip records with an exact expected sequence. Pins 0 to 7 use the low
 * register of each pair and pins 8 to 15 the high one. Inputs are at 0x00/0x01, output levels at
 * 0x02/0x03 and directions at 0x06/0x07, where a set bit means input. Changes are
 * read-modify-writes of whole bytes, output level before direction. Through the GpioBus a failed
 * transfer ends the operation with the bus code pushed with 1 and then 3.
 */
#include "hardware/Max7314.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChipHistory.hpp"
#include "Max7314Model.hpp"
#include "SimI2cBus.hpp"
#include "hardware/Max7314GpioBus.hpp"

namespace {

using Lines = std::vector<std::string>;

class Max7314Test : public SimI2cBusTest {
protected:
    void SetUp() override
    {
        SimI2cBusTest::SetUp();
        // The model answers at 7-bit 0x20, and the device takes the doubled 0x40.
        adapter->attach(0x20, chip);
    }

    std::shared_ptr<Max7314Model> chip = std::make_shared<Max7314Model>();
    I2cDevice device{&bus, 0x40, &Max7314::transferOptions};
    Max7314 driver{&device};
    Max7314GpioBus gpio{&driver};
};

TEST_F(Max7314Test, InitSetsConfigurationAndIntensitiesAndLeavesThePinsAlone)
{
    // These direction and output values are there to show that init does not overwrite them.
    chip->poke(0x06, 0x0F);
    chip->poke(0x03, 0x5A);
    ASSERT_FALSE(driver.init().failed());
    // Init writes 0x0C to 0x0F and 0x0F to 0x0E, then 0xFF to each of 0x10 to 0x17, in that order.
    EXPECT_EQ(historyText(*chip), (Lines{"w0f=0c", "w0e=0f", "w10=ff", "w11=ff", "w12=ff", "w13=ff", "w14=ff",
                                         "w15=ff", "w16=ff", "w17=ff"}));
    EXPECT_EQ(chip->peek(0x06), 0x0F) << "directions stay as the chip has them";
    EXPECT_EQ(chip->peek(0x03), 0x5A) << "output levels stay as the chip has them";
    // Ten writes make ten transfers, so no write covers more than one register.
    for (const std::vector<uint8_t>& bytes : writtenPerTransfer()) {
        EXPECT_EQ(bytes.size(), 2u) << "one register byte and one value per transfer";
    }
}

TEST_F(Max7314Test, InitStopsAtTheFirstFailedWriteWithOnePushed)
{
    // Refusing 0x12 fails the third 0xFF write. The refused write is absent from the history and
    // no later register is touched.
    chip->refuseRegister(0x12);
    EXPECT_EQ(driver.init(), ErrorCode(3).push(1)) << "a refused address is the bus's other-failure code";
    EXPECT_EQ(historyText(*chip), (Lines{"w0f=0c", "w0e=0f", "w10=ff", "w11=ff"}));
}

// A GpioBus operation from the power-up state (every pin an input, every output bit 1) and
// the register accesses it must make.
struct WireCase {
    const char* name;
    std::function<ErrorCode(GpioBus&)> operation;
    Lines wire;
};

TEST_F(Max7314Test, EachOperationReadsAndWritesOnlyItsRegisters)
{
    bool level = false;
    uint32_t word = 0;
    // Pin n is bit n%8 of its byte. Pin 9 is bit 1 of 0x03 and 0x07, so setOutput high leaves 0x03
    // at 0xFF and clears 0x07 to 0xFD. Multi-pin calls read both bytes before writing either.
    // setOutputs(0x0180, 0x0100) drives pin 7 low (0x02=0x7F) and pin 8 high (0x03=0xFF), then
    // makes both outputs (0x06=0x7F, 0x07=0xFE). Mask bits above 15 are dropped, and writeOutputs
    // still reads both bytes.
    const WireCase cases[] = {
        {"setOutput high on pin 9: level first, then direction",
         [](GpioBus& g) { return g.setOutput(9, true); },
         {"r03", "w03=ff", "r07", "w07=fd"}},
        {"setOutput low on pin 2",
         [](GpioBus& g) { return g.setOutput(2, false); },
         {"r02", "w02=fb", "r06", "w06=fb"}},
        {"setInput on pin 12", [](GpioBus& g) { return g.setInput(12); }, {"r07", "w07=ff"}},
        {"setOutputs over both bytes",
         [](GpioBus& g) { return g.setOutputs(0x0180, 0x0100); },
         {"r02", "r03", "w02=7f", "w03=ff", "r06", "r07", "w06=7f", "w07=fe"}},
        {"setInputs cut to 16 bits",
         [](GpioBus& g) { return g.setInputs(0xFFFF0001); },
         {"r06", "r07", "w06=ff", "w07=ff"}},
        {"writeOutput low on pin 15", [](GpioBus& g) { return g.writeOutput(15, false); }, {"r03", "w03=7f"}},
        {"writeOutputs drives all sixteen",
         [](GpioBus& g) { return g.writeOutputs(0x1234); },
         {"r02", "r03", "w02=34", "w03=12"}},
        {"writeOutputsMasked keeps the others",
         [](GpioBus& g) { return g.writeOutputsMasked(0x00F0, 0x0000); },
         {"r02", "r03", "w02=0f", "w03=ff"}},
        {"readInput of pin 8", [&level](GpioBus& g) { return g.readInput(8, level); }, {"r01"}},
        {"readInputs", [&word](GpioBus& g) { return g.readInputs(word); }, {"r00", "r01"}},
        {"readOutput of pin 3", [&level](GpioBus& g) { return g.readOutput(3, level); }, {"r02"}},
        {"readOutputs", [&word](GpioBus& g) { return g.readOutputs(word); }, {"r02", "r03"}},
        {"getDirection of pin 10", [&word](GpioBus& g) { return g.getDirection(10, word); }, {"r07"}},
    };
    for (const WireCase& c : cases) {
        // The output and direction registers go back to the power-up 0xFF, the state every
        // expected sequence starts from.
        chip->poke(0x02, 0xFF);
        chip->poke(0x03, 0xFF);
        chip->poke(0x06, 0xFF);
        chip->poke(0x07, 0xFF);
        chip->clearHistory();
        EXPECT_FALSE(c.operation(gpio).failed()) << c.name;
        EXPECT_EQ(historyText(*chip), c.wire) << c.name;
    }
}

TEST_F(Max7314Test, InputsReadTheOutsideWorldAndOutputsTheirOwnLevel)
{
    // Boards fitted in the slots of pins 4 and 6, not in 5 and 7.
    chip->setExternalLevels(0xFF0F | 0x0050);
    for (uint8_t pin = 4; pin < 8; ++pin) {
        ASSERT_FALSE(gpio.setInput(pin).failed());
    }
    ASSERT_FALSE(gpio.setOutput(11, true).failed());
    ASSERT_FALSE(gpio.setOutput(0, false).failed());

    uint32_t levels = 0;
    ASSERT_FALSE(gpio.readInputs(levels).failed());
    // Pins 4 and 6 are high from outside (0x0050), while pins 5 and 7 are low.
    EXPECT_EQ(levels & 0x00F0, 0x0050u);
    // Pin 0 is 1 from outside (0xFF0F) yet reads 0 because it drives low; pin 11 reads 1 because
    // it drives high.
    EXPECT_EQ(levels & 0x0801, 0x0800u) << "an output pin reads what it drives";
    // 7 is neither direction value, so a read that writes nothing is caught. 1 means output and 0
    // means input.
    uint32_t direction = 7;
    ASSERT_FALSE(gpio.getDirection(11, direction).failed());
    EXPECT_EQ(direction, 1u);
    ASSERT_FALSE(gpio.getDirection(5, direction).failed());
    EXPECT_EQ(direction, 0u);
    EXPECT_TRUE(chip->isOutput(11));
    EXPECT_TRUE(chip->pinLevel(11));
    EXPECT_FALSE(chip->pinLevel(0));
}

// How a bus failure reaches the GpioBus user: 3 over 1 over the bus's code.
struct FailureCase {
    const char* name;
    int error;
    ErrorCode busCode;
};

TEST_F(Max7314Test, BusFailuresComeBackStackedAndNothingFollowsThem)
{
    // EIO, ETIMEDOUT and ENXIO reach the driver as bus codes 1, 2 and 3.
    const FailureCase cases[] = {
        {"I/O error", EIO, ErrorCode(1)},
        {"time-out", ETIMEDOUT, ErrorCode(2)},
        {"not acknowledged", ENXIO, ErrorCode(3)},
    };
    for (const FailureCase& c : cases) {
        ErrorCode expected = c.busCode;
        expected.push(1).push(3);
        uint32_t levels = 0xABCD;
        adapter->failTransfers(c.error, 1);
        EXPECT_EQ(gpio.readInputs(levels), expected) << c.name;
        EXPECT_EQ(levels, 0xABCDu) << c.name << ": no value on failure";

        chip->clearHistory();
        adapter->failTransfers(c.error, 1);
        // The failed transfer is setOutput's first one, its level read, so the chip records no
        // access at all.
        EXPECT_EQ(gpio.setOutput(3, true), expected) << c.name;
        EXPECT_TRUE(historyText(*chip).empty()) << c.name << ": a failed level read skips the direction";
        EXPECT_FALSE(chip->isOutput(3)) << c.name;
    }
}

// Two threads flip their own pin of one output register; an update lost between another
// thread's read and write shows as a pin at the wrong level.
TEST_F(Max7314Test, ConcurrentChangesToPinsOfOneRegisterAreNotLost)
{
    std::atomic<int> lost{0};
    // Pins 8 and 9 share register 0x03, so each writeOutput is a read-modify-write that would
    // overwrite the other thread's change if the two interleaved.
    auto flip = [&](uint8_t pin) {
        for (int i = 0; i < 500; ++i) {
            for (bool level : {false, true}) {
                bool seen = !level;
                gpio.writeOutput(pin, level);
                gpio.readOutput(pin, seen);
                lost += seen != level ? 1 : 0;
            }
        }
    };
    std::thread first(flip, uint8_t{8});
    std::thread second(flip, uint8_t{9});
    first.join();
    second.join();
    EXPECT_EQ(lost.load(), 0);
    // Both threads end on true and nothing else writes 0x03, so all eight bits must be 1.
    EXPECT_EQ(chip->peek(0x03), 0xFF);
}

} // namespace

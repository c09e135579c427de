/*
 * Tests the PCA9673 driver and its GpioBus adapter against a simulated chip that takes a bare
 * 16-bit word and has no registers. The driver keeps the wanted latch and directions itself, and
 * output and direction queries answer from that state with no transfer. Every change sends a whole
 * word built from that state, and a failed write leaves the state in place for the next write.
 * Input reads go to the chip, with pins the driver has made outputs reported as 0.
 */
#include "hardware/Pca9673.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>
#include <vector>

#include "Pca9673Model.hpp"
#include "SimI2cBus.hpp"
#include "hardware/Pca9673GpioBus.hpp"

namespace {

using Words = std::vector<uint16_t>;
using Bytes = std::vector<uint8_t>;

class Pca9673Test : public SimI2cBusTest {
protected:
    void SetUp() override
    {
        SimI2cBusTest::SetUp();
        adapter->attach(0x24, chip);
    }

    std::shared_ptr<Pca9673Model> chip = std::make_shared<Pca9673Model>();
    // The boot gives 7-bit addresses for this chip and doubles them.
    I2cDevice device{&bus, 0x24 << 1, &Pca9673::transferOptions};
    Pca9673 driver{&device};
    Pca9673GpioBus gpio{&driver};
};

TEST_F(Pca9673Test, InitWritesTwoBytesOfOnesAndNothingElse)
{
    ASSERT_FALSE(driver.init().failed());
    EXPECT_EQ(writtenPerTransfer(), (std::vector<Bytes>{{0xFF, 0xFF}}))
        << "no register address before the data";
    EXPECT_EQ(chip->writtenWords(), (Words{0xFFFF}));
    EXPECT_EQ(chip->readCount(), 0u);
}

TEST_F(Pca9673Test, SetOutputWritesTheLatchThenTheDirection)
{
    ASSERT_FALSE(driver.init().failed());
    chip->clearHistory();
    ASSERT_FALSE(gpio.setOutput(3, false).failed());
    EXPECT_EQ(chip->writtenWords(), (Words{0xFFFF, 0xFFF7}))
        << "latch first (pin 3 still released), then driven";
    EXPECT_FALSE(chip->pinLevel(3));

    ASSERT_FALSE(gpio.setOutput(10, true).failed());
    uint32_t levels = 0;
    ASSERT_FALSE(gpio.readInputs(levels).failed());
    // 0xFBF7 clears bit 3 and bit 10. Both pins are outputs, so both read 0 even though pin 10 was
    // set high.
    EXPECT_EQ(levels, 0xFBF7u) << "driven pins read 0 as inputs, whatever the chip returns for them";
    uint32_t direction = 0;
    ASSERT_FALSE(gpio.getDirection(10, direction).failed());
    EXPECT_EQ(direction, 1u);
}

TEST_F(Pca9673Test, OutputsAndDirectionsAnswerFromTheDriverWithoutTraffic)
{
    ASSERT_FALSE(driver.init().failed());
    adapter->clearRecords();
    uint32_t levels = 0;
    // 9 is neither direction value, so an output left untouched shows up.
    uint32_t direction = 9;
    bool level = false;
    ASSERT_FALSE(gpio.readOutputs(levels).failed());
    ASSERT_FALSE(gpio.readOutput(15, level).failed());
    ASSERT_FALSE(gpio.getDirection(15, direction).failed());
    // After init the latch is all ones and every pin is an input, all reported without asking the
    // chip.
    EXPECT_EQ(levels, 0xFFFFu);
    EXPECT_TRUE(level);
    EXPECT_EQ(direction, 0u);
    EXPECT_TRUE(adapter->transfers().empty());
}

TEST_F(Pca9673Test, InputsReadTheOutsideWorld)
{
    ASSERT_FALSE(driver.init().failed());
    chip->setExternalLevel(2, false);
    chip->setExternalLevel(13, false);
    uint32_t levels = 0;
    bool level = true;
    ASSERT_FALSE(gpio.readInputs(levels).failed());
    ASSERT_FALSE(gpio.readInput(13, level).failed());
    // 0xFFFF less bit 13 (0x2000) and bit 2 (0x0004) gives 0xDFFB.
    EXPECT_EQ(levels, 0xDFFBu);
    EXPECT_FALSE(level);
}

// A failed write leaves the wanted state in the driver; the next write that succeeds brings
// the chip to all of it.
TEST_F(Pca9673Test, AFailedWriteKeepsTheWantedStateForTheNextWrite)
{
    ASSERT_FALSE(driver.init().failed());
    // Pins 5 and 6 become outputs at 1.
    ASSERT_FALSE(gpio.setOutputs(0x0060, 0x0060).failed());
    chip->clearHistory();

    adapter->failTransfers(EIO, 1);
    // EIO gives bus code 1, pushed with 1 and then with 3.
    EXPECT_EQ(gpio.writeOutput(5, false), ErrorCode(1).push(1).push(3));
    uint32_t levels = 0;
    ASSERT_FALSE(gpio.readOutputs(levels).failed());
    EXPECT_EQ(levels & 0x0060, 0x0040u) << "the driver holds the level it was asked for";
    EXPECT_TRUE(chip->pinLevel(5)) << "the chip never saw it";

    ASSERT_FALSE(gpio.writeOutput(6, false).failed());
    // The one successful write carries both pending changes: 0xFFFF with 0x0060 cleared gives
    // 0xFF9F.
    EXPECT_EQ(chip->writtenWords(), (Words{0xFF9F}));
    EXPECT_FALSE(chip->pinLevel(5));
}

TEST_F(Pca9673Test, AChipThatDoesNotAnswerFailsInit)
{
    // Nothing is attached at 7-bit 0x26, so the write is not acknowledged and returns bus code 3
    // pushed with 1.
    I2cDevice absent(&bus, 0x26 << 1, &Pca9673::transferOptions);
    Pca9673 missing(&absent);
    EXPECT_EQ(missing.init(), ErrorCode(3).push(1));
    // A chip that is attached but stops answering fails init the same way.
    chip->setResponding(false);
    EXPECT_EQ(driver.init(), ErrorCode(3).push(1));
}

// Two threads drive their own pin; each write must carry the other's latest level, or a
// stale word written last leaves a pin at the wrong level.
TEST_F(Pca9673Test, ConcurrentChangesToDifferentPinsAreNotLost)
{
    ASSERT_FALSE(driver.init().failed());
    // Pins 0 and 1 start as outputs at 1.
    ASSERT_FALSE(gpio.setOutputs(0x0003, 0x0003).failed());
    std::atomic<int> lost{0};
    auto flip = [&](uint8_t pin) {
        for (int i = 0; i < 500; ++i) {
            for (bool level : {false, true}) {
                gpio.writeOutput(pin, level);
                // This reads the model's pin, so the check sees what the chip last received, not
                // what the driver holds.
                lost += chip->pinLevel(pin) != level ? 1 : 0;
            }
        }
    };
    std::thread first(flip, uint8_t{0});
    std::thread second(flip, uint8_t{1});
    first.join();
    second.join();
    EXPECT_EQ(lost.load(), 0);
    // Both threads end on true, so the latch's two low bits must be 1 once both are done.
    EXPECT_EQ(chip->latch() & 0x0003, 0x0003);
}

} // namespace

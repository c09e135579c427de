#include <gtest/gtest.h>

#include "Bus/I2cDevice.hpp"
#include "InterleavingI2cBus.hpp"
#include "hardware/Max7314.hpp"
#include "hardware/Pca9673.hpp"

namespace {

// Another thread changes pin 9 while pin 8's read-modify-write of the same register is
// between its read and its write.
TEST(ReadModifyWriteRace, Max7314ChangesToOneRegisterFromTwoThreadsBothLand)
{
    InterleavingI2cBus bus;
    bus.registers[0x03] = 0xFF;
    bus.registers[0x07] = 0xFF;
    I2cDevice device(&bus, 0x40, &Max7314::transferOptions);
    Max7314 driver(&device);

    bus.cutInAt = 1; // the write of pin 8's level
    bus.cutIn = [&driver] { EXPECT_FALSE(driver.writeOutput(9, false).failed()); };
    ASSERT_FALSE(driver.writeOutput(8, false).failed());
    bus.finish();
    EXPECT_EQ(bus.registers[0x03], 0xFC);

    bus.cutInAt = 5; // the write of the directions of pins 8-15
    bus.cutIn = [&driver] { EXPECT_FALSE(driver.setPinDirection(12, true).failed()); };
    ASSERT_FALSE(driver.setDirections(0x0300, true).failed());
    bus.finish();
    EXPECT_EQ(bus.registers[0x07], 0xEC);
}

// Another thread changes pin 1 while pin 0's new port word is on its way to the chip.
TEST(ReadModifyWriteRace, Pca9673WordsFromTwoThreadsCarryBothChanges)
{
    InterleavingI2cBus bus;
    I2cDevice device(&bus, 0x48, &Pca9673::transferOptions);
    Pca9673 driver(&device);
    ASSERT_FALSE(driver.init().failed());
    ASSERT_FALSE(driver.writeOutputs(0x0003, 0x0003).failed());
    ASSERT_FALSE(driver.setDirections(0x0003, true).failed());

    bus.cutInAt = 3; // the write of pin 0's level
    bus.cutIn = [&driver] { EXPECT_FALSE(driver.writeOutput(1, false).failed()); };
    ASSERT_FALSE(driver.writeOutput(0, false).failed());
    bus.finish();
    EXPECT_EQ(bus.registers[0x00], 0xFC) << "the word written last carries both pins";
    EXPECT_EQ(bus.registers[0x01], 0xFF);
}

} // namespace

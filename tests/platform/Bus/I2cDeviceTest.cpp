/*
 * Drives I2cDevice and its retrying variant over a recording bus. The bus logs each transfer as
 * text, can fail chosen transfers, and notes whether the bus lock was held for each one. A last
 * test runs two threads against a routed fake adapter through the Linux bus. The recording bus
 * numbers transfers from zero across all calls made on it, so failAt picks the nth transfer
 * whether it is a read or a write. Read-modify-writes are expected as one read and one write of
 * the same register, both under the lock, with nothing written after a failed read.
 */
#include "Bus/I2cDevice.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <linux/i2c.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Bus/I2cDeviceWithRetries.hpp"
#include "Bus/LinuxI2cBus.hpp"
#include "DeviceRouter.hpp"
#include "FakeI2cAdapter.hpp"
#include "RecordingI2cBus.hpp"
#include "TempRoot.hpp"

namespace {

using Log = std::vector<std::string>;

const I2cTransferOptions options = {0, 1000, 400000, 1};
const ErrorCode timedOut(2);

TEST(I2cDevice, TheReadBitOfAnAddressIsDropped)
{
    // Both forms must reach the bus as 0xa0: the low bit is cleared and the rest is kept.
    for (uint32_t given : {0xA0u, 0xA1u}) {
        RecordingI2cBus bus;
        I2cDevice device(&bus, given, &options);
        uint8_t value = 0;
        ASSERT_FALSE(device.readRegister(0x10, value).failed());
        ASSERT_FALSE(device.writeRegister(0x11, 0x5A).failed());
        // Log lines read "read address register length" and "write address register byte", with
        // the byte as two hex digits.
        EXPECT_EQ(bus.log, (Log{"read 0xa0 0x10 1", "write 0xa0 0x11 5a"}))
            << "given 0x" << std::hex << given;
    }
}

// A read-modify-write and what it must leave in a register that held old.
struct ModifyCase {
    const char* name;
    uint8_t old;
    // A function pointer lets each case call a different member with its own arguments.
    // Capture-free lambdas convert to it.
    ErrorCode (*operation)(I2cDevice&);
    uint8_t written;
};

TEST(I2cDevice, ReadModifyWritesChangeOnlyTheirBits)
{
    // Expected values follow (old & ~mask) | (value & mask), so 0xF0 with mask 0x0C and value 0xFF
    // gives 0xF0 | 0x0C = 0xFC. Setting ORs the bits in (0x81 | 0x18 = 0x99), and clearing removes
    // them (0xFF & ~0x81 = 0x7E).
    const ModifyCase cases[] = {
        {"mask 0 rewrites the old value", 0xA5,
         [](I2cDevice& d) { return d.modifyRegister(0x20, 0x00, 0xFF); }, 0xA5},
        {"mask 0xFF writes the value", 0xA5, [](I2cDevice& d) { return d.modifyRegister(0x20, 0xFF, 0x3C); },
         0x3C},
        {"value bits outside the mask", 0xF0, [](I2cDevice& d) { return d.modifyRegister(0x20, 0x0C, 0xFF); },
         0xFC},
        {"mode field", 0x1F, [](I2cDevice& d) { return d.modifyRegister(0x20, 0xE0, 0xE0); }, 0xFF},
        {"set bits", 0x81, [](I2cDevice& d) { return d.setRegisterBits(0x20, 0x18); }, 0x99},
        {"clear bits", 0xFF, [](I2cDevice& d) { return d.clearRegisterBits(0x20, 0x81); }, 0x7E},
        {"clear bits already clear", 0x00, [](I2cDevice& d) { return d.clearRegisterBits(0x20, 0x81); },
         0x00},
    };
    for (const ModifyCase& c : cases) {
        RecordingI2cBus bus;
        // The map is indexed by address, then by register. The operation's read returns old.
        bus.registers[0x40][0x20] = c.old;
        I2cDevice device(&bus, 0x40, &options);
        ASSERT_FALSE(c.operation(device).failed()) << c.name;
        char write[32];
        std::snprintf(write, sizeof write, "write 0x40 0x20 %02x", c.written);
        EXPECT_EQ(bus.log, (Log{"read 0x40 0x20 1", write})) << c.name;
        // There is one entry per transfer.
        EXPECT_EQ(bus.lockHeld, (std::vector<bool>{true, true}))
            << c.name << ": the pair runs under the bus lock";
    }
}

TEST(I2cDevice, AFailedReadOfAReadModifyWriteWritesNothing)
{
    for (const ModifyCase& c :
         {ModifyCase{"modify", 0, [](I2cDevice& d) { return d.modifyRegister(1, 1, 1); }, 0},
          ModifyCase{"set", 0, [](I2cDevice& d) { return d.setRegisterBits(1, 1); }, 0},
          ModifyCase{"clear", 0, [](I2cDevice& d) { return d.clearRegisterBits(1, 1); }, 0}}) {
        RecordingI2cBus bus;
        // The first transfer, the read, fails. The operation must return its code and skip the
        // write.
        bus.failAt[0] = timedOut;
        I2cDevice device(&bus, 0x40, &options);
        EXPECT_EQ(c.operation(device), timedOut) << c.name;
        EXPECT_EQ(bus.log, (Log{"read 0x40 0x01 1"})) << c.name;
    }
}

TEST(I2cDevice, ListsStopAtTheFirstFailureKeepingWhatWentBefore)
{
    RecordingI2cBus bus;
    for (uint32_t reg = 0; reg < 5; ++reg) {
        bus.registers[0x40][reg] = static_cast<uint8_t>(0x10 + reg);
    }
    // Transfer 2 is the third read. The read list stops there after three transfers, so the write
    // list takes transfers 3 to 5, and index 5 is its third write.
    bus.failAt[2] = ErrorCode(1);
    bus.failAt[5] = ErrorCode(3); // the third write
    I2cDevice device(&bus, 0x40, &options);

    I2cRegisterEntry entries[5] = {{0, 0}, {1, 0}, {2, 0xEE}, {3, 0xEE}, {4, 0xEE}};
    EXPECT_EQ(device.readRegisterList(entries, 5), ErrorCode(1));
    EXPECT_EQ(entries[0].value, 0x10);
    EXPECT_EQ(entries[1].value, 0x11);
    EXPECT_EQ(entries[2].value, 0xEE) << "the failed entry is left alone";
    // The failed transfer is logged too, which makes three lines.
    EXPECT_EQ(bus.log.size(), 3u) << "no transfer after the failure";

    const I2cRegisterEntry writes[5] = {{0, 0xA0}, {1, 0xA1}, {2, 0xA2}, {3, 0xA3}, {4, 0xA4}};
    EXPECT_EQ(device.writeRegisterList(writes, 5), ErrorCode(3));
    EXPECT_EQ(bus.registers[0x40][0], 0xA0);
    EXPECT_EQ(bus.registers[0x40][1], 0xA1);
    // Register 2 keeps its old 0x12 because the write to it failed, and registers 3 and 4 are not
    // touched.
    EXPECT_EQ(bus.registers[0x40][2], 0x12);
    EXPECT_EQ(bus.log.size(), 6u);
    for (bool held : bus.lockHeld) {
        EXPECT_TRUE(held) << "every list entry runs under one hold of the bus lock";
    }

    // A count of zero returns success without any transfer.
    EXPECT_FALSE(device.readRegisterList(entries, 0).failed());
    EXPECT_FALSE(device.writeRegisterList(writes, 0).failed());
    EXPECT_EQ(bus.log.size(), 6u) << "an empty list makes no traffic";
}

// Attempts, failures the bus gives first, recovery flag; what the device must do.
struct RetryCase {
    const char* name;
    uint16_t attempts;
    size_t failures;
    uint8_t flags;
    size_t transfers;
    size_t recoveries;
    bool succeeds;
};

TEST(I2cDeviceWithRetries, TriesUntilSuccessOrTheAttemptsAreUsed)
{
    // With recovery asked, each failed attempt is followed by a recover line, the last attempt
    // included, so two attempts that both fail log two recoveries. Zero attempts return success
    // without touching the bus.
    const RetryCase cases[] = {
        {"first attempt succeeds", 3, 0, I2cDeviceWithRetries::RecoverAfterFailure, 1, 0, true},
        {"third attempt succeeds, recovering in between", 3, 2, I2cDeviceWithRetries::RecoverAfterFailure, 3,
         2, true},
        {"all attempts fail, no recovery asked", 3, 5, 0, 3, 0, false},
        {"all attempts fail, recovery after each", 2, 5, I2cDeviceWithRetries::RecoverAfterFailure, 2, 2,
         false},
        {"no attempts asked succeeds without a transfer", 0, 0, 0, 0, 0, true},
        {"no attempts asked succeeds without a transfer, even on a failing bus", 0, 1, 0, 0, 0, true},
    };
    for (const RetryCase& c : cases) {
        for (bool reading : {true, false}) {
            RecordingI2cBus bus;
            for (size_t i = 0; i < c.failures; ++i) {
                // Transfer i fails with code i + 1. When every attempt fails, the returned code
                // therefore equals the number of transfers, for example ErrorCode(3) after three.
                bus.failAt[i] = ErrorCode(i + 1);
            }
            // The device is given 0x1A2, and its transfers are recognised below by " 0xa2 0x05" in
            // the log.
            I2cDeviceWithRetries device(&bus, 0x1A2, &options, c.attempts, c.flags);
            uint8_t value = 0;
            const ErrorCode result =
                reading ? device.readRegister(0x05, value) : device.writeRegister(0x05, 0x77);
            EXPECT_EQ(result.failed(), !c.succeeds) << c.name;
            if (!c.succeeds) {
                EXPECT_EQ(result, ErrorCode(c.transfers)) << c.name << ": the last attempt's code";
            }
            size_t transfers = 0;
            size_t recoveries = 0;
            for (const std::string& line : bus.log) {
                recoveries += line == "recover" ? 1 : 0;
                // Recovery lines and transfer lines are counted separately, so a recovery never
                // counts as an attempt.
                transfers += line.find(" 0xa2 0x05") != std::string::npos ? 1 : 0;
            }
            EXPECT_EQ(transfers, c.transfers) << c.name << (reading ? " (read)" : " (write)");
            EXPECT_EQ(recoveries, c.recoveries) << c.name;
        }
    }
}

// Two threads flip their own bit of one register many times through a real bus; a
// read-modify-write that could be split would lose a bit.
TEST(I2cDevice, ConcurrentReadModifyWritesOfOneRegisterLoseNoBit)
{
    TempRoot root;
    auto adapter = std::make_shared<FakeI2cAdapter>(I2C_FUNC_I2C);
    auto chip = std::make_shared<I2cRegisterTarget>(1, 256);
    // The device below is given 0x40, which is 0x20 shifted left by one, and its transfers are
    // expected to reach the chip attached here at 0x20.
    adapter->attach(0x20, chip);
    DeviceRouter::instance().registerDevice("/dev/i2c-0", adapter);
    // Once installed, opening /dev/i2c-0 is routed to the fake adapter registered above.
    DeviceRouter::instance().install();
    LinuxI2cBus bus;
    ASSERT_EQ(bus.open("/dev/i2c-0"), 0);
    I2cDevice device(&bus, 0x40, &options);

    std::atomic<int> lost{0};
    // Each thread touches only its own bit, so after its own set or clear the bit must read back
    // as it left it. A write-back by the other thread from a stale read would flip the bit and be
    // counted.
    auto flip = [&](uint8_t bit) {
        for (int i = 0; i < 1000; ++i) {
            uint8_t value = 0;
            device.setRegisterBits(0x07, bit);
            device.readRegister(0x07, value);
            lost += (value & bit) == 0 ? 1 : 0;
            device.clearRegisterBits(0x07, bit);
            device.readRegister(0x07, value);
            lost += (value & bit) != 0 ? 1 : 0;
        }
    };
    std::thread first(flip, uint8_t{0x01});
    // 0x01 and 0x80 share no bit, so neither thread's expected value depends on the other.
    std::thread second(flip, uint8_t{0x80});
    first.join();
    second.join();
    EXPECT_EQ(lost.load(), 0);

    // Undoes the installation and the registration above, in reverse order.
    installSystemCalls(nullptr);
    DeviceRouter::instance().unregisterDevice("/dev/i2c-0");
}

} // namespace

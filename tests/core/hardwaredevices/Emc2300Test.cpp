/*
 * Tests the Emc2300 hardware-monitor driver against a simulated chip on a fake I2C adapter. Each
 * test checks both the returned ErrorCode and the exact register accesses the chip records. The
 * fixture attaches one model and drives it through an I2cDevice at 8-bit address 0x58. The
 * detection test instead builds a fresh adapter and bus for each case. Init and most reads push 3
 * on top of the bus code, while company-id and revision reads return the bus code unchanged.
 */
#include "hardware/Emc2300.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ChipHistory.hpp"
#include "Emc2300Model.hpp"
#include "SimI2cBus.hpp"

namespace {

using Lines = std::vector<std::string>;

class Emc2300Test : public SimI2cBusTest {
protected:
    void SetUp() override
    {
        SimI2cBusTest::SetUp();
        adapter->attach(Emc2300Model::Address7, chip);
    }

    std::shared_ptr<Emc2300Model> chip = std::make_shared<Emc2300Model>();
    // The device takes the doubled form of the 7-bit address: the detection cases show 0x2C being
    // found as 0x58.
    I2cDevice device{&bus, 0x58, &Emc2300::transferOptions};
    Emc2300 monitor{&device};
};

struct DetectionCase {
    const char* name;
    std::vector<uint16_t> fitted; // 7-bit addresses with a chip
    std::vector<uint32_t> found;
    uint32_t chosen;
};

TEST(Emc2300Detection, TheLastAnsweringAddressWinsAndNoneFallsBack)
{
    // The fitted addresses are 7-bit and the reported ones are doubled, so 0x2C gives 0x58. When
    // two chips answer, the later candidate in the list wins. With none, findAddress returns the
    // default 0x5C passed to it.
    const DetectionCase cases[] = {
        {"at 0x58", {0x2C}, {0x58}, 0x58},
        {"at 0x5C", {0x2E}, {0x5C}, 0x5C},
        {"at 0x58 and 0x5C", {0x2C, 0x2E}, {0x58, 0x5C}, 0x5C},
        {"at 0x58 and 0x5A", {0x2C, 0x2D}, {0x58, 0x5A}, 0x5A},
        {"nowhere", {}, {}, 0x5C},
    };
    const uint32_t candidates[] = {0x58, 0x5A, 0x5C};
    for (const DetectionCase& c : cases) {
        // Each case gets its own adapter under /dev/i2c-0, so chips fitted in one case cannot
        // answer in the next.
        TempRoot root;
        auto adapter = std::make_shared<FakeI2cAdapter>(I2C_FUNC_I2C);
        for (uint16_t address : c.fitted) {
            adapter->attach(address, std::make_shared<Emc2300Model>());
        }
        DeviceRouter::instance().registerDevice("/dev/i2c-0", adapter);
        DeviceRouter::instance().install();
        LinuxI2cBus bus;
        ASSERT_EQ(bus.open("/dev/i2c-0"), 0);

        std::vector<uint32_t> found;
        // The callback records every answering address, in candidate order.
        const uint32_t chosen = Emc2300::findAddress(
            &bus, candidates, 0x5C, [&found](uint32_t address) { found.push_back(address); });
        EXPECT_EQ(found, c.found) << c.name;
        EXPECT_EQ(chosen, c.chosen) << c.name;
        // Probing goes on after a chip answers, so the count is 3 whether zero, one or two chips
        // are fitted.
        EXPECT_EQ(adapter->transfers().size(), 3u) << c.name << ": one company-id read per candidate";

        // Undoes the install and the registration so the next case can register a fresh adapter
        // under the same path.
        installSystemCalls(nullptr);
        DeviceRouter::instance().unregisterDevice("/dev/i2c-0");
    }
}

struct ReadyCase {
    const char* name;
    int readyAfter; // -1: never
    size_t transfers;
    ErrorCode result;
};

TEST_F(Emc2300Test, InitPollsReadyWithoutPauseThenStarts)
{
    // Init makes one write to 0x7F, one read of 0x40 per poll, then the start write. Ready at once
    // gives 1+1+1 = 3 transfers, and ready after 4 reads gives 1+5+1 = 7. Never ready stops after
    // 100 polls with no start write, giving 1+100 = 101, so init polls at most 100 times.
    const ReadyCase cases[] = {
        {"ready at once", 0, 3, ErrorCode()},
        {"ready at the fifth poll", 4, 7, ErrorCode()},
        {"ready at the last poll", 99, 102, ErrorCode()},
        {"never ready", -1, 101, ErrorCode(Emc2300::NeverReady)},
    };
    for (const ReadyCase& c : cases) {
        if (c.readyAfter < 0) {
            chip->setNeverReady();
        } else {
            chip->setReadyAfterReads(static_cast<uint32_t>(c.readyAfter));
        }
        // Register 0x40 and both records are reset, so each case is counted from the same start.
        chip->poke(0x40, 0);
        chip->clearHistory();
        adapter->clearRecords();

        EXPECT_EQ(monitor.init(), c.result) << c.name;
        EXPECT_EQ(adapter->transfers().size(), c.transfers) << c.name;
        const Lines wire = historyText(*chip);
        ASSERT_FALSE(wire.empty());
        EXPECT_EQ(wire.front(), "w7f=90") << c.name;
        // A failed init ends on its last poll of 0x40; a successful one ends by writing 0x01
        // there.
        EXPECT_EQ(wire.back(), c.result.failed() ? "r40" : "w40=01") << c.name;
        EXPECT_EQ(chip->started(), !c.result.failed()) << c.name;
    }
}

TEST_F(Emc2300Test, InitTransferFailuresComeBackWithThreePushed)
{
    chip->refuseRegister(0x7F);
    EXPECT_EQ(monitor.init(), ErrorCode(3).push(3));
    chip->refuseRegister(0x7F, false);

    chip->setNeverReady();
    adapter->clearRecords();
    // With the chip never ready the loop could run 100 polls, so two transfers show that the
    // failed read of 0x40 ends init without a retry.
    chip->refuseRegister(0x40);
    EXPECT_EQ(monitor.init(), ErrorCode(3).push(3));
    EXPECT_EQ(adapter->transfers().size(), 2u) << "the first failed poll ends init";
}

struct TemperatureCase {
    uint8_t byte;
    int32_t degrees;
};

TEST_F(Emc2300Test, TemperaturesAreSignedDegreesOrNoReading)
{
    // The byte is a two's-complement value in degrees, so 0xE7 is 231-256 = -25. The exception is
    // 0x80, which would be -128 and instead yields noReading (INT_MIN).
    const TemperatureCase cases[] = {{0xE7, -25}, {0x80, INT_MIN}, {0x7F, 127},
                                     {0x00, 0},   {0x81, -127},    {0xFF, -1}};
    for (const TemperatureCase& c : cases) {
        for (uint8_t sensor = 0; sensor < 3; ++sensor) {
            chip->setTemperatureByte(sensor, c.byte);
            // 12345 is not an expected result, so a read that leaves degrees untouched fails the
            // check.
            int32_t degrees = 12345;
            ASSERT_FALSE(monitor.readTemperature(sensor, degrees).failed());
            EXPECT_EQ(degrees, c.degrees) << "sensor " << int(sensor) << ", byte " << int(c.byte);
            // After the reset to 0x11 (17 degrees), a read of the wrong sensor's register would
            // give 17 rather than the case's degrees.
            chip->setTemperatureByte(sensor, 0x11);
        }
    }
    EXPECT_EQ(Emc2300::noReading, INT_MIN);

    chip->clearHistory();
    int32_t degrees = 0;
    monitor.readTemperature(0, degrees);
    monitor.readTemperature(1, degrees);
    monitor.readTemperature(2, degrees);
    // Sensors 0, 1 and 2 map to registers 0x26, 0x25 and 0x27, with one single-byte read each.
    EXPECT_EQ(historyText(*chip), (Lines{"r26", "r25", "r27"})) << "internal, remote 1, remote 2";
}

TEST_F(Emc2300Test, EachRailReadsItsNominalValueAtOneHundredNinetyTwoCounts)
{
    // The list is indexed by input number. At 192 counts each input must read its own entry within
    // 1e-4 V.
    const float nominal[] = {2.25f, 3.3f, 12.0f, 2.5f, 5.0f};
    for (uint8_t input = 0; input < 5; ++input) {
        chip->setVoltageCounts(input, 192);
        float volts = 0;
        ASSERT_FALSE(monitor.readVoltage(input, volts).failed());
        EXPECT_NEAR(volts, nominal[input], 1e-4) << "input " << int(input);
    }
    chip->setVoltageCounts(2, 0xC0);
    float volts = 0;
    ASSERT_FALSE(monitor.readVoltage(2, volts).failed());
    // The check is exact equality: the 12 V input at 0xC0 (192) must give exactly 12.0f, not
    // merely a value within tolerance.
    EXPECT_EQ(volts, 12.0f);
}

TEST_F(Emc2300Test, ArgumentsOutOfRangeAnswerTwoAndSendNothing)
{
    adapter->clearRecords();
    float volts = -1;
    int32_t degrees = -1;
    // The limits are voltage inputs 0 to 4, and sensors and fans 0 to 2. The error is a plain 2
    // with nothing pushed.
    EXPECT_EQ(monitor.readVoltage(5, volts), ErrorCode(2));
    EXPECT_EQ(monitor.readTemperature(3, degrees), ErrorCode(2));
    EXPECT_EQ(monitor.setFanMode(3, Emc2300::ManualMode), ErrorCode(2));
    EXPECT_EQ(monitor.setPwm(3, 0x80), ErrorCode(2));
    // UINT32_MAX checks that the fan range test also rejects the top of the type.
    EXPECT_EQ(monitor.setPwm(UINT32_MAX, 0x80), ErrorCode(2));
    // The outputs keep -1 and no transfer happens, so the range check comes before any bus access.
    EXPECT_EQ(volts, -1);
    EXPECT_EQ(degrees, -1);
    EXPECT_TRUE(adapter->transfers().empty());
}

struct FanModeCase {
    const char* name;
    uint32_t fan;
    uint8_t mode;
    Lines wire;
};

TEST_F(Emc2300Test, SetFanModeChangesOnlyTheModeBitsAndTheControlBits)
{
    // The mode goes in the top three bits of 0x5C to 0x5E, and the low five bits of the preset
    // 0x15 are kept. Manual 7 gives 0xE0|0x15 = 0xF5, automatic 3 gives 0x60|0x15 = 0x75, and 0x0B
    // is cut to 3. Manual mode also writes 0x81 to 0x67, 0x68 and 0x69, whichever fan is named.
    // Register 0x62 stays 0x55 under manual but gains 0x88 under automatic, giving 0xDD.
    const FanModeCase cases[] = {
        {"manual on fan 0", 0, 7, {"r5c", "w5c=f5", "w67=81", "w68=81", "w69=81", "r62", "w62=55"}},
        {"manual on fan 2", 2, 7, {"r5e", "w5e=f5", "w67=81", "w68=81", "w69=81", "r62", "w62=55"}},
        {"automatic on fan 1", 1, 3, {"r5d", "w5d=75", "r62", "w62=dd"}},
        {"mode cut to three bits", 1, 0x0B, {"r5d", "w5d=75", "r62", "w62=dd"}},
    };
    for (const FanModeCase& c : cases) {
        for (uint8_t reg = 0x5C; reg <= 0x5E; ++reg) {
            chip->poke(reg, 0x15);
        }
        chip->poke(0x62, 0x55);
        chip->clearHistory();
        ASSERT_FALSE(monitor.setFanMode(c.fan, c.mode).failed()) << c.name;
        EXPECT_EQ(historyText(*chip), c.wire) << c.name;
    }
    // The last case left fan 1 automatic, and setting its PWM must not change that mode.
    ASSERT_FALSE(monitor.setPwm(1, 0x80).failed());
    EXPECT_EQ(chip->pwm(1), 0x80);
    EXPECT_EQ(chip->fanMode(1), 3);
}

TEST_F(Emc2300Test, AFailureInsideSetFanModeKeepsWhatWasWrittenBefore)
{
    // 0x62 starts at 0xFF to show it is never written. Refusing 0x68 fails the second of the three
    // 0x81 writes.
    chip->poke(0x62, 0xFF);
    chip->refuseRegister(0x68);
    EXPECT_EQ(monitor.setFanMode(0, Emc2300::ManualMode), ErrorCode(3).push(3));
    // Writes that landed before the failure stay: mode 7 for fan 0 and 0x81 in 0x67. Nothing is
    // rolled back.
    EXPECT_EQ(chip->fanMode(0), 7);
    EXPECT_EQ(chip->peek(0x67), 0x81);
    EXPECT_EQ(chip->peek(0x62), 0xFF) << "the control bits are not reached";
}

TEST_F(Emc2300Test, IdentityReadsPassTheBusCodeUnchanged)
{
    uint8_t id = 0;
    ASSERT_FALSE(monitor.readCompanyId(id).failed());
    EXPECT_EQ(id, Emc2300Model::DefaultCompanyId);
    // ETIMEDOUT maps to bus code 2. The count of 2 fails both the company-id read and the revision
    // read.
    adapter->failTransfers(ETIMEDOUT, 2);
    EXPECT_EQ(monitor.readCompanyId(id), ErrorCode(2));
    EXPECT_EQ(monitor.readRevision(id), ErrorCode(2));
    adapter->failTransfers(EIO, 1);
    int32_t degrees = 0;
    // EIO reaches the driver as bus code 1.
    EXPECT_EQ(monitor.readTemperature(0, degrees), ErrorCode(1).push(3)) << "other reads push 3";
}

} // namespace

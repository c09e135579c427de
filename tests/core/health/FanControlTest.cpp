/*
 * Tests EzrHsmbFanControl against a simulated EMC2300 fan controller on the I2C bus, checking both
 * the duty it computes and the PWM bytes that reach the chip model. Each update maps the maximum
 * temperature onto a linear curve, 0 at 30 C up to 255 at 50 C by default; in test mode the curve
 * follows the IO average instead. The duty then moves toward the curve by at most one step per
 * call, except from duty 0 or on an unknown reading. The curve bounds, test mode and step are
 * static, so the fixture resets them around each test. With automatic control off, client SETs of
 * the FanNPwm properties drive the chip directly, and they are saved through the SettingsStore
 * while curve moves are not.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

#include "../hardwaredevices/SimI2cBus.hpp"
#include "Emc2300Model.hpp"
#include "HealthTestSupport.hpp"
#include "RecordingLog.hpp"
#include "SettingsStore.hpp"
#include "hardware/Emc2300.hpp"
#include "hardware/health/EzrHsmbFanControl.hpp"

namespace {

class FanControlTest : public SimI2cBusTest {
protected:
    void SetUp() override
    {
        SimI2cBusTest::SetUp();
        // The chip model answers at its own 7-bit address on the simulated adapter. The static
        // curve is reset before the control is built, so no earlier test's test mode carries over.
        adapter->attach(Emc2300Model::Address7, chip);
        EzrHsmbFanControl::resetCurve();
        fans = std::make_shared<EzrHsmbFanControl>(&monitor);
        // The control sits under an HSMB parent; TearDown removes it and resets the static curve
        // again.
        root_->addChild(fans);
    }
    void TearDown() override
    {
        root_->removeChild(fans);
        EzrHsmbFanControl::resetCurve();
        SimI2cBusTest::TearDown();
    }

    int32_t property(const char* name)
    {
        char text[32];
        // stoi stops at the first non-digit, so only the integer part of the property's text is
        // returned.
        fans->findProperty(name)->toString(text, sizeof text);
        return std::stoi(text);
    }
    Qx3ErrorCode set(const char* name, const char* value)
    {
        char text[64];
        // setProperty takes a writable buffer, so the value is copied into a 64-byte one and its
        // length is passed separately.
        std::snprintf(text, sizeof text, "%s", value);
        return fans->setProperty(name, text, static_cast<uint32_t>(std::strlen(text)), sizeof text);
    }
    Qx3ErrorCode call(const char* method, const char* arguments)
    {
        char result[64];
        return fans->callMethod(method, arguments, result, sizeof result);
    }
    // Runs update until the duty stops moving (or the limit), as the run loop would.
    void settle(float maximum, int calls = 2000)
    {
        // At a 0.25 step, crossing the whole 0 to 255 range takes 1020 calls, so 2000 calls reach
        // the curve from any starting duty.
        for (int i = 0; i < calls; ++i) {
            fans->update(maximum, maximum, unknown);
        }
    }

    std::shared_ptr<Emc2300Model> chip = std::make_shared<Emc2300Model>();
    I2cDevice device{&bus, 0x58, &Emc2300::transferOptions};
    Emc2300 monitor{&device};
    SettingsStore store{root};
    std::shared_ptr<Qx3Node> root_ = std::make_shared<Qx3Node>("HSMB");
    std::shared_ptr<EzrHsmbFanControl> fans;
};

TEST_F(FanControlTest, ConstructionPutsTheFansUnderSoftwareAtFullSpeed)
{
    for (uint8_t fan = 0; fan < 3; ++fan) {
        EXPECT_EQ(chip->fanMode(fan), Emc2300::ManualMode);
        // The constructor switches each fan to manual mode and writes 255 before any temperature
        // is known; the maximum temperature starts at 25.
        EXPECT_EQ(chip->pwm(fan), 255);
    }
    EXPECT_EQ(property("MaximalCurrentTemperature"), 25);
}

TEST_F(FanControlTest, TheCurveFromAStandingStart)
{
    struct Case {
        float maximum;
        bool standby;
        float duty;
    } cases[] = {
        {30.0f, false, 0.0f},   {40.0f, false, 127.5f}, {50.0f, false, 255.0f},
        {60.0f, false, 255.0f}, {45.0f, true, 127.5f},  {40.0f, true, 0.0f},
    };
    for (const Case& c : cases) {
        // A fresh control per case starts from duty 0, where the curve value is taken in one move.
        // At 40 C that is (40 − 30) / 20 × 255 = 127.5. In standby, 40 C gives 0 and 45 C gives
        // half.
        EzrHsmbFanControl control(&monitor);
        if (c.standby) {
            control.enterStandby();
        }
        control.update(c.maximum, c.maximum, unknown);
        EXPECT_EQ(control.previousDuty(), c.duty) << c.maximum << (c.standby ? " standby" : "");
    }
}

TEST_F(FanControlTest, TheStepLimitsEachMove)
{
    fans->loadSettings();
    // The first update starts from duty 0 and jumps straight to the curve's 127.5, which is
    // written as PWM 127.
    fans->update(40.0f, 38.0f, unknown);
    EXPECT_EQ(fans->previousDuty(), 127.5f);
    EXPECT_EQ(chip->pwm(0), 127);
    EXPECT_EQ(property("Fan1Pwm"), 127);
    EXPECT_EQ(property("MaximalCurrentTemperature"), 40);
    EXPECT_EQ(property("CrosspointTemperature"), 38);
    EXPECT_EQ(property("IOAverageTemperature"), 25) << "no ports: nothing to show";
    // 41 C aims at 140.25, but one call moves the duty only 0.25, to 127.75. Four more calls at 45
    // C add 1.0, reaching 128.75.
    fans->update(41.0f, 38.0f, unknown);
    EXPECT_EQ(fans->previousDuty(), 127.75f);
    EXPECT_EQ(chip->pwm(2), 127);
    for (int i = 0; i < 4; ++i) {
        fans->update(45.0f, 38.0f, unknown);
    }
    EXPECT_EQ(fans->previousDuty(), 128.75f);
    EXPECT_EQ(chip->pwm(1), 128);

    // Below 30 C the curve is 0, so settling walks the duty down 0.25 per call until it reaches 0.
    // From there, 31 C takes the curve's 12.75 (1/20 of 255) in one move.
    settle(29.0f);
    EXPECT_EQ(fans->previousDuty(), 0.0f);
    fans->update(31.0f, 31.0f, unknown);
    EXPECT_EQ(fans->previousDuty(), 12.75f) << "from 0 the curve is taken at once";
}

TEST_F(FanControlTest, AnUnknownTemperatureRunsTheFansFullAtOnce)
{
    fans->loadSettings();
    settle(40.0f);
    ASSERT_EQ(chip->pwm(0), 127);
    // An unknown maximum skips the step limit and writes 255 at once. The displayed maximum keeps
    // its last number.
    fans->update(unknown, unknown, unknown);
    EXPECT_EQ(chip->pwm(0), 255);
    EXPECT_EQ(property("MaximalCurrentTemperature"), 40) << "no number: the last one stays";
    fans->update(40.0f, 40.0f, unknown);
    EXPECT_EQ(fans->previousDuty(), 254.75f) << "down by the step";
    EXPECT_EQ(chip->pwm(0), 254);
}

TEST_F(FanControlTest, TestModeMovesTheCurveToTheIoAverage)
{
    // Test mode uses a step of 1.0 and follows the IO average between 35 and 45. An average of 40
    // gives (40 − 35) / 10 × 255 = 127.5, even with the maximum at 80.
    EXPECT_EQ(call("testMode", "35,45"), Qx3Error::success);
    EXPECT_TRUE(EzrHsmbFanControl::inTestMode());
    EXPECT_EQ(EzrHsmbFanControl::step(), 1.0f);
    fans->update(80.0f, 50.0f, 40.0f);
    EXPECT_EQ(fans->previousDuty(), 127.5f);
    fans->update(80.0f, 96.0f, 40.0f);
    EXPECT_EQ(fans->previousDuty(), 128.5f) << "a hot crosspoint aims at full speed, one step per call";
    // Without an IO average, the duty goes to 255 at once rather than by steps.
    fans->update(80.0f, 50.0f, unknown);
    EXPECT_EQ(fans->previousDuty(), 255.0f) << "no average: full speed";

    struct Case {
        const char* arguments;
        Qx3ErrorCode result;
        bool testMode;
        int32_t lower;
        int32_t upper;
    } cases[] = {
        {"0,0", Qx3Error::success, false, 30, 50},
        {" -5,+60", Qx3Error::success, true, -5, 60},
        {"abc,40", Qx3Error::success, false, 30, 50},
        {"35x,45y", Qx3Error::success, true, 35, 45},
        {"99999999999,1", Qx3Error::success, true, INT32_MAX, 1},
        {"35", Qx3Error::illegalParameterCount, true, INT32_MAX, 1},
    };
    // Both bounds 0 leave test mode and restore 30 and 50, and so does an unparseable first
    // number. Blanks, signs and trailing text are accepted, and an out-of-range number clamps to
    // INT32_MAX. A single argument is refused and leaves the previous state as it was.
    for (const Case& c : cases) {
        EXPECT_EQ(call("testMode", c.arguments), c.result) << c.arguments;
        EXPECT_EQ(EzrHsmbFanControl::inTestMode(), c.testMode) << c.arguments;
        EXPECT_EQ(EzrHsmbFanControl::lowerBound(), c.lower) << c.arguments;
        EXPECT_EQ(EzrHsmbFanControl::upperBound(), c.upper) << c.arguments;
    }
}

TEST_F(FanControlTest, ACurveWithoutWidthSwitchesAtTheLowerEnd)
{
    // With both bounds at 40, the curve is a switch: an average of 40 gives 0 and anything above
    // it gives 255.
    EXPECT_EQ(call("testMode", "40,40"), Qx3Error::success);
    fans->update(0.0f, 0.0f, 40.0f);
    EXPECT_EQ(fans->previousDuty(), 0.0f);
    // A second control starts from duty 0 and so takes 255 in one move; on the first control, the
    // 1.0 step would allow only 1.
    EzrHsmbFanControl other(&monitor);
    other.update(0.0f, 0.0f, 40.5f);
    EXPECT_EQ(other.previousDuty(), 255.0f);
}

TEST_F(FanControlTest, ManualDutiesStayWhileAutomaticControlIsOff)
{
    fans->loadSettings();
    // With automatic control off, a SET writes the duty to the chip immediately. Later updates
    // leave it alone but still track the maximum temperature.
    ASSERT_EQ(set("AutoFanControlDisabled", "true"), Qx3Error::success);
    ASSERT_EQ(set("Fan1Pwm", "100"), Qx3Error::success);
    EXPECT_EQ(chip->pwm(0), 100);
    settle(45.0f, 50);
    EXPECT_EQ(chip->pwm(0), 100);
    EXPECT_EQ(property("Fan1Pwm"), 100);
    EXPECT_EQ(property("MaximalCurrentTemperature"), 45);
}

TEST_F(FanControlTest, BadSetsAreRefused)
{
    fans->loadSettings();
    struct Case {
        const char* name;
        const char* value;
        Qx3ErrorCode result;
    } cases[] = {
        {"Fan1Pwm", "256", Qx3Error::invalidValue},
        {"Fan1Pwm", "-1", Qx3Error::invalidValue},
        {"Fan2Pwm", "abc", Qx3Error::invalidValue},
        {"MaximalCurrentTemperature", "20", Qx3Error::accessDenied},
        {"CrosspointTemperature", "20", Qx3Error::accessDenied},
        {"IOAverageTemperature", "20", Qx3Error::accessDenied},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(set(c.name, c.value), c.result) << c.name << "=" << c.value;
    }
    // The refused SETs leave both the property and the chip at the constructor's 255.
    EXPECT_EQ(property("Fan1Pwm"), 255);
    EXPECT_EQ(chip->pwm(0), 255);
}

// A loaded duty reaches the chip only through its change: a stored 0 equals the property's start
// value, so the chip keeps the constructor's full speed; a stored 77 is written.
TEST_F(FanControlTest, AStoredZeroLoadsWithoutAChangeAndTheChipKeepsFullSpeed)
{
    fans->loadSettings();
    EXPECT_EQ(property("Fan1Pwm"), 255) << "nothing stored";
    ASSERT_EQ(set("AutoFanControlDisabled", "true"), Qx3Error::success);
    ASSERT_EQ(set("Fan1Pwm", "0"), Qx3Error::success);
    ASSERT_EQ(set("Fan3Pwm", "77"), Qx3Error::success);
    root_->removeChild(fans);
    // After the restart, the new control loads the three stored values: automatic control off,
    // Fan1Pwm 0 and Fan3Pwm 77.
    store.restart();

    fans = std::make_shared<EzrHsmbFanControl>(&monitor);
    root_->addChild(fans);
    ASSERT_EQ(chip->pwm(0), 255);
    // Clearing the history drops the constructor's writes, so only what loadSettings writes is
    // counted.
    chip->clearHistory();
    fans->loadSettings();
    EXPECT_EQ(property("Fan1Pwm"), 0);
    EXPECT_EQ(chip->pwm(0), 255) << "the stored 0 changed nothing, so nothing was written";
    EXPECT_EQ(chip->pwm(1), 255);
    EXPECT_EQ(chip->pwm(2), 77) << "a stored duty that differs reaches the chip through its change";
    int fan1Writes = 0;
    for (const RegisterChipModel::Access& access : chip->writes()) {
        // 0x30 is the register whose refusal fails Fan1Pwm in a later test. No write to it means
        // the stored 0 never reached the chip.
        fan1Writes += access.reg == 0x30 ? 1 : 0;
    }
    EXPECT_EQ(fan1Writes, 0);
    settle(45.0f, 10);
    EXPECT_EQ(chip->pwm(2), 77) << "automatic control stays off";
}

// The curve's own duty changes reach the chip and the subscribers but never the database; a
// client's SET of a duty is still saved.
TEST_F(FanControlTest, CurveStepsMakeNoDatabaseWrite)
{
    fans->loadSettings();
    sqlite3* handle = store.database->handle();
    ASSERT_NE(handle, nullptr);
    // In LIKE, '_' matches any single character, so this query selects the FanNPwm rows.
    const std::vector<std::string> storedBefore =
        store.rows("SELECT prop, value FROM props WHERE prop LIKE 'Fan_Pwm' ORDER BY prop;");
    // sqlite3_total_changes counts the rows changed on this connection, so any insert or update
    // caused by the curve would raise it.
    const int changesBefore = sqlite3_total_changes(handle);
    int moves = 0;
    int last = chip->pwm(0);
    // Twenty updates at each of five temperatures, counting the calls that changed the chip's PWM.
    for (float temperature : {40.0f, 41.0f, 45.0f, 35.0f, 49.0f}) {
        for (int call = 0; call < 20; ++call) {
            fans->update(temperature, temperature, unknown);
            moves += chip->pwm(0) != last ? 1 : 0;
            last = chip->pwm(0);
        }
    }
    EXPECT_GE(moves, 15) << "the curve moved the duty many times";
    EXPECT_EQ(property("Fan1Pwm"), chip->pwm(0));
    EXPECT_EQ(sqlite3_total_changes(handle), changesBefore) << "no database write";
    EXPECT_EQ(store.rows("SELECT prop, value FROM props WHERE prop LIKE 'Fan_Pwm' ORDER BY prop;"),
              storedBefore);

    ASSERT_EQ(set("Fan2Pwm", "99"), Qx3Error::success);
    // A client SET, unlike a curve move, changes the database and stores the new value.
    EXPECT_GT(sqlite3_total_changes(handle), changesBefore);
    EXPECT_EQ(store.rows("SELECT value FROM props WHERE prop = 'Fan2Pwm';"), std::vector<std::string>{"99"});
}

// A duty the fan controller refuses (NACK on its PWM register) answers 10 and is logged; the
// curve's refused writes stay quiet.
TEST_F(FanControlTest, ARefusedDutyWriteAnswersInternalErrorAndIsLogged)
{
    RecordingLog log;
    root_->removeChild(fans);
    // The control is rebuilt with a log so that refused writes can be counted.
    fans = std::make_shared<EzrHsmbFanControl>(&monitor, &log);
    root_->addChild(fans);
    fans->loadSettings();
    ASSERT_EQ(set("AutoFanControlDisabled", "true"), Qx3Error::success);
    // The chip model now refuses writes to fan 1's PWM register, so the SET fails with
    // internalError and is logged once.
    chip->refuseRegister(0x30);
    EXPECT_EQ(set("Fan1Pwm", "50"), Qx3Error::internalError);
    EXPECT_EQ(log.countContaining("FANCONTROL: Cannot write Fan1Pwm=50 to the fan controller"), 1);
    EXPECT_EQ(set("Fan2Pwm", "60"), Qx3Error::success) << "another fan's register answers";
    EXPECT_EQ(chip->pwm(1), 60);
    EXPECT_EQ(set("Fan1Pwm", "50"), Qx3Error::success) << "unchanged: nothing written";

    ASSERT_EQ(set("AutoFanControlDisabled", "false"), Qx3Error::success);
    // Ten curve moves hit the same refused register, yet they add no log line.
    settle(40.0f, 10);
    EXPECT_EQ(log.countContaining("FANCONTROL"), 1);
    // Once the register answers again, a changed duty is written and the SET succeeds.
    chip->refuseRegister(0x30, false);
    EXPECT_EQ(set("Fan1Pwm", "51"), Qx3Error::success);
    EXPECT_EQ(chip->pwm(0), 51);
}

} // namespace

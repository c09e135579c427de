#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "../hardwaredevices/SimI2cBus.hpp"
#include "Emc2300Model.hpp"
#include "SettingsStore.hpp"
#include "hardware/Emc2300.hpp"
#include "hardware/health/EzrHsmbFanControl.hpp"

namespace {

constexpr float unknown = std::numeric_limits<float>::quiet_NaN();

class FanControlTest : public SimI2cBusTest {
protected:
    void SetUp() override
    {
        SimI2cBusTest::SetUp();
        adapter->attach(Emc2300Model::Address7, chip);
        EzrHsmbFanControl::resetCurve();
        fans = std::make_shared<EzrHsmbFanControl>(&monitor);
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
        fans->findProperty(name)->toString(text, sizeof text);
        return std::stoi(text);
    }
    Qx3ErrorCode set(const char* name, const char* value)
    {
        char text[64];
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
    fans->update(40.0f, 38.0f, unknown);
    EXPECT_EQ(fans->previousDuty(), 127.5f);
    EXPECT_EQ(chip->pwm(0), 127);
    EXPECT_EQ(property("Fan1Pwm"), 127);
    EXPECT_EQ(property("MaximalCurrentTemperature"), 40);
    EXPECT_EQ(property("CrosspointTemperature"), 38);
    EXPECT_EQ(property("IOAverageTemperature"), 25) << "no ports: nothing to show";
    fans->update(41.0f, 38.0f, unknown);
    EXPECT_EQ(fans->previousDuty(), 127.75f);
    EXPECT_EQ(chip->pwm(2), 127);
    for (int i = 0; i < 4; ++i) {
        fans->update(45.0f, 38.0f, unknown);
    }
    EXPECT_EQ(fans->previousDuty(), 128.75f);
    EXPECT_EQ(chip->pwm(1), 128);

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
    fans->update(unknown, unknown, unknown);
    EXPECT_EQ(chip->pwm(0), 255);
    EXPECT_EQ(property("MaximalCurrentTemperature"), 40) << "no number: the last one stays";
    fans->update(40.0f, 40.0f, unknown);
    EXPECT_EQ(fans->previousDuty(), 254.75f) << "down by the step";
    EXPECT_EQ(chip->pwm(0), 254);
}

TEST_F(FanControlTest, TestModeMovesTheCurveToTheIoAverage)
{
    EXPECT_EQ(call("testMode", "35,45"), Qx3Error::success);
    EXPECT_TRUE(EzrHsmbFanControl::inTestMode());
    EXPECT_EQ(EzrHsmbFanControl::step(), 1.0f);
    fans->update(80.0f, 50.0f, 40.0f);
    EXPECT_EQ(fans->previousDuty(), 127.5f);
    fans->update(80.0f, 96.0f, 40.0f);
    EXPECT_EQ(fans->previousDuty(), 128.5f) << "a hot crosspoint aims at full speed, one step per call";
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
    for (const Case& c : cases) {
        EXPECT_EQ(call("testMode", c.arguments), c.result) << c.arguments;
        EXPECT_EQ(EzrHsmbFanControl::inTestMode(), c.testMode) << c.arguments;
        EXPECT_EQ(EzrHsmbFanControl::lowerBound(), c.lower) << c.arguments;
        EXPECT_EQ(EzrHsmbFanControl::upperBound(), c.upper) << c.arguments;
    }
}

TEST_F(FanControlTest, ACurveWithoutWidthSwitchesAtTheLowerEnd)
{
    EXPECT_EQ(call("testMode", "40,40"), Qx3Error::success);
    fans->update(0.0f, 0.0f, 40.0f);
    EXPECT_EQ(fans->previousDuty(), 0.0f);
    EzrHsmbFanControl other(&monitor);
    other.update(0.0f, 0.0f, 40.5f);
    EXPECT_EQ(other.previousDuty(), 255.0f);
}

TEST_F(FanControlTest, ManualDutiesStayWhileAutomaticControlIsOff)
{
    fans->loadSettings();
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
    EXPECT_EQ(property("Fan1Pwm"), 255);
    EXPECT_EQ(chip->pwm(0), 255);
}

TEST_F(FanControlTest, StoredDutiesReachTheChipAfterARestart)
{
    fans->loadSettings();
    EXPECT_EQ(property("Fan1Pwm"), 255) << "nothing stored";
    ASSERT_EQ(set("AutoFanControlDisabled", "true"), Qx3Error::success);
    ASSERT_EQ(set("Fan1Pwm", "0"), Qx3Error::success);
    ASSERT_EQ(set("Fan3Pwm", "77"), Qx3Error::success);
    root_->removeChild(fans);
    store.restart();

    fans = std::make_shared<EzrHsmbFanControl>(&monitor);
    root_->addChild(fans);
    ASSERT_EQ(chip->pwm(0), 255);
    fans->loadSettings();
    EXPECT_EQ(property("Fan1Pwm"), 0);
    EXPECT_EQ(chip->pwm(0), 0) << "a stored 0 equals the start value and still reaches the chip";
    EXPECT_EQ(chip->pwm(1), 255);
    EXPECT_EQ(chip->pwm(2), 77);
    settle(45.0f, 10);
    EXPECT_EQ(chip->pwm(2), 77) << "automatic control stays off";
}

} // namespace

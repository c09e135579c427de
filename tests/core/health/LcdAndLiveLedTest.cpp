/*
 * Tests the LCD node's brightness, backlight file and saved settings; the live LED service's
 * tick-driven patterns; and the STMPE expander that can drive the live LED over I2C. LcdNodeTest
 * works in a temporary root with a settings store, and hangs the node under a "CECU" parent for
 * each test and removes it afterwards. The live LED tests advance a manual timer by PeriodMs per
 * step and read back either an LED file or the expander model's outputs after each tick.
 * FixedStandby and TestLiveLed let a test set standby and the thread-timeout result directly.
 * StmpeTest checks the register writes the driver sends, and that it sends nothing once it has
 * given up.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../hardwaredevices/SimI2cBus.hpp"
#include "ManualTimerService.hpp"
#include "RecordingLog.hpp"
#include "SettingsStore.hpp"
#include "StmpeModel.hpp"
#include "TempRoot.hpp"
#include "hardware/health/EzrLcdNode.hpp"
#include "hardware/health/EzrLiveLedService.hpp"
#include "hardware/health/EzrStmpeLiveLed.hpp"
#include "hardware/health/StandbyRequestInterface.hpp"

namespace {

// Reads the whole file under the temporary root, such as the backlight level the node last wrote.
std::string readFile(const TempRoot& root, const char* path)
{
    std::ifstream in(root.hostPath(path));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class LcdNodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The backlight file's directory must exist before the node writes to it.
        root.makeParent(EzrLcdNode::backlightFile);
        parent->addChild(node);
    }
    // Detaching in TearDown keeps the parent from holding the node past the test.
    void TearDown() override { parent->removeChild(node); }

    // Returns the brightness as the integer that its property text starts with.
    int32_t brightness()
    {
        char text[16];
        node->findProperty("Brightness")->toString(text, sizeof text);
        return std::stoi(text);
    }
    // Copies the value into a writable 128-byte buffer and passes its length and its capacity
    // separately, as setProperty takes them.
    Qx3ErrorCode set(const char* name, const char* value)
    {
        char text[128];
        std::snprintf(text, sizeof text, "%s", value);
        return node->setProperty(name, text, static_cast<uint32_t>(std::strlen(text)), sizeof text);
    }
    // The result text is not checked; only the error code is returned.
    Qx3ErrorCode change(const char* argument)
    {
        char result[16];
        return node->callMethod("changeBrightness", argument, result, sizeof result);
    }

    TempRoot root;
    // Declared after root because the store is built on it.
    SettingsStore store{root};
    std::shared_ptr<Qx3Node> parent = std::make_shared<Qx3Node>("CECU");
    std::shared_ptr<EzrLcdNode> node = std::make_shared<EzrLcdNode>();
};

TEST_F(LcdNodeTest, BacklightFollowsBrightnessExceptInStandby)
{
    node->loadSettings();
    // With nothing stored, brightness defaults to 10, and the backlight file holds the brightness
    // times 10.
    EXPECT_EQ(brightness(), 10) << "nothing stored";
    EXPECT_EQ(readFile(root, EzrLcdNode::backlightFile), "100");
    ASSERT_EQ(set("Brightness", "7"), Qx3Error::success);
    EXPECT_EQ(readFile(root, EzrLcdNode::backlightFile), "70");
    // Switching off writes 0 but keeps the brightness property, so restoreBacklight can write 70
    // again.
    node->switchBacklightOff();
    EXPECT_EQ(readFile(root, EzrLcdNode::backlightFile), "0");
    EXPECT_EQ(brightness(), 7);
    node->restoreBacklight();
    EXPECT_EQ(readFile(root, EzrLcdNode::backlightFile), "70");
    // 11 is past the top brightness of 10, so the set is refused.
    EXPECT_EQ(set("Brightness", "11"), Qx3Error::invalidValue);
}

TEST_F(LcdNodeTest, ChangeBrightnessSteps)
{
    node->loadSettings();
    // Each case sets the start brightness, calls changeBrightness and checks the result. "+" and
    // "-" step by one, and signed numbers step by their value. A step whose target falls outside
    // 1..10 answers success and leaves the brightness unchanged; for example, 1 - 1 = 0 and 5 + 9
    // = 14. Text that is not a number, or that is past the int range, answers invalidValue. The
    // property itself accepts 0, and "-" from 0 keeps 0.
    struct Case {
        int32_t from;
        const char* argument;
        Qx3ErrorCode result;
        int32_t to;
    } cases[] = {
        {10, "+", Qx3Error::success, 10},
        {5, "+", Qx3Error::success, 6},
        {1, "-", Qx3Error::success, 1},
        {0, "-", Qx3Error::success, 0},
        {5, "-", Qx3Error::success, 4},
        {5, "-3", Qx3Error::success, 2},
        {5, "-5", Qx3Error::success, 5},
        {5, "9", Qx3Error::success, 5}, // 14 is refused by the property
        {5, "3", Qx3Error::success, 8},
        {5, "x", Qx3Error::invalidValue, 5},
        {5, "", Qx3Error::invalidValue, 5},
        {5, "99999999999", Qx3Error::invalidValue, 5},
        {5, "-99999999999", Qx3Error::invalidValue, 5},
        {5, "2147483647", Qx3Error::success, 5},
    };
    for (const Case& c : cases) {
        // Each case starts from its own brightness, set through the property, so the cases do not
        // depend on each other.
        ASSERT_EQ(set("Brightness", std::to_string(c.from).c_str()), Qx3Error::success);
        EXPECT_EQ(change(c.argument), c.result) << c.from << " " << c.argument;
        EXPECT_EQ(brightness(), c.to) << c.from << " " << c.argument;
    }
}

TEST_F(LcdNodeTest, SettingsSurviveARestart)
{
    node->loadSettings();
    ASSERT_EQ(set("Brightness", "3"), Qx3Error::success);
    ASSERT_EQ(set("Message", "Studio 4, rack B"), Qx3Error::success);
    ASSERT_EQ(set("AutoTake", "true"), Qx3Error::success);
    // Detaching, restarting the store and building a new node means loadSettings sees only what
    // was saved.
    parent->removeChild(node);
    store.restart();
    node = std::make_shared<EzrLcdNode>();
    parent->addChild(node);
    node->loadSettings();
    char text[128];
    node->findProperty("Message")->toString(text, sizeof text);
    EXPECT_STREQ(text, "Studio 4, rack B");
    node->findProperty("AutoTake")->toString(text, sizeof text);
    EXPECT_STREQ(text, "true");
    // ControlLock was never set, so it comes back at its default, false.
    node->findProperty("ControlLock")->toString(text, sizeof text);
    EXPECT_STREQ(text, "false");
    EXPECT_EQ(brightness(), 3);
    // Loading the saved brightness of 3 also writes the backlight file, 3 times 10.
    EXPECT_EQ(readFile(root, EzrLcdNode::backlightFile), "30");
}

class FixedStandby : public StandbyRequestInterface {
public:
    bool isStandbyRequested() override { return standby; }
    bool standby = false;
};

class TestLiveLed : public EzrLiveLedService {
public:
    using EzrLiveLedService::EzrLiveLedService;
    bool timedOut = false;

protected:
    // Replaces the service's thread check, so a test can force the timed-out state.
    bool isAnyThreadTimedOut() override { return timedOut; }
};

// The levels of 20 ticks, as the LED file received them.
std::vector<int> twentyTicks(ManualTimerService& timers, const TempRoot& root, const char* file)
{
    std::vector<int> levels;
    for (int i = 0; i < 20; ++i) {
        // Tick first, then read, so each entry is the level that this step wrote.
        timers.tick(EzrLiveLedService::PeriodMs);
        levels.push_back(std::stoi(readFile(root, file)));
    }
    return levels;
}

TEST(LiveLedTest, BlinksInOperationAndBreathesInStandby)
{
    TempRoot root;
    // The test reads both the LED file and the v12 LED file, so both directories must exist.
    root.makeParent(EzrLiveLedService::ledFile);
    root.makeParent(EzrLiveLedService::v12LedFile);
    ManualTimerService timers;
    FixedStandby standby;
    TestLiveLed led(timers);
    led.setStandbyNode(&standby);
    timers.tick(0); // step 1
    // Eighteen more ticks bring the service to step 19.
    for (int i = 0; i < 18; ++i) {
        timers.tick(EzrLiveLedService::PeriodMs);
    }
    // Step 0 comes next.
    std::vector<int> normal = twentyTicks(timers, root, EzrLiveLedService::ledFile);
    std::vector<int> expected(10, 0);
    expected.resize(20, 100);
    // Steps 0..19 map to: step 0 dark .. step 9 dark, step 10..19 lit; the first tick here is
    // step 0.
    EXPECT_EQ(normal, expected);
    standby.standby = true;
    // In standby, the level rises by 10 per step from 0 to 100, then falls back to 10: one full
    // cycle in 20 ticks.
    std::vector<int> breathing = twentyTicks(timers, root, EzrLiveLedService::ledFile);
    EXPECT_EQ(breathing, (std::vector<int>{0,   10, 20, 30, 40, 50, 60, 70, 80, 90,
                                           100, 90, 80, 70, 60, 50, 40, 30, 20, 10}));
    led.timedOut = true;
    // While a thread is timed out, the v12 LED file holds 0 on every tick.
    std::vector<int> dark = twentyTicks(timers, root, EzrLiveLedService::v12LedFile);
    EXPECT_EQ(dark, std::vector<int>(20, 0));
}

class StmpeTest : public SimI2cBusTest {
protected:
    void SetUp() override
    {
        SimI2cBusTest::SetUp();
        adapter->attach(StmpeModel::Address7, chip);
    }
    std::shared_ptr<StmpeModel> chip = std::make_shared<StmpeModel>();
    RecordingLog log;
};

TEST_F(StmpeTest, InitialisesAndFollowsTheLevel)
{
    EzrStmpeLiveLed expander(&bus, &log);
    EXPECT_FALSE(expander.hasGivenUp());
    const std::vector<RegisterChipModel::Access> writes = chip->writes();
    // The first three writes must come in this order; any further writes are not checked.
    ASSERT_GE(writes.size(), 5u);
    EXPECT_EQ(writes[0], (RegisterChipModel::Access{true, 0x04, 0x0B}));
    EXPECT_EQ(writes[1], (RegisterChipModel::Access{true, 0x17, 0x90}));
    EXPECT_EQ(writes[2], (RegisterChipModel::Access{true, 0x13, 0x90}));
    // Initialisation leaves both LED bits of the outputs clear.
    EXPECT_EQ(chip->outputs() & (StmpeModel::liveLed | StmpeModel::secondLed), 0) << "both LEDs off";

    root.makeParent(EzrLiveLedService::v12LedFile);
    ManualTimerService timers;
    TestLiveLed led(timers);
    // The v12 LED is set on before the expander is attached, and from then on the expander's live
    // LED bit follows the service's level.
    led.setV12Led(true);
    led.setExpander(&expander);
    std::vector<bool> lit;
    for (int i = 0; i < 19; ++i) { // up to step 19: the next tick is step 0
        timers.tick(i == 0 ? 0 : EzrLiveLedService::PeriodMs);
    }
    for (int i = 0; i < 20; ++i) {
        timers.tick(EzrLiveLedService::PeriodMs);
        // Counts as lit when the live LED bit of the model's outputs is set.
        lit.push_back((chip->outputs() & StmpeModel::liveLed) != 0);
    }
    std::vector<bool> expected(10, false);
    expected.resize(20, true);
    EXPECT_EQ(lit, expected);
    FixedStandby standby;
    standby.standby = true;
    // Standby is set after the blink cycle, so the next 20 ticks form one breathing cycle starting
    // at step 0.
    led.setStandbyNode(&standby);
    int litTicks = 0;
    for (int i = 0; i < 20; ++i) {
        timers.tick(EzrLiveLedService::PeriodMs);
        litTicks += (chip->outputs() & StmpeModel::liveLed) != 0 ? 1 : 0;
    }
    EXPECT_EQ(litTicks, 3) << "levels 90, 100 and 90 only";
}

TEST_F(StmpeTest, GivesUpForGoodAfterAFailedInitialisation)
{
    // Refusing the second initialisation write makes the constructor give up.
    chip->refuseRegister(0x17);
    EzrStmpeLiveLed expander(&bus, &log);
    EXPECT_TRUE(expander.hasGivenUp());
    EXPECT_EQ(log.countContaining("I2C transaction failed for initRegister(), regAddr 0x17"), 1);
    EXPECT_EQ(log.countContaining("Giving up STMPE live LED control."), 1);
    // History is cleared so the check below sees only traffic after giving up.
    chip->clearHistory();
    EXPECT_EQ(expander.liveLedOn(), -1);
    EXPECT_TRUE(chip->history().empty()) << "no traffic once given up";

    // Without a bus, the driver gives up at construction and logs the failed open.
    EzrStmpeLiveLed noBus(nullptr, &log);
    EXPECT_TRUE(noBus.hasGivenUp());
    EXPECT_EQ(log.countContaining("Opening i2c bus failed"), 1);
}

// The operations the daemon does not use: the second LED on, the live LED toggle and the toggle
// on every tenth call, each one register write of the LED's mask.
TEST_F(StmpeTest, SecondLedAndTheToggles)
{
    using Access = RegisterChipModel::Access;
    EzrStmpeLiveLed expander(&bus, &log);
    ASSERT_FALSE(expander.hasGivenUp());
    chip->clearHistory();
    // Each switch is one write of the LED's mask: switching on writes it to one register and
    // switching off to another, as the expected writes below list.
    EXPECT_EQ(expander.secondLedOn(), 0);
    EXPECT_NE(chip->outputs() & StmpeModel::secondLed, 0);
    EXPECT_TRUE(expander.isSecondLedOn());
    EXPECT_EQ(expander.toggleLiveLed(), 0);
    EXPECT_NE(chip->outputs() & StmpeModel::liveLed, 0);
    EXPECT_EQ(expander.toggleLiveLed(), 0);
    EXPECT_EQ(chip->outputs() & StmpeModel::liveLed, 0);
    EXPECT_NE(chip->outputs() & StmpeModel::secondLed, 0) << "the toggle leaves the second LED alone";
    EXPECT_EQ(chip->writes(),
              (std::vector<Access>{{true, 0x11, 0x10}, {true, 0x11, 0x80}, {true, 0x10, 0x80}}));

    chip->clearHistory();
    std::vector<bool> lit;
    // The tenth-call toggle counts its calls and switches on the 10th and 20th; the live LED is
    // off at this point after the two toggles above.
    for (int call = 1; call <= 20; ++call) {
        EXPECT_EQ(expander.toggleLiveLedEveryTenthCall(), 0) << "call " << call;
        lit.push_back((chip->outputs() & StmpeModel::liveLed) != 0);
    }
    // Calls 1 to 9 are dark, 10 to 19 lit, and 20 dark again.
    std::vector<bool> expected(9, false);
    expected.resize(19, true);
    expected.push_back(false);
    EXPECT_EQ(lit, expected) << "toggled on the 10th and the 20th call";
    EXPECT_EQ(chip->writes(), (std::vector<Access>{{true, 0x11, 0x80}, {true, 0x10, 0x80}}));

    // A refused write keeps the state, so the next toggle tries the same switch again.
    chip->refuseRegister(0x11);
    EXPECT_EQ(expander.toggleLiveLed(), -1);
    EXPECT_EQ(log.countContaining("I2C transaction failed for ledOn()"), 1);
    EXPECT_FALSE(expander.isLiveLedOn());
    chip->refuseRegister(0x11, false);
    EXPECT_EQ(expander.toggleLiveLed(), 0);
    EXPECT_TRUE(expander.isLiveLedOn());
}

TEST_F(StmpeTest, AGivenUpDriverAnswersEveryOperationWithoutTraffic)
{
    // Refusing the first initialisation write also makes the driver give up.
    chip->refuseRegister(0x04);
    EzrStmpeLiveLed expander(&bus, &log);
    ASSERT_TRUE(expander.hasGivenUp());
    chip->clearHistory();
    // Ten calls reach the tenth, yet the given-up driver still answers -1 without writing.
    for (int call = 0; call < 10; ++call) {
        EXPECT_EQ(expander.toggleLiveLedEveryTenthCall(), -1);
    }
    EXPECT_EQ(expander.secondLedOn(), -1);
    EXPECT_EQ(expander.toggleLiveLed(), -1);
    EXPECT_TRUE(chip->history().empty());
}

} // namespace

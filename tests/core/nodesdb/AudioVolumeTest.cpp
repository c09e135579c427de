/*
 * Checks the volume logic, which maps between a percentage and decibels, clamps volume, balance
 * and gain, and splits the balance into per-channel attenuation. Results are observed through
 * AudioSettingsFake, which records what reaches the hardware. AudioVolumeNodeTest then drives the
 * same logic through a Mcu::AudioVolumeNode wrapped in a translator node under a root, with a
 * RecordingNotificationGenerator collecting the change lines that each set or method call
 * produces. The last test stores the node through a database translator, checks that defaults
 * apply only when nothing is stored, and restarts the store to see the values come back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../nodes/PropertyTestSupport.hpp"
#include "../nodes/RecordingNotificationGenerator.hpp"
#include "SettingsStore.hpp"
#include "TempRoot.hpp"
#include "TestMcuNodes.hpp"
#include "nodes/AudioVolumeLogic.hpp"
#include "nodes/McuAudioVolumeNode.hpp"
#include "nodes/Qx3DatabaseTranslatorNode.hpp"

namespace {

using Events = std::vector<std::string>;

class AudioVolumeTest : public ::testing::Test {
protected:
    // Every logic in this file is configured before use, as here.
    void SetUp() override { logic.configure(); }

    AudioSettingsFake hardware;
    AudioVolumeLogic logic{&hardware};
};

struct PercentCase {
    float percent;
    float volumedB;
};

class PercentCurve : public AudioVolumeTest, public ::testing::WithParamInterface<PercentCase> {};

TEST_P(PercentCurve, percentAndDecibelsFollowTheCurveBothWays)
{
    logic.setVolumePercent(GetParam().percent);
    EXPECT_NEAR(logic.getVolumedB(), GetParam().volumedB, 0.001);
    // The expected read-back clamps the requested percentage to 0..100, so 150 reads as 100 and -5
    // reads as 0.
    const float expectedPercent = GetParam().percent > 100 ? 100
                                  : GetParam().percent < 0 ? 0
                                                           : GetParam().percent;
    EXPECT_NEAR(logic.getVolumePercent(), expectedPercent, 0.01);
}

// The curve runs from -95.625 dB at 0 % to 0 dB at 100 % and rises steeply at first: 25 % is
// already -28.457 dB and 50 % is -8.469 dB. The lambda names each case by its index.
INSTANTIATE_TEST_SUITE_P(WorkedValues, PercentCurve,
                         ::testing::Values(PercentCase{0, -95.625f}, PercentCase{25, -28.457f},
                                           PercentCase{50, -8.469f}, PercentCase{75, -2.520f},
                                           PercentCase{99, -0.787f}, PercentCase{100, 0.0f},
                                           PercentCase{150, 0.0f}, PercentCase{-5, -95.625f}),
                         [](const auto& testInfo) { return std::to_string(testInfo.index); });

TEST_F(AudioVolumeTest, decibelsReadAsPercentUnclampedAboveTheCurvesEnd)
{
    // -10 dB lies between 25 % and 50 % and reads as 46.57 %. -0.5 dB is louder than 99 % (-0.787
    // dB) and reads as 108.36, because reading back is not clamped. Setting is clamped: 20 dB
    // becomes 0 and -200 dB becomes -95.625.
    logic.setVolumedB(-10);
    EXPECT_NEAR(logic.getVolumePercent(), 46.57, 0.01);
    logic.setVolumedB(-0.5f);
    EXPECT_NEAR(logic.getVolumePercent(), 108.36, 0.01);
    logic.setVolumedB(20);
    EXPECT_EQ(logic.getVolumedB(), 0.0f);
    logic.setVolumedB(-200);
    EXPECT_EQ(logic.getVolumedB(), -95.625f);
}

TEST_F(AudioVolumeTest, stepsStopAtTheLimits)
{
    logic.setVolumedB(-5);
    // Steps add to the current value and then clamp. -5 + 10 stops at 0, 0 - 200 stops at -95.625,
    // and 50 % + 25 % lands at 75 %, which is -2.520 dB.
    logic.stepVolumedB(10);
    EXPECT_EQ(logic.getVolumedB(), 0.0f);
    logic.stepVolumedB(-200);
    EXPECT_EQ(logic.getVolumedB(), -95.625f);
    logic.setVolumePercent(50);
    logic.stepVolumePercent(25);
    EXPECT_NEAR(logic.getVolumedB(), -2.520, 0.001);

    logic.setBalance(250);
    EXPECT_EQ(logic.getBalance(), 100);
    logic.stepBalance(-300);
    EXPECT_EQ(logic.getBalance(), -100);
    // From -100, adding INT32_MIN would wrap a 32-bit sum; the balance must stay at -100.
    logic.stepBalance(INT32_MIN);
    EXPECT_EQ(logic.getBalance(), -100) << "no overflow";
    // Gain clamps to -12..35, and the clamped value is what the hardware receives.
    logic.setGain(40);
    EXPECT_EQ(logic.getGain(), 35.0f);
    logic.setGain(-20);
    EXPECT_EQ(logic.getGain(), -12.0f);
    EXPECT_EQ(hardware.gain, -12.0f);
}

struct BalanceCase {
    int32_t balance;
    float left;
    float right;
};

class BalanceSplit : public AudioVolumeTest, public ::testing::WithParamInterface<BalanceCase> {};

TEST_P(BalanceSplit, theBalanceAttenuatesTheOtherChannel)
{
    // At -10 dB, the channel opposite the balance drops by the curve's decibels at 100 - |balance|
    // percent. For example, 50 gives -10 - 8.469 = -18.469, and 1 gives -10 - 0.787 = -10.787. At
    // 100 the result stops at -95.625 instead of -105.625. A positive balance lowers the left
    // channel and a negative one the right.
    logic.setVolumedB(-10);
    logic.setBalance(GetParam().balance);
    EXPECT_NEAR(hardware.left, GetParam().left, 0.001);
    EXPECT_NEAR(hardware.right, GetParam().right, 0.001);
}

INSTANTIATE_TEST_SUITE_P(WorkedValues, BalanceSplit,
                         ::testing::Values(BalanceCase{0, -10, -10}, BalanceCase{50, -18.469f, -10},
                                           BalanceCase{-50, -10, -18.469f}, BalanceCase{1, -10.787f, -10},
                                           BalanceCase{100, -95.625f, -10}, BalanceCase{-100, -10, -95.625f}),
                         [](const auto& testInfo) { return std::to_string(testInfo.index); });

TEST_F(AudioVolumeTest, aMissingCallbackSuppressesTheHardware)
{
    // Without a hardware callback, the logic still keeps its own state and mute reads back true.
    // The attached logic below does reach hardware.muted.
    AudioVolumeLogic detached(nullptr);
    detached.configure();
    detached.setMute(true);
    detached.apply();
    EXPECT_TRUE(detached.isMuted());
    logic.setMute(true);
    EXPECT_EQ(hardware.muted, 1);
}

class AudioVolumeNodeTest : public AudioVolumeTest {
protected:
    void SetUp() override
    {
        AudioVolumeTest::SetUp();
        // The translator sits under a root so its path reads /AUDIO in the recorded lines. clear
        // drops whatever setup reported, so each test starts from an empty sequence.
        root->addChild(translator);
        translator->subscribe();
        recorder.clear();
    }
    void TearDown() override { translator->unsubscribe(); }

    std::string set(const char* name, const char* text)
    {
        // The value goes into a protocol-sized buffer because setProperty writes the accepted,
        // formatted value back into it. The helper returns that text, or "error " and the numeric
        // code.
        char value[Property::textBufferSize] = {};
        std::strcpy(value, text);
        const Qx3ErrorCode result =
            translator->setProperty(name, value, static_cast<uint32_t>(std::strlen(text)), sizeof value);
        return result == Qx3Error::success ? value : "error " + std::to_string(result);
    }
    std::string call(const char* name, const char* argument)
    {
        char result[4096] = {};
        const Qx3ErrorCode code = translator->callMethod(name, argument, result, sizeof result);
        return code == Qx3Error::success ? result : "error " + std::to_string(code);
    }

    RecordingNotificationGenerator recorder;
    // The first flag adds Gain and the second adds Mute, as tablesFollowGainAndMute shows.
    Mcu::AudioVolumeNode node{&logic, true, true};
    // Members are built in declaration order and destroyed in reverse. The recorder is therefore
    // installed before the node tree exists and removed only after it is gone.
    std::shared_ptr<Qx3Node> root = std::make_shared<Qx3Node>("");
    std::shared_ptr<Qx3TranslatorNode> translator = std::make_shared<Qx3TranslatorNode>("AUDIO", &node);
};

TEST_F(AudioVolumeNodeTest, tablesFollowGainAndMute)
{
    // With both flags there are eight descriptors, Gain last at index 7 and nothing at 8. Without
    // gain there are seven, and without gain and mute six, ending with stepVolumePercent.
    EXPECT_EQ(node.descriptorCount(), 8);
    EXPECT_STREQ(node.descriptorAt(7)->name, "Gain");
    EXPECT_EQ(node.descriptorAt(8), nullptr);
    Mcu::AudioVolumeNode output(&logic, false, true);
    EXPECT_EQ(output.descriptorCount(), 7);
    EXPECT_EQ(output.findDescriptor("Gain"), nullptr);
    Mcu::AudioVolumeNode plain(&logic, false, false);
    EXPECT_EQ(plain.descriptorCount(), 6);
    EXPECT_EQ(plain.findDescriptor("Mute"), nullptr);
    EXPECT_STREQ(plain.descriptorAt(5)->name, "stepVolumePercent");
}

TEST_F(AudioVolumeNodeTest, aVolumeSetReportsTheOtherView)
{
    // Setting one view reports the derived view first and the one set second, each with two
    // decimals. -10 dB appears as 46.57 %.
    EXPECT_EQ(set("VolumedB", "-10"), "-10.00");
    EXPECT_EQ(recorder.events(),
              (Events{"changed /AUDIO.VolumePercent=46.57", "changed /AUDIO.VolumedB=-10.00"}));
    recorder.clear();
    EXPECT_EQ(set("VolumePercent", "50"), "50.00");
    EXPECT_EQ(recorder.events(),
              (Events{"changed /AUDIO.VolumedB=-8.47", "changed /AUDIO.VolumePercent=50.00"}));
    EXPECT_EQ(set("Mute", "true"), "true");
    EXPECT_EQ(hardware.muted, 1);
    EXPECT_EQ(set("Gain", "40"), "35.00");
}

TEST_F(AudioVolumeNodeTest, stepMethodsParseTheirArgument)
{
    set("VolumedB", "-10");
    recorder.clear();
    // A step echoes its argument and reports VolumedB before VolumePercent, the reverse of a plain
    // set. Text that is not a number answers error 4 and leaves the volume unchanged.
    EXPECT_EQ(call("stepVolumedB", "3"), "3");
    EXPECT_EQ(logic.getVolumedB(), -7.0f);
    EXPECT_EQ(recorder.events(),
              (Events{"changed /AUDIO.VolumedB=-7.00", "changed /AUDIO.VolumePercent=53.93"}));
    EXPECT_EQ(call("stepVolumedB", "loud"), "error 4");
    EXPECT_EQ(logic.getVolumedB(), -7.0f);
    EXPECT_EQ(call("stepBalance", "-30"), "-30");
    EXPECT_EQ(logic.getBalance(), -30);
    // An argument beyond 32 bits is echoed unchanged, yet the balance still clamps to 100.
    EXPECT_EQ(call("stepBalance", "99999999999"), "99999999999");
    EXPECT_EQ(logic.getBalance(), 100);
    EXPECT_EQ(call("stepVolumePercent", ""), "error 4");
}

TEST_F(AudioVolumeNodeTest, notANumberIsRefusedAndNeverReachesTheHardware)
{
    set("VolumedB", "-10");
    set("Gain", "3");
    // hardware.volumes counts volume writes, so an unchanged count shows that no NaN, of either
    // sign or case, reached the hardware.
    const int volumes = hardware.volumes;
    for (const char* name : {"VolumedB", "VolumePercent", "Gain"}) {
        EXPECT_EQ(set(name, "nan"), "error 4") << name;
        EXPECT_EQ(set(name, "-NAN"), "error 4") << name;
    }
    EXPECT_EQ(call("stepVolumedB", "nan"), "error 4");
    EXPECT_EQ(call("stepVolumePercent", "nan"), "error 4");
    EXPECT_EQ(hardware.volumes, volumes);
    EXPECT_EQ(logic.getVolumedB(), -10.0f);
    EXPECT_EQ(hardware.gain, 3.0f);
    // Infinities are only beyond the limits: they clamp.
    EXPECT_EQ(set("VolumedB", "-inf"), "-95.62");
}

// The audio settings node: a database translator that puts its defaults into the node.
class StoredAudioNode : public Qx3DatabaseTranslatorNode {
public:
    // No node is attached yet; the test attaches its board before loadAll.
    StoredAudioNode() : Qx3DatabaseTranslatorNode("AUDIO", nullptr) {}

    void setDefault(Property* property) override
    {
        // Called for the properties that loadAll finds without a stored value. It records each
        // name and gives VolumedB a default of -20 dB through the logic.
        defaults.emplace_back(property->getName());
        if (std::strcmp(property->getName(), "VolumedB") == 0) {
            logic->setVolumedB(-20);
        }
    }

    AudioVolumeLogic* logic = nullptr;
    std::vector<std::string> defaults;
};

TEST_F(AudioVolumeTest, storedVolumesGetDefaultsOnceAndSurviveRestarts)
{
    TempRoot temporary;
    SettingsStore store(temporary);
    // Builds /IO/AUDIO the same way for both runs. The returned root keeps the tree alive while
    // the caller holds it.
    auto start = [&](AudioVolumeLogic& volume, Mcu::AudioVolumeNode& board) {
        auto root = std::make_shared<Qx3Node>("");
        auto io = std::make_shared<Qx3Node>("IO");
        auto audio = std::make_shared<StoredAudioNode>();
        audio->logic = &volume;
        root->addChild(io);
        io->addChild(audio);
        audio->attach(&board);
        audio->loadAll();
        return std::make_pair(root, audio);
    };

    {
        Mcu::AudioVolumeNode node(&logic, true, true);
        auto [tree, audio] = start(logic, node);
        // Which ones depends on the load order: a default volume also stores the percentage.
        EXPECT_NE(std::find(audio->defaults.begin(), audio->defaults.end(), "VolumedB"),
                  audio->defaults.end());
        // The first run starts from an empty store, so the default applies. The later set of -10
        // dB then stores both views.
        EXPECT_EQ(logic.getVolumedB(), -20.0f);
        char value[Property::textBufferSize] = "-10";
        ASSERT_EQ(audio->setProperty("VolumedB", value, 3, sizeof value), Qx3Error::success);
        EXPECT_EQ(store.rows("SELECT parent || name FROM nodes;"), std::vector<std::string>{"/IO/AUDIO"});
        EXPECT_EQ(
            store.rows("SELECT value FROM props WHERE prop IN ('VolumedB', 'VolumePercent') ORDER BY prop;"),
            (std::vector<std::string>{"46.57", "-10.00"})); // VolumePercent sorts first
    }

    // restart reopens the store. A fresh logic and node then load what the first run wrote.
    store.restart();
    AudioSettingsFake hardware2;
    AudioVolumeLogic logic2(&hardware2);
    logic2.configure();
    Mcu::AudioVolumeNode node2(&logic2, true, true);
    auto [tree, audio] = start(logic2, node2);
    // No default is needed now: VolumedB comes back as -10 dB, VolumePercent as its stored 46.57,
    // and the store's log holds no lines.
    EXPECT_TRUE(audio->defaults.empty());
    EXPECT_NEAR(logic2.getVolumedB(), -10.0f, 0.01);
    EXPECT_EQ(textOf(*audio->findProperty("VolumePercent")), "46.57");
    EXPECT_TRUE(store.log.lines().empty());
}

} // namespace

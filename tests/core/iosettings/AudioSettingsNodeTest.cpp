/*
 * Tests an input's or output's AUDIOSETTINGS node for what it sends to the board and what it
 * stores. The areas covered are the first start, SETs that are clamped, refused or repeated,
 * factory defaults, restarts on the same settings file, a full board queue, and the property
 * descriptions. AudioPort builds the node under the fixture's PORT1 with a direction and a
 * selector. Tests then compare the fifo's recorded message texts and the rows stored under the
 * node's path. restart drops the node, reopens the store and builds a fresh node, so only what was
 * stored carries over.
 */
#include "io/AudioSettingsNode.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "SettingsFixture.hpp"

namespace {

// One port's AUDIOSETTINGS node, as the port builds it.
class AudioPort : public SettingsTreeFixture {
public:
    // Outputs sit under board "OB1" and inputs under "IB1". The node is built at once, so every
    // test starts with it attached.
    AudioPort(bool output, uint32_t selector)
        : SettingsTreeFixture(output ? "OB1" : "IB1"), output_(output), selector_(selector)
    {
        build();
    }
    // Detaches the node before the fixture's members, which include the tree and the store, are
    // destroyed.
    ~AudioPort() { port->removeChild(node); }

    // Detaches and drops the old node first. Then the store is reopened, and the new node is built
    // on the reopened store, as a new daemon would build it.
    void restart()
    {
        port->removeChild(node);
        node.reset();
        restartStore();
        build();
    }

    // The messages since the last take, sorted: the levels load in no order a client sees.
    Texts takeSorted()
    {
        Texts sent = fifo.take();
        std::sort(sent.begin(), sent.end());
        return sent;
    }

    // Returns "absent" when there is no such property or toString fails, so a missing property
    // never reads as an empty value.
    std::string text(const char* name)
    {
        char value[Property::textBufferSize] = {};
        std::shared_ptr<Property> property = node->getProperty(name);
        return property && property->toString(value, sizeof value) == Qx3Error::success ? value : "absent";
    }

    std::shared_ptr<AudioSettingsNode> node;

private:
    void build()
    {
        // The node takes its name, the recording fifo, the direction and the selector.
        node = std::make_shared<AudioSettingsNode>("AUDIOSETTINGS", &fifo, output_, selector_);
        port->addChild(node);
    }

    bool output_;
    uint32_t selector_;
};

// ---- initial settings ----

struct AudioInitialCase {
    const char* name;
    bool output;
    uint32_t selector;
    // mode is the stored text of the default mode; number is the value sent to the board for it.
    const char* mode;
    int32_t number;
};

class AudioInitialTest : public testing::TestWithParam<AudioInitialCase> {};

TEST_P(AudioInitialTest, anEmptyDatabaseGivesTheDefaultsInOneTransaction)
{
    const AudioInitialCase& c = GetParam();
    AudioPort port(c.output, c.selector);
    EXPECT_EQ(port.text("AudioMode"), "OFF") << "until the board is up";
    // The counter is reset so only commits made by sendInitialSettings count. Exactly one commit
    // means all defaults are written in a single transaction.
    port.commits = 0;
    port.node->sendInitialSettings();
    EXPECT_EQ(port.commits, 1);
    const std::string mode = "AudioMode=" + std::to_string(c.number);
    // The mode goes out twice, once as the change from OFF and once as the initial send. Inputs
    // also send Gain=0. The three identical volume messages come from the three volume-related
    // levels being loaded.
    Texts expected = {mode, mode};
    if (!c.output) {
        expected.push_back("Gain=0");
    }
    for (const char* level : {"Mute=0", "VolumeLeft=0 VolumeRight=0", "VolumeLeft=0 VolumeRight=0",
                              "VolumeLeft=0 VolumeRight=0"}) {
        expected.push_back(level);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(port.takeSorted(), expected);
    // Rows are stored in name order, so an input's Gain row goes in at index 2, after AudioMode
    // and Balance and before Mute.
    Texts stored = {std::string("AudioMode=") + c.mode, "Balance=0", "Mute=false", "VolumePercent=100.00",
                    "VolumedB=0.00"};
    if (!c.output) {
        stored.insert(stored.begin() + 2, "Gain=0.00");
    }
    EXPECT_EQ(port.storedOf(*port.node), stored);
    // A first start on an empty database writes nothing to the store's log.
    EXPECT_TRUE(port.store.log.lines().empty());
}

// An input with selector 0 or 1 defaults to HDMI (sent as 1). An output defaults to HDMI+ANALOG
// (3) with selector 0, HDMI (1) with selector 1 and ANALOG (2) with selector 2.
INSTANTIATE_TEST_SUITE_P(Ports, AudioInitialTest,
                         testing::Values(AudioInitialCase{"input", false, 0, "HDMI", 1},
                                         AudioInitialCase{"inputOfAVideoOnlyPort", false, 1, "HDMI", 1},
                                         AudioInitialCase{"output", true, 0, "HDMI+ANALOG", 3},
                                         AudioInitialCase{"outputOfAVideoOnlyPort", true, 1, "HDMI", 1},
                                         AudioInitialCase{"outputOfAnAudioOnlyPort", true, 2, "ANALOG", 2}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(AudioSettingsTest, aVideoOnlyPortSendsOnlyItsAudioMode)
{
    AudioPort port(true, 1);
    port.node->sendInitialAudioMode();
    EXPECT_EQ(port.fifo.take(), (Texts{"AudioMode=1", "AudioMode=1"})) << "the change, then the initial send";
    EXPECT_EQ(port.storedOf(*port.node), Texts{"AudioMode=HDMI"});
    // The volume still reads its default even though only the mode was stored.
    EXPECT_EQ(port.text("VolumedB"), "0.00");

    AudioPort stored(true, 2);
    stored.node->sendInitialSettings();
    EXPECT_EQ(AudioPort::set(*stored.node, "AudioMode", "OFF"), "OFF");
    stored.restart();
    // The fifo belongs to the fixture and survives restart, so this clears the messages from
    // before it. Only one message follows, because the stored OFF matches the node's start value.
    stored.fifo.take();
    stored.node->sendInitialAudioMode();
    EXPECT_EQ(stored.fifo.take(), Texts{"AudioMode=0"}) << "the stored mode, unchanged from the start value";
}

// ---- SETs ----

struct AudioSetCase {
    const char* name;
    bool output;
    const char* property;
    const char* text;
    const char* answer;
    Texts sent;
    bool sentAgain; // a repeat of the SET reaches the board again
};

class AudioSetTest : public testing::TestWithParam<AudioSetCase> {};

// After the initial sends are cleared, the same SET is made twice. The first must send c.sent; the
// repeat sends it again only when sentAgain is set. For example, "-200" dB is clamped, shown as
// "-95.62" and sent as -95.625.
TEST_P(AudioSetTest, levelsAlwaysReachTheBoardTheModeOnlyWhenItChanges)
{
    const AudioSetCase& c = GetParam();
    AudioPort port(c.output, 0);
    port.node->sendInitialSettings();
    port.fifo.take();
    EXPECT_EQ(AudioPort::set(*port.node, c.property, c.text), c.answer);
    EXPECT_EQ(port.fifo.take(), c.sent);
    EXPECT_EQ(AudioPort::set(*port.node, c.property, c.text), c.answer);
    EXPECT_EQ(port.fifo.take(), c.sentAgain ? c.sent : Texts{});
    // Error answers begin with "error"; a refused SET has no stored value to check.
    if (c.answer[0] != 'e') {
        EXPECT_EQ(port.storedValue(*port.node, c.property), c.answer);
    }
}

const AudioSetCase audioSetCases[] = {
    {"inputModeAnalog", false, "AudioMode", "analog", "ANALOG", {"AudioMode=2"}, false},
    {"outputModeBoth", true, "AudioMode", "HDMI+ANALOG", "HDMI+ANALOG", {}, false},
    {"outputModeHdmi", true, "AudioMode", "hdmi", "HDMI", {"AudioMode=1"}, false},
    {"inputModeBothRefused", false, "AudioMode", "HDMI+ANALOG", "error 4", {}, false},
    {"volumeBelowTheRange",
     false,
     "VolumedB",
     "-200",
     "-95.62",
     {"VolumeLeft=-95.625 VolumeRight=-95.625"},
     true},
    {"volumeAboveTheRange", true, "VolumedB", "6", "0.00", {"VolumeLeft=0 VolumeRight=0"}, true},
    {"volumeNoNumber", true, "VolumedB", "loud", "error 4", {}, false},
    {"volumeNotANumber", true, "VolumedB", "nan", "error 4", {}, false},
    {"percentFull", true, "VolumePercent", "100", "100.00", {"VolumeLeft=0 VolumeRight=0"}, true},
    {"balanceRight", true, "Balance", "100", "100", {"VolumeLeft=-95.625 VolumeRight=0"}, true},
    {"balanceBeyondLeft", false, "Balance", "-150", "-100", {"VolumeLeft=0 VolumeRight=-95.625"}, true},
    {"gainClamped", false, "Gain", "50", "35.00", {"Gain=35"}, true},
    {"outputHasNoGain", true, "Gain", "1", "error 2", {}, false},
    {"mute", true, "Mute", "true", "true", {"Mute=1"}, true},
};

INSTANTIATE_TEST_SUITE_P(Settings, AudioSetTest, testing::ValuesIn(audioSetCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(AudioSettingsTest, theLowestVolumeReadsZeroPercent)
{
    AudioPort port(false, 0);
    port.node->sendInitialSettings();
    // -200 dB is clamped to the minimum, which must show and store as 0 percent.
    EXPECT_EQ(AudioPort::set(*port.node, "VolumedB", "-200"), "-95.62");
    EXPECT_EQ(port.text("VolumePercent"), "0.00");
    EXPECT_EQ(port.storedValue(*port.node, "VolumePercent"), "0.00");
}

// ---- factory defaults and restarts ----

TEST(AudioSettingsTest, factoryDefaultsPutsEveryLevelAndTheModeBack)
{
    // An audio-only output starts in ANALOG. Every change below moves a setting away from its
    // default, so factoryDefaults has something to put back.
    AudioPort port(true, 2);
    port.node->sendInitialSettings();
    const std::pair<const char*, const char*> changes[] = {
        {"AudioMode", "HDMI"}, {"VolumedB", "-30"}, {"Balance", "-40"}, {"Mute", "true"}};
    for (const auto& [name, text] : changes) {
        // rfind with position 0 tests for a leading "error", so any refused change stops the test.
        ASSERT_EQ(AudioPort::set(*port.node, name, text).rfind("error", 0), std::string::npos) << name;
    }
    port.fifo.take();
    EXPECT_EQ(AudioPort::call(*port.node, "factoryDefaults"), "ok");
    // Each level is reset and sent on its own; the last volume sent has them all back.
    const Texts sent = port.fifo.take();
    // Five messages: the mode first, then the reset levels, of which exactly one is the mute.
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent.front(), "AudioMode=2");
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "Mute=0"), 1);
    const auto lastVolume = std::find_if(
        sent.rbegin(), sent.rend(), [](const std::string& text) { return text.rfind("Volume", 0) == 0; });
    ASSERT_NE(lastVolume, sent.rend());
    EXPECT_EQ(*lastVolume, "VolumeLeft=0 VolumeRight=0");
    EXPECT_EQ(port.storedOf(*port.node), (Texts{"AudioMode=ANALOG", "Balance=0", "Mute=false",
                                                "VolumePercent=100.00", "VolumedB=0.00"}));
    // The factoryDefaults method carries an empty description.
    EXPECT_EQ(port.node->getMethod("factoryDefaults")->getDescription(), std::string());
}

struct RestartCase {
    const char* volumedB;       // as set
    const char* percent;        // as shown before the restart
    const char* loadedVolumedB; // as shown after it
    const char* loadedPercent;
};

class AudioRestartTest : public testing::TestWithParam<RestartCase> {};

TEST_P(AudioRestartTest, aRestartKeepsEveryStoredLevelAndTheStoredVolumedBOverItsRoundedPercentage)
{
    AudioPort port(false, 0);
    port.node->sendInitialSettings();
    // Each volume is given in its shown two-decimal form, so the answer must equal the input.
    ASSERT_EQ(AudioPort::set(*port.node, "VolumedB", GetParam().volumedB), GetParam().volumedB);
    ASSERT_EQ(AudioPort::set(*port.node, "Balance", "30"), "30");
    ASSERT_EQ(AudioPort::set(*port.node, "Gain", "-3"), "-3.00");
    ASSERT_EQ(AudioPort::set(*port.node, "AudioMode", "ANALOG"), "ANALOG");
    EXPECT_EQ(port.text("VolumePercent"), GetParam().percent);
    port.restart();
    // The commit counter is reset so only the loading start counts, and it must make exactly one
    // commit.
    port.commits = 0;
    port.node->sendInitialSettings();
    EXPECT_EQ(port.commits, 1);
    EXPECT_EQ(port.text("VolumedB"), GetParam().loadedVolumedB);
    EXPECT_EQ(port.text("VolumePercent"), GetParam().loadedPercent);
    EXPECT_EQ(port.text("Balance"), "30");
    EXPECT_EQ(port.text("Gain"), "-3.00");
    EXPECT_EQ(port.text("AudioMode"), "ANALOG");
}

// -0.5 dB reads above 100 %: were the clamped percentage loaded after the volume in dB, a
// restart would bring the stored volume back as 0 dB (lost setting).
INSTANTIATE_TEST_SUITE_P(Volumes, AudioRestartTest,
                         testing::Values(RestartCase{"-20.00", "32.27", "-20.00", "32.27"},
                                         RestartCase{"-0.50", "108.36", "-0.50", "108.36"},
                                         RestartCase{"-95.62", "0.00", "-95.62", "0.00"}));

// ---- a board queue that is full; texts ----

TEST(AudioSettingsTest, aRefusedSendIsNotReportedAndTheSettingHolds)
{
    AudioPort port(false, 0);
    port.node->sendInitialSettings();
    (void)port.fifo.take();
    // While full is set, every send is refused. The SETs must still succeed, show their value and
    // be stored.
    port.fifo.full = true;
    EXPECT_EQ(AudioPort::set(*port.node, "Mute", "true"), "true");
    EXPECT_EQ(AudioPort::set(*port.node, "AudioMode", "OFF"), "OFF");
    EXPECT_EQ(AudioPort::set(*port.node, "Gain", "3"), "3.00");
    EXPECT_EQ(port.storedValue(*port.node, "AudioMode"), "OFF");
    EXPECT_EQ(port.storedValue(*port.node, "Mute"), "true");
    EXPECT_EQ(port.storedValue(*port.node, "Gain"), "3.00");
    EXPECT_EQ(port.fifo.take(), Texts{});
    EXPECT_TRUE(port.store.log.lines().empty()) << "nothing is logged";

    // Room again: the next change goes alone; the refused ones are not sent again.
    port.fifo.full = false;
    // Once there is room, only this change is sent; the mute and gain that were refused earlier
    // are not sent again.
    EXPECT_EQ(AudioPort::set(*port.node, "AudioMode", "HDMI"), "HDMI");
    EXPECT_EQ(port.fifo.take(), Texts{"AudioMode=1"});
    EXPECT_TRUE(port.store.log.lines().empty());
}

TEST(AudioSettingsTest, theModesTextFollowsTheDirection)
{
    AudioPort input(false, 0);
    AudioPort output(true, 0);
    // Only an output offers HDMI+ANALOG, and the two directions describe the mode differently.
    EXPECT_STREQ(input.node->getProperty("AudioMode")->getDescription(),
                 "[\"OFF\" | \"HDMI\" | \"ANALOG\"] Set the source of embedded audio sent to the crosspoint");
    EXPECT_STREQ(
        output.node->getProperty("AudioMode")->getDescription(),
        "[\"OFF\" | \"HDMI\" | \"ANALOG\" | \"HDMI+ANALOG\"] Set the destinations of the output audio");
    EXPECT_STREQ(input.node->getProperty("Mute")->getDescription(), "<boolean> True value mutes the audio");
    EXPECT_STREQ(input.node->getProperty("Gain")->getDescription(), "<gain_in_dB> Sets the input gain.");
}

} // namespace

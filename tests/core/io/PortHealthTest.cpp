/*
 * Tests port health monitoring, the firmware information node and the log-level settings node.
 * HealthFixture wires an EzrIoHealth to a status accessor: each StatusMessage is copied into the
 * accessor's own message and marked received, and the accessor passes it on to the health object
 * registered as its callback. The port kind, the audio options and later settings decide which
 * quantities are shown and where their limits lie, and a change of alarm state writes a log line.
 * EzrIoAir takes firmware information messages, and EzrIoLogSettingsNode keeps levels across nodes
 * and pushes them to an IoLogLevelsInterface.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "EzrPbCommon/Controller/Linux/PbStatusMessageReceiverMeasurementAccessor.hpp"
#include "EzrPbCommon/FirmwareInfoMessage.pb.h"
#include "EzrPbCommon/StatusMessage.pb.h"
#include "ManualTimerService.hpp"
#include "PbMediaPort/Controller/Linux/PbMediaReceivers.hpp"
#include "RecordingLog.hpp"
#include "SettingsStore.hpp"
#include "TempRoot.hpp"
#include "hardware/health/HealthNode.hpp"
#include "io/EzrIoAir.hpp"
#include "io/EzrIoHealth.hpp"
#include "io/EzrIoLogSettingsNode.hpp"
#include "nodes/Property.hpp"

namespace {

// Indexed by channel: allNames[3] is Voltage2_3V3, the 3.3 V reading that measurement(3) checks,
// so the loops below can name each channel.
const char* const allNames[] = {"Temperature0", "Voltage0_5V0", "Voltage1_5V0", "Voltage2_3V3",
                                "Voltage3_1V3", "Voltage4_1V0", "Voltage5_3V3", "Voltage6_1V2",
                                "Voltage7_1V1", "Voltage8_1V5", "Voltage9_2V5", "Voltage10_3V3",
                                "Voltage11_3V3"};

std::string textOf(Property& property)
{
    // Zero-filled so the text is terminated wherever toString stops; its return value is ignored.
    char text[Property::textBufferSize] = {};
    (void)property.toString(text, sizeof text);
    return text;
}

struct HealthFixture {
    explicit HealthFixture(bool isOutput, EzrIoPortChipKind kind, bool analogAudio = true,
                           bool audioOnly = false)
        : accessor(isOutput, 0)
    {
        EzrIoHealth::Setup setup;
        setup.access = &accessor;
        setup.isOutput = isOutput;
        setup.chipKind = kind;
        setup.hasAnalogAudio = analogAudio;
        setup.audioOnly = audioOnly;
        setup.timers = &timers;
        setup.log = &log;
        // The health object is made after the accessor and then registered as its callback; status
        // messages reach it only after this.
        health = std::make_unique<EzrIoHealth>(setup);
        accessor.setCallback(health.get());
    }

    void status(const StatusMessage& message)
    {
        StatusMessage copy = message;
        google::protobuf::MessageLite* own = nullptr;
        // The accessor hands out its own message for type 52. The fixture fills it and reports a
        // good parse, mirroring the accept and received calls a relay makes.
        ASSERT_TRUE(accessor.accept(52, &own));
        static_cast<StatusMessage*>(own)->CopyFrom(copy);
        accessor.received(own, true);
    }

    std::set<std::string> shown()
    {
        std::set<std::string> names;
        for (const char* name : allNames) {
            // A quantity counts as shown when the health node has a property of that name.
            if (health->healthNode()->findProperty(name) != nullptr) {
                names.insert(name);
            }
        }
        return names;
    }

    size_t errors() const
    {
        size_t count = 0;
        for (const auto& line : log.lines()) {
            // Counts level-3 lines, the lines a change of alarm state adds in the tests below.
            count += line.level == 3 ? 1 : 0;
        }
        return count;
    }

    // Declared in this order so timers, log and accessor exist before the constructor body builds
    // health from them, and health is destroyed first.
    ManualTimerService timers;
    RecordingLog log;
    PbStatusMessageReceiverMeasurementAccessor accessor;
    std::unique_ptr<EzrIoHealth> health;
};

struct ShownCase {
    const char* name;
    bool isOutput;
    EzrIoPortChipKind kind;
    bool analogAudio;
    bool audioOnly;
    std::set<std::string> shown;
};

class PortHealthShownTest : public testing::TestWithParam<ShownCase> {};

TEST_P(PortHealthShownTest, ThePortKindChoosesTheShownQuantities)
{
    const ShownCase& c = GetParam();
    HealthFixture fixture(c.isOutput, c.kind, c.analogAudio, c.audioOnly);
    EXPECT_EQ(fixture.shown(), c.shown);
    EXPECT_EQ(fixture.health->temperature(), 0.0f) << "0 before the first status";
    StatusMessage empty;
    fixture.status(empty);
    // Channel 0 is the temperature. Every hidden supply must read 0 without an error, even after a
    // status that carries nothing.
    for (uint32_t channel = 1; channel < EzrIoHealth::channelCount; ++channel) {
        if (c.shown.count(allNames[channel]) == 0) {
            EXPECT_FALSE(fixture.health->measurement(channel).isError())
                << allNames[channel] << " reads 0 unseen";
            EXPECT_EQ(fixture.health->measurement(channel).value(), 0.0f);
        }
    }
}

// What a healthy board reports, every supply at its rail. The Sii and DisplayPort ports show
// power1V3 as "Voltage4_1V0": the 1.3 V their boards report there is no alarm either.
TEST_P(PortHealthShownTest, AHealthyBoardRaisesNoAlarm)
{
    const ShownCase& c = GetParam();
    HealthFixture fixture(c.isOutput, c.kind, c.analogAudio, c.audioOnly);
    StatusMessage healthy;
    // Readings are in hundredths of a volt, so 330 is 3.30 V, and the temperature is in whole
    // degrees.
    healthy.set_temperature(41);
    healthy.set_hdmi5v(500);
    healthy.set_power5v(501);
    healthy.set_power3v3(330);
    healthy.set_power1v3(130);
    healthy.set_audio3v3(330);
    healthy.set_power1v2(120);
    healthy.set_power1v1(110);
    healthy.set_power1v5(150);
    healthy.set_power2v5(250);
    healthy.set_dp3v3(330);
    healthy.set_au3v3(330);
    // Sent three times, so the board must stay clear over repeated readings.
    for (int i = 0; i < 3; ++i) {
        fixture.status(healthy);
    }
    for (uint32_t channel = 0; channel < EzrIoHealth::channelCount; ++channel) {
        EXPECT_FALSE(fixture.health->measurement(channel).isWarning()) << allNames[channel];
        EXPECT_FALSE(fixture.health->measurement(channel).isError()) << allNames[channel];
    }
    // The streamed text is evaluated only when the expectation fails, that is when the log has a
    // line, so front() then has one to read.
    EXPECT_TRUE(fixture.log.lines().empty()) << fixture.log.lines().front().text;

    // The 1.3 V rail held to its own limits under either name: 1.55 V is an error of both.
    healthy.set_power1v3(155);
    fixture.status(healthy);
    EXPECT_TRUE(fixture.health->measurement(4).isError());
    EXPECT_TRUE(fixture.health->measurement(5).isError());
}

// Compared with siiOutputVideoOnly, the audio-only output drops Voltage0_5V0 and adds
// Voltage5_3V3. Among these cases, only the DisplayPort output shows the 1V1, 1V5 and 2V5 rails
// and the last two 3V3 rails.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortHealthShownTest,
    testing::Values(
        ShownCase{"dpOutput",
                  true,
                  EzrIoPortChipKind::Dp,
                  true,
                  false,
                  {"Temperature0", "Voltage2_3V3", "Voltage7_1V1", "Voltage8_1V5", "Voltage9_2V5",
                   "Voltage10_3V3", "Voltage11_3V3"}},
        ShownCase{
            "epOutputWithAudio",
            true,
            EzrIoPortChipKind::Ep,
            true,
            false,
            {"Temperature0", "Voltage0_5V0", "Voltage1_5V0", "Voltage2_3V3", "Voltage3_1V3", "Voltage5_3V3"}},
        ShownCase{"siiOutputVideoOnly",
                  true,
                  EzrIoPortChipKind::Sii,
                  false,
                  false,
                  {"Temperature0", "Voltage0_5V0", "Voltage1_5V0", "Voltage2_3V3", "Voltage4_1V0"}},
        ShownCase{"audioOnlyOutput",
                  true,
                  EzrIoPortChipKind::Sii,
                  true,
                  true,
                  {"Temperature0", "Voltage1_5V0", "Voltage2_3V3", "Voltage4_1V0", "Voltage5_3V3"}},
        ShownCase{"epInput",
                  false,
                  EzrIoPortChipKind::Ep,
                  true,
                  false,
                  {"Temperature0", "Voltage1_5V0", "Voltage2_3V3", "Voltage3_1V3", "Voltage5_3V3"}},
        ShownCase{"dpInput",
                  false,
                  EzrIoPortChipKind::Dp,
                  false,
                  false,
                  {"Temperature0", "Voltage1_5V0", "Voltage2_3V3", "Voltage4_1V0", "Voltage6_1V2"}}),
    [](const testing::TestParamInfo<ShownCase>& caseInfo) { return caseInfo.param.name; });

TEST(PortHealthTest, ReadingsShowWithLimitsMinimumAndMaximum)
{
    HealthFixture fixture(false, EzrIoPortChipKind::Sii);
    StatusMessage message;
    message.set_temperature(45);
    message.set_power3v3(330);
    fixture.status(message);
    HealthNode& node = *fixture.health->healthNode();
    // After one reading of 45, the last two fields, the minimum and the maximum, both read 45.00.
    EXPECT_EQ(textOf(*node.findProperty("Temperature0")), "45.00 C;0.00;70.00;0.00;80.00;45.00;45.00");
    // 330 becomes 3.30 V; only the value and unit are compared.
    EXPECT_EQ(textOf(*node.findProperty("Voltage2_3V3")).substr(0, 6), "3.30 V");
    EXPECT_EQ(fixture.health->temperature(), 45.0f);
    EXPECT_FALSE(fixture.health->measurement(0).isError());
    EXPECT_FALSE(fixture.health->measurement(3).isError());
    EXPECT_FALSE(fixture.health->measurement(3).isWarning());
    // Counted before the change, so only the line that change adds is measured.
    const size_t before = fixture.errors();
    // 360 is 3.60 V.
    message.set_power3v3(360);
    fixture.status(message);
    EXPECT_TRUE(fixture.health->measurement(3).isError()) << "3.6 V is past the error limit";
    EXPECT_EQ(fixture.errors(), before + 1) << "one line for the change of state";
    EXPECT_FALSE(fixture.health->measurement(1).isError()) << "an input never reads the 5 V output";
}

TEST(PortHealthTest, ADisplayPortOutputHasWiderSupplyLimits)
{
    HealthFixture dp(true, EzrIoPortChipKind::Dp);
    HealthFixture hdmi(true, EzrIoPortChipKind::Sii);
    StatusMessage message;
    // 355 is 3.55 V: a warning on the DisplayPort output but already an error on the Sii output,
    // which is how the wider DP limits show.
    message.set_power3v3(355);
    dp.status(message);
    hdmi.status(message);
    EXPECT_TRUE(dp.health->measurement(3).isWarning());
    EXPECT_FALSE(dp.health->measurement(3).isError());
    EXPECT_TRUE(hdmi.health->measurement(3).isError());
}

TEST(PortHealthTest, TheBoardsSettingsMoveTheLowLimitsOfUnusedSupplies)
{
    HealthFixture output(true, EzrIoPortChipKind::Ep);
    VideoSettingsMessage settings;
    PbVideoSettings view(&settings);
    // With Enable5V at 2, a 0 on the 5 V output, measurement 1, passes; with 1, the same 0 is an
    // error on the next status.
    view.setEnable5V(2);
    output.health->update(view);
    StatusMessage message;
    message.set_hdmi5v(0);
    output.status(message);
    EXPECT_FALSE(output.health->measurement(1).isError()) << "5 V disabled: 0 is expected";
    view.setEnable5V(1);
    output.health->update(view);
    // New settings apply to the next status, so the same zero reading is sent again to see them.
    output.status(message);
    EXPECT_TRUE(output.health->measurement(1).isError());

    HealthFixture input(false, EzrIoPortChipKind::Sii);
    AudioSettingsMessage audio;
    PbAudioSettings audioView(&audio);
    // Audio mode 1 lets the analog supply, measurement 6 or Voltage5_3V3, read 0; mode 3 turns
    // that same 0 into an error.
    audioView.setAudioMode(1);
    input.health->update(audioView);
    StatusMessage silent;
    silent.set_audio3v3(0);
    input.status(silent);
    EXPECT_FALSE(input.health->measurement(6).isError()) << "HDMI audio only: the analog supply may be off";
    audioView.setAudioMode(3);
    input.health->update(audioView);
    input.status(silent);
    EXPECT_TRUE(input.health->measurement(6).isError());
}

// ---- AIR ----

TEST(IoAirTest, AFirmwareInfoChangesOnlyTheFieldsItCarries)
{
    EzrIoAir air;
    google::protobuf::MessageLite* own = nullptr;
    // EzrIoAir refuses type 52 and takes 53, handing out its own FirmwareInfoMessage.
    EXPECT_FALSE(air.accept(52, &own));
    ASSERT_TRUE(air.accept(53, &own));
    auto* message = static_cast<FirmwareInfoMessage*>(own);
    message->set_firmwarename("IB-HDMI");
    message->set_dateofrelease("Mar 14 2016 and a much longer tail");
    message->set_optimiselevel(0x103);
    air.received(own, true);
    message->Clear();
    message->set_firmwareversion("1.2.3");
    // The second message carries only the version, so the name from the first stays.
    air.received(own, true);
    message->Clear();
    message->set_firmwarename("ignored");
    // A failed parse is dropped, so "ignored" never reaches FirmwareName.
    air.received(own, false);

    EXPECT_EQ(textOf(*air.findProperty("FirmwareName")), "IB-HDMI");
    EXPECT_EQ(textOf(*air.findProperty("FirmwareVersion")), "1.2.3");
    EXPECT_TRUE(air.isFirmwareVersionReceived());
    // The release text is cut to its first 15 characters.
    EXPECT_EQ(textOf(*air.findProperty("DateOfRelease")), "Mar 14 2016 and");
    // 0x103 & 0xFF = 0x03.
    EXPECT_EQ(textOf(*air.findProperty("OptimiseLevel")), "3") << "the low 8 bits";
    EXPECT_TRUE(air.findProperty("FirmwareName")->isReadOnly());
}

// ---- IOLOGSETTINGS ----

struct RecordingLevels : IoLogLevelsInterface {
    void setLogMinimumLevel(int32_t level) override { calls.push_back("log " + std::to_string(level)); }
    void setSystemLogMinimumLevel(int32_t level) override
    {
        calls.push_back("system " + std::to_string(level));
    }
    // Each setter call is recorded as text, so both the order and the values can be compared.
    std::vector<std::string> calls;
};

struct LogSettingsTest : testing::Test {
    // root and store live for the whole test, and the levels one node sets are still there for the
    // node makeNode builds next.
    TempRoot root;
    SettingsStore store{root};
    std::shared_ptr<Qx3Node> top = std::make_shared<Qx3Node>("");
    std::shared_ptr<Qx3Node> management = std::make_shared<Qx3Node>("MANAGEMENT");
    RecordingLevels levels;
    std::shared_ptr<EzrIoLogSettingsNode> node;

    // management hangs under the top node before any log node is added.
    void SetUp() override { top->addChild(management); }
    // Removes the last node so management does not keep it.
    void TearDown() override { management->removeChild(node); }
    void makeNode()
    {
        // Keeps one log node under management at a time: the old one goes first, and the recorded
        // calls restart.
        if (node) {
            management->removeChild(node);
        }
        levels.calls.clear();
        node = std::make_shared<EzrIoLogSettingsNode>(&levels);
        management->addChild(node);
    }
    Qx3ErrorCode set(const char* name, const std::string& value)
    {
        std::string text = value;
        // The text is padded with zeros to the full property buffer size, while only the value's
        // own length is passed.
        text.resize(Property::textBufferSize);
        return node->setProperty(name, text.data(), static_cast<uint32_t>(value.size()), 0);
    }
};

TEST_F(LogSettingsTest, LevelsStartAtErrorAreKeptAndResetAfterAPackageChange)
{
    makeNode();
    // applyLevels(false) pushes the stored levels through both setters in order, and a fresh store
    // starts both at 3.
    node->applyLevels(false);
    EXPECT_EQ(levels.calls, (std::vector<std::string>{"log 3", "system 3"}));
    levels.calls.clear();
    // A set takes effect at once: DEBUG reaches the ports as 0, through the log setter only.
    EXPECT_EQ(set("GlobalLogMinimumLevel", "DEBUG"), Qx3Error::success);
    EXPECT_EQ(levels.calls, (std::vector<std::string>{"log 0"}));
    EXPECT_NE(set("GlobalSystemLogMinimumLevel", "LOUD"), Qx3Error::success);
    EXPECT_EQ(levels.calls.size(), 1u) << "a level outside the table reaches no port";

    makeNode();
    node->applyLevels(false);
    EXPECT_EQ(levels.calls, (std::vector<std::string>{"log 0", "system 3"}))
        << "stored levels go to every port at each start, both setters called";
    EXPECT_EQ(node->globalLogMinimumLevel().getNumericValue(), 0) << "kept over a restart";

    makeNode();
    // applyLevels(true) resets both levels to 3 and stores the reset, so the next start without a
    // change also gives 3.
    node->applyLevels(true);
    EXPECT_EQ(levels.calls, (std::vector<std::string>{"log 3", "system 3"})) << "a package change resets all";
    makeNode();
    node->applyLevels(false);
    EXPECT_EQ(levels.calls, (std::vector<std::string>{"log 3", "system 3"}));
    EXPECT_EQ(node->globalLogMinimumLevel().getNumericValue(), 3) << "the reset was stored";
}

} // namespace

/*
 * Tests the output port's HDCP, mute and switch messages and the GUI status word. The HDCP tests
 * drive EzrOutputHdcpManager directly: update feeds the sink's video status, setAlwaysEncrypt sets
 * the setting, and fillSettings applies the source's PortConfig. The manager sends a settings
 * message only when its decision changes, unless sending is forced. The port tests build an
 * EzrOutputPort from frame row 29 and call init in SetUp. Each SentMessages call returns only what
 * was queued since the previous one. The GUI cases feed nextWord a prior word and one status.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EzrPbCommon/BootConfigMessage.pb.h"
#include "EzrPbCommon/Controller/Linux/PbBootConfig.hpp"
#include "Lock/ScopedLock.hpp"
#include "PbMediaPort/Controller/Linux/PbMediaReceivers.hpp"
#include "RecordingLog.hpp"
#include "SentMessages.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "io/EzrIoModuleBootConfigResult.hpp"
#include "io/EzrOutputHdcpManager.hpp"
#include "io/EzrOutputPort.hpp"
#include "io/EzrPortGuiStatusGenerator.hpp"

namespace {

using Texts = std::vector<std::string>;

// Builds a PortConfig for a source; only the HDCP version and stream type must be given, and the
// link values and mute default to 0 or false.
PortConfig source(uint32_t hdcpVersion, uint32_t streamType, uint32_t tmdsClockRatio = 0,
                  bool scrambling = false, bool mute = false)
{
    PortConfig config;
    config.hdcpVersion = hdcpVersion;
    config.hdcp2StreamType = streamType;
    config.tmdsClockRatio = tmdsClockRatio;
    config.scrambling = scrambling;
    config.mute = mute;
    return config;
}

// ---- HDCP decision ----

struct HdcpCase {
    // One row of the decision table: the setting, the source's HDCP version and stream type, the
    // sink's version, then the expected mode and stream type.
    const char* name;
    bool always;
    uint32_t sourceVersion;
    uint32_t sourceStreamType;
    uint32_t sinkVersion;
    uint32_t mode;
    uint32_t streamType;
};

class HdcpDecisionTest : public testing::TestWithParam<HdcpCase> {};

TEST_P(HdcpDecisionTest, SourceSinkAndSettingGiveTheModeAndStreamType)
{
    const HdcpCase& c = GetParam();
    Mutex lock;
    // The manager is given the same mutex the test holds around fillSettings below.
    EzrOutputHdcpManager manager(nullptr, lock);
    VideoStatusMessage status;
    PbVideoStatus view(&status);
    view.setMaxSupportedHdcpVersion(c.sinkVersion);
    // The sink's highest supported HDCP version reaches the manager only through a video status.
    manager.update(view);
    manager.setAlwaysEncrypt(c.always);
    VideoSettingsMessage message;
    PbVideoSettings settings(&message);
    const PortConfig config = source(c.sourceVersion, c.sourceStreamType);
    {
        // fillSettings runs with the manager's mutex held.
        ScopedLock hold(lock);
        manager.fillSettings(&config, settings);
    }
    const EzrOutputHdcpManager::Decision decision = manager.decision();
    EXPECT_EQ(decision.mode, c.mode);
    EXPECT_EQ(decision.streamType, c.streamType);
}

// In the auto rows the mode follows the source: version 2 with stream type 1 gives mode 3 and
// stream type 1 whatever the sink offers. In the always rows the mode is the larger of the source
// and sink versions and never 3; for example, source 2 with sink 1 gives mode 2.
INSTANTIATE_TEST_SUITE_P(Cases, HdcpDecisionTest,
                         testing::Values(HdcpCase{"autoUnprotected", false, 0, 1, 2, 0, 0},
                                         HdcpCase{"auto14", false, 1, 1, 2, 1, 0},
                                         HdcpCase{"auto22Type0", false, 2, 0, 0, 2, 0},
                                         HdcpCase{"auto22Type1IsStrict", false, 2, 1, 0, 3, 1},
                                         HdcpCase{"auto23Type1IsStrict", false, 3, 1, 2, 3, 1},
                                         HdcpCase{"alwaysUnprotectedTakesTheSink", true, 0, 0, 2, 2, 0},
                                         HdcpCase{"alwaysSourceLargerIsNeverStrict", true, 2, 1, 1, 2, 1},
                                         HdcpCase{"alwaysNothingAnywhere", true, 0, 0, 0, 0, 0},
                                         HdcpCase{"alwaysSink14", true, 0, 0, 1, 1, 0}),
                         [](const testing::TestParamInfo<HdcpCase>& caseInfo) {
                             return caseInfo.param.name;
                         });

class RingTest : public testing::Test {
protected:
    // 2^10 = 1024 bytes matches the 10; each settings message the output sends lands in this ring.
    alignas(1024) uint8_t buffer_[1024] = {};
    ByteRingBuffer ring_{buffer_, 10};
    QxPbFifoOutput output_{&ring_, nullptr};
};

TEST_F(RingTest, TheHdcpManagerSendsOnlyRealChangesButAlwaysWhenForced)
{
    Mutex lock;
    EzrOutputHdcpManager manager(&output_, lock);
    VideoStatusMessage status;
    PbVideoStatus view(&status);
    view.setMaxSupportedHdcpVersion(2);
    manager.update(view);
    manager.update(view);
    EXPECT_EQ(SentMessages::videoSettings(&ring_), Texts({"hdcpMode: HdcpMode_None hdcp2StreamType: 0"}))
        << "the first decision counts as a change, the same status again does not";
    // With sink version 2, turning always-encrypt on moves the mode to 2.2. The repeated true is
    // no change, and false returns to none, so two messages go out.
    manager.setAlwaysEncrypt(true);
    manager.setAlwaysEncrypt(true);
    manager.setAlwaysEncrypt(false);
    EXPECT_EQ(SentMessages::videoSettings(&ring_), Texts({"hdcpMode: HdcpMode_2_2 hdcp2StreamType: 0",
                                                          "hdcpMode: HdcpMode_None hdcp2StreamType: 0"}));
    // send(true) forces a message even though the decision has not changed.
    manager.send(true);
    EXPECT_EQ(SentMessages::videoSettings(&ring_), Texts({"hdcpMode: HdcpMode_None hdcp2StreamType: 0"}));
    // Clearing the status drops the sink version, but the decision stays at none, so nothing is
    // sent.
    status.Clear();
    manager.update(view);
    EXPECT_TRUE(SentMessages::videoSettings(&ring_).empty())
        << "a status without the field reads as version 0";
}

// ---- the output port ----

// Frame row 29: output board 1 is an HDMI board.
class OutputPortTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Row 29 must exist in the frame table, or every test here stops in SetUp.
        const FrameDescriptor* frame = frameDescriptorOfRow(29);
        ASSERT_NE(frame, nullptr);
        EzrIoPort::Setup setup;
        setup.addonVersion = 20;
        setup.result = &result_;
        setup.frame = frame;
        setup.log = &log_;
        // init takes the port's own shared pointer and its parent node, and returns 0 on success.
        port_ = std::make_shared<EzrOutputPort>(setup);
        ASSERT_EQ(port_->init(port_, &parent_), 0);
    }

    // Detaches the port so the parent node does not keep it past the test.
    void TearDown() override { parent_.removeChild(port_); }

    // Reports a finished boot of new firmware on a board that is not DisplayPort, after which the
    // port sends its initial settings.
    void bootDone()
    {
        BootConfigMessage done;
        done.set_isbootdone(true);
        done.set_isnewfw(true);
        done.set_isdpport(false);
        port_->onBootConfig(PbBootConfig(&done));
    }

    // Returns the video settings messages queued on the port's link since the previous call.
    Texts sent() { return SentMessages::videoSettings(port_->link().getOutputBuffer()); }

    RecordingLog log_;
    EzrIoModuleBootConfigResult result_{"OB1", &log_};
    Qx3Node parent_{"OB1"};
    std::shared_ptr<EzrOutputPort> port_;
};

TEST_F(OutputPortTest, ASwitchTellsTheBoardWhatTheNewSourceNeedsOnce)
{
    const PortConfig hdcp22 = source(2, 1, 1, true);
    // prepareSwitch before a new config makes the port send its hardware index first. That is
    // followed by one message with the source's HDCP mode, stream type and expected link.
    port_->prepareSwitch();
    port_->setPortConfig(&hdcp22);
    EXPECT_EQ(sent(), Texts({"portHardwareIndex: 0",
                             "hdcpMode: HdcpMode_2_2_Strict expectedScrambling: true "
                             "expectedTmdsClockRatio: TmdsBitClockRatio_1_40 hdcp2StreamType: 1"}));

    // The same source again, and a disconnect: empty messages, the state stays.
    port_->prepareSwitch();
    port_->setPortConfig(&hdcp22);
    port_->prepareSwitch();
    port_->setPortConfig(nullptr);
    EXPECT_EQ(sent(), Texts({"portHardwareIndex: 0", "", "portHardwareIndex: 0", ""}));

    // A change of the HDCP version alone resends the expected link values with the new mode.
    const PortConfig hdcp14 = source(1, 0, 1, true);
    // Without prepareSwitch, no index message comes first.
    port_->setPortConfig(&hdcp14);
    EXPECT_EQ(sent(), Texts({"hdcpMode: HdcpMode_1_4 expectedScrambling: true "
                             "expectedTmdsClockRatio: TmdsBitClockRatio_1_40 hdcp2StreamType: 0"}));
}

struct MuteStep {
    const char* action; // "out", "in" (source mute through a switch), "unmuteOut", "unmuteIn"
    const char* sent;   // the one expected message, "-" for none
};

TEST_F(OutputPortTest, OneMuteMessagePerChangeOfTheCombinedMute)
{
    // Drains the boot's initial settings, and below the first config's messages, so each step sees
    // only its own.
    bootDone();
    (void)sent();
    const PortConfig muted = source(0, 0, 0, false, true);
    const PortConfig unmuted = source(0, 0);
    port_->setPortConfig(&unmuted);
    (void)sent();
    // Combined mute is output mute or source mute. out sets it (mute true). in adds a second
    // cause, so only an empty switch message goes. unmuteOut leaves the source's mute, so nothing
    // goes. unmuteIn clears the last cause (mute false). Then in mutes again, and out adds
    // nothing.
    const MuteStep steps[] = {
        {"out", "mute: true"},       {"in", ""},           {"unmuteOut", "-"},
        {"unmuteIn", "mute: false"}, {"in", "mute: true"}, {"out", "-"},
    };
    for (const MuteStep& step : steps) {
        const std::string action = step.action;
        if (action == "out" || action == "unmuteOut") {
            port_->setMute(action == "out");
        } else {
            port_->setPortConfig(action == "in" ? &muted : &unmuted);
        }
        // A "-" entry means the step must send nothing at all.
        const Texts expected = std::string(step.sent) == "-" ? Texts{} : Texts{step.sent};
        EXPECT_EQ(sent(), expected) << "after " << action;
    }
}

// The mute parts of what a board got: its whole settings message's and the mute messages.
Texts mutes(const Texts& sent)
{
    Texts found;
    for (const std::string& text : sent) {
        // Keeps the text from "mute: " to its end, so a whole settings message contributes only
        // its mute part.
        const size_t at = text.find("mute: ");
        if (at != std::string::npos) {
            found.push_back(text.substr(at));
        }
    }
    return found;
}

TEST_F(OutputPortTest, TheInitialSettingsEndWithTheCombinedMuteTheExpectedLinkAndTheHdcpDecision)
{
    // A mute before boot is held: nothing is sent until the board reports a finished boot.
    port_->setMute(true);
    EXPECT_TRUE(sent().empty());
    bootDone();
    Texts got = sent();
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(mutes(got), Texts({"mute: false", "mute: true"}))
        << "the settings' whole message, then the pending mute over it";
    // The last two messages are the expected link values and then the HDCP decision.
    EXPECT_EQ(Texts(got.end() - 2, got.end()),
              Texts({"expectedScrambling: false expectedTmdsClockRatio: TmdsBitClockRatio_1_10",
                     "hdcpMode: HdcpMode_None hdcp2StreamType: 0"}));

    // A board that reboots while muted is muted again; once unmuted, it gets no extra mute.
    bootDone();
    EXPECT_EQ(mutes(sent()), Texts({"mute: false", "mute: true"}));
    port_->setMute(false);
    EXPECT_EQ(sent(), Texts({"mute: false"}));
    bootDone();
    EXPECT_EQ(mutes(sent()), Texts({"mute: false"}));
}

TEST_F(OutputPortTest, TheHdcpManagerHearsTheOutputsStatusFirst)
{
    // The manager is listener 0 and the port's own listener is 1. Listeners run in order, so the
    // port reads an HDCP decision already updated for the same status.
    ASSERT_GE(port_->videoStatusReceiver().listenerCount(), 2u);
    EXPECT_EQ(port_->videoStatusReceiver().listenerAt(0), &port_->hdcpManager());
    EXPECT_EQ(port_->videoStatusReceiver().listenerAt(1), port_->selfListener());
}

// ---- GUI status word ----

struct GuiCase {
    const char* name;
    bool displayPort;
    bool signalPresent;
    int signalType;  // -1 absent
    float clockMHz;  // < 0 absent
    int dpLinkRate;  // -1 absent
    uint32_t before; // the word already kept
    uint32_t after;
};

class GuiStatusTest : public testing::TestWithParam<GuiCase> {};

TEST_P(GuiStatusTest, TheSignalSummarySitsInTheLowFourBits)
{
    const GuiCase& c = GetParam();
    VideoStatusMessage message;
    PbVideoStatus status(&message);
    // A negative entry marks an absent field, which is left unset so the view reports it missing.
    if (c.signalType >= 0) {
        status.setSignalType(static_cast<uint32_t>(c.signalType));
    }
    // A NaN compares false with everything, so !(c < 0) lets it through while a negative clock
    // stays absent.
    if (!(c.clockMHz < 0)) { // NaN is a reading too
        status.setPixelClock(c.clockMHz);
    }
    if (c.dpLinkRate >= 0) {
        status.setDpLinkRate(static_cast<uint32_t>(c.dpLinkRate));
    }
    EXPECT_EQ(EzrPortGuiStatusGenerator::nextWord(c.before, c.signalPresent, c.displayPort, status), c.after);
}

// The low four bits are replaced from the status: before 0x30 with HDMI at 100 MHz gives 0x30 |
// 0xB = 0x3B, and DVI at 330 MHz turns 0xF into 0x2. Only losing the signal clears the upper bits,
// and DisplayPort without a link rate keeps the word.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuiStatusTest,
    testing::Values(GuiCase{"hdmi594", false, true, 2, 594.0f, -1, 0, 0xF},
                    GuiCase{"dvi165", false, true, 1, 165.0f, -1, 0, 0xA},
                    GuiCase{"hdmi148", false, true, 2, 148.5f, -1, 0, 0xB},
                    GuiCase{"dvi330HasNoClockClass", false, true, 1, 330.0f, -1, 0xF, 0x2},
                    GuiCase{"dpHbr2", true, true, -1, -1, 3, 0, 0xF},
                    GuiCase{"dpRbr", true, true, -1, -1, 1, 0, 0xA},
                    GuiCase{"dpNoLinkRateKeepsTheWord", true, true, -1, -1, -1, 0xB, 0xB},
                    GuiCase{"upperBitsStayWhileASignalIsPresent", false, true, 2, 100.0f, -1, 0x30, 0x3B},
                    GuiCase{"lossOfSignalClearsEverything", false, false, 2, 594.0f, -1, 0x3F, 0},
                    GuiCase{"nanClockHasNoClass", false, true, 2, __builtin_nanf(""), -1, 0xF, 0x3}),
    [](const testing::TestParamInfo<GuiCase>& caseInfo) { return caseInfo.param.name; });

} // namespace

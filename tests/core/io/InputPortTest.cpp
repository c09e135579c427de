/*
 * Tests how an input port's messages become port configuration records, and how input and output
 * ports are wired. EzrInputPortConfigExtractor takes video status, video settings and audio status
 * views and merges them into a PortConfig. It hands the record to its Publisher when the content
 * differs or the strict mode switches, and strict mode rewrites the HDCP version and stream type
 * it publishes. ExtractorTest fills each message through its Pb view in a lambda and passes the
 * view straight to update(); RecordingPublisher keeps every record, so a test can count
 * publications and read the last one. InputPortTest builds real EzrInputPort and EzrOutputPort
 * objects under parent nodes, and checks the repeater messages an input sends and the order of
 * listeners on each receiver.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "PbMediaPort/Controller/Linux/PbMediaReceivers.hpp"
#include "RecordingLog.hpp"
#include "SentMessages.hpp"
#include "boardlink/HdcpRepeaterLogic.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "io/AudioSettingsNode.hpp"
#include "io/AudioStatusNode.hpp"
#include "io/EzrInputPort.hpp"
#include "io/EzrInputPortConfigExtractor.hpp"
#include "io/EzrIoHealth.hpp"
#include "io/EzrIoModuleBootConfigResult.hpp"
#include "io/EzrOutputHdcpManager.hpp"
#include "io/EzrOutputPort.hpp"
#include "io/EzrPortGuiStatusGenerator.hpp"
#include "io/VideoStatusAviIfFiller.hpp"
#include "io/VideoStatusNode.hpp"
#include "io/VideoStatusPortStatusGenerator.hpp"
#include "rooms/AutoselectEngine.hpp"

namespace {

// Keeps every record stored and counts the pushes to the outputs.
struct RecordingPublisher : EzrInputPortConfigExtractor::Publisher {
    // Keeps every published record in order, so last() is the newest.
    void storePortConfig(const PortConfig& config) override { stored.push_back(config); }
    // The number of pushes, compared with the stored count to show that each store came with a
    // push.
    void propagatePortConfig() override { ++pushes; }
    std::vector<PortConfig> stored;
    int pushes = 0;
};

class ExtractorTest : public testing::Test {
protected:
    // The message lives only for this call; the extractor sees it through the view the lambda
    // filled.
    void status(const std::function<void(PbVideoStatus&)>& fill)
    {
        VideoStatusMessage message;
        PbVideoStatus view(&message);
        fill(view);
        extractor_.update(view);
    }
    void settings(const std::function<void(PbVideoSettings&)>& fill)
    {
        VideoSettingsMessage message;
        PbVideoSettings view(&message);
        fill(view);
        extractor_.update(view);
    }
    void audio(const std::function<void(PbAudioStatus&)>& fill)
    {
        AudioStatusMessage message;
        PbAudioStatus view(&message);
        fill(view);
        extractor_.update(view);
    }
    // The newest published record; the test must make sure at least one exists.
    const PortConfig& last() const { return publisher_.stored.back(); }

    RecordingPublisher publisher_;
    // Built after publisher_, whose address it keeps.
    EzrInputPortConfigExtractor extractor_{2, &publisher_};
};

// One strict-mode case: the HDCP version and stream type reported, and those the record must
// carry.
struct StrictCase {
    const char* name;
    bool strict;
    uint32_t activeVersion;
    uint32_t streamType;
    uint32_t recordVersion;
    uint32_t recordStreamType;
};

class StrictTest : public ExtractorTest, public testing::WithParamInterface<StrictCase> {};

TEST_P(StrictTest, StrictRaisesHdcp1ToTwoTypeOne)
{
    const StrictCase& c = GetParam();
    extractor_.setHdcpStrict(c.strict);
    status([&](PbVideoStatus& s) {
        s.setActiveHdcpVersion(c.activeVersion);
        s.setHdcp2StreamType(c.streamType);
        s.setTmdsClockRatio(1); // something to publish for
    });
    ASSERT_FALSE(publisher_.stored.empty());
    EXPECT_EQ(last().hdcpVersion, c.recordVersion);
    EXPECT_EQ(last().hdcp2StreamType, c.recordStreamType);
    // Every stored record came with exactly one push.
    EXPECT_EQ(publisher_.pushes, static_cast<int>(publisher_.stored.size()));
}

// In strict mode, an HDCP 1 source is published as version 2 type 1, and an HDCP 2 type 0 source
// as type 1. Without strict, the reported values pass through, and a source without HDCP keeps 0
// and 0 even when strict.
INSTANTIATE_TEST_SUITE_P(Cases, StrictTest,
                         testing::Values(StrictCase{"hdcp22Type0", false, 2, 0, 2, 0},
                                         StrictCase{"hdcp22Type0Strict", true, 2, 0, 2, 1},
                                         StrictCase{"hdcp14", false, 1, 0, 1, 0},
                                         StrictCase{"hdcp14Strict", true, 1, 0, 2, 1},
                                         StrictCase{"noHdcpStrictKeepsNone", true, 0, 0, 0, 0}),
                         [](const testing::TestParamInfo<StrictCase>& caseInfo) {
                             // The case name becomes the test's name suffix.
                             return caseInfo.param.name;
                         });

TEST_F(ExtractorTest, SwitchingStrictPublishesAtOnceAndBack)
{
    // First status: version 2, type 0, published once.
    status([](PbVideoStatus& s) {
        s.setActiveHdcpVersion(2);
        s.setHdcp2StreamType(0);
    });
    ASSERT_EQ(publisher_.stored.size(), 1u);
    // Switching strict on publishes at once, with type 1.
    extractor_.setHdcpStrict(true);
    ASSERT_EQ(publisher_.stored.size(), 2u);
    EXPECT_EQ(last().hdcp2StreamType, 1u);
    extractor_.setHdcpStrict(true);
    EXPECT_EQ(publisher_.stored.size(), 2u) << "no change, no publication";
    extractor_.setHdcpStrict(false);
    ASSERT_EQ(publisher_.stored.size(), 3u);
    EXPECT_EQ(last().hdcp2StreamType, 0u);
}

TEST_F(ExtractorTest, AnUnchangedStatusPublishesNothingButAStrictHdcp1SourcePublishesAtEveryStatus)
{
    // The same status every time: HDCP 1 with two further fields set.
    const auto hdcp1 = [](PbVideoStatus& s) {
        s.setActiveHdcpVersion(1);
        s.setTmdsClockRatio(0);
        s.setColorSpace(1);
    };
    status(hdcp1);
    status(hdcp1);
    ASSERT_EQ(publisher_.stored.size(), 1u) << "an identical status publishes nothing";
    extractor_.setHdcpStrict(true);
    ASSERT_EQ(publisher_.stored.size(), 2u) << "the stream type goes to 1 at once";
    EXPECT_EQ(last().hdcpVersion, 1u) << "the version is raised by the next status";
    EXPECT_EQ(last().hdcp2StreamType, 1u);
    // The first status after switching raises the stored version to 2 without publishing.
    status(hdcp1);
    EXPECT_EQ(publisher_.stored.size(), 2u) << "raised to 2 without a change";
    status(hdcp1);
    status(hdcp1);
    ASSERT_EQ(publisher_.stored.size(), 4u) << "the stored 2 differs from the reported 1 every time";
    EXPECT_EQ(last().hdcpVersion, 2u);
    EXPECT_EQ(last().hdcp2StreamType, 1u);
    // Switching off publishes the reported type 0 but leaves the stored version at 2 until the
    // next status.
    extractor_.setHdcpStrict(false);
    ASSERT_EQ(publisher_.stored.size(), 5u) << "back to the reported type 0 at once";
    EXPECT_EQ(last().hdcpVersion, 2u);
    EXPECT_EQ(last().hdcp2StreamType, 0u);
    // That status brings back the reported version 1 and publishes it.
    status(hdcp1);
    ASSERT_EQ(publisher_.stored.size(), 6u);
    EXPECT_EQ(last().hdcpVersion, 1u);
    EXPECT_EQ(last().hdcp2StreamType, 0u);
    status([](PbVideoStatus& s) { s.setScan(1); });
    EXPECT_EQ(publisher_.stored.size(), 6u) << "a field the record does not hold";
    // Six publications, six pushes.
    EXPECT_EQ(publisher_.pushes, 6);
}

TEST_F(ExtractorTest, StrictWithoutHdcpPublishesTypeOneUntilTheNextPublication)
{
    status([](PbVideoStatus& s) {
        s.setActiveHdcpVersion(0);
        s.setTmdsClockRatio(1);
    });
    ASSERT_EQ(publisher_.stored.size(), 1u);
    extractor_.setHdcpStrict(true);
    // Switching strict on with no HDCP publishes type 1 at once.
    ASSERT_EQ(publisher_.stored.size(), 2u);
    EXPECT_EQ(last().hdcpVersion, 0u);
    EXPECT_EQ(last().hdcp2StreamType, 1u);
    status([](PbVideoStatus& s) { s.setActiveHdcpVersion(0); });
    EXPECT_EQ(publisher_.stored.size(), 2u) << "the type goes back to 0 without a publication";
    // A field the record holds changes, so the record is published, with type 0 already in place.
    status([](PbVideoStatus& s) { s.setTmdsClockRatio(0); });
    ASSERT_EQ(publisher_.stored.size(), 3u);
    EXPECT_EQ(last().hdcp2StreamType, 0u);
}

struct AviCase {
    uint8_t dataByte1;
    uint32_t colorSpace;
};

class AviColorSpaceTest : public ExtractorTest, public testing::WithParamInterface<AviCase> {};

TEST_P(AviColorSpaceTest, TheAviYBitsOverrideTheReportedColorSpace)
{
    // Byte 3 takes the case's data byte, and byte 6 is set to 16 and checked below to show the
    // frame reaches the record whole; the remaining bytes are 0.
    const uint8_t avi[16] = {0x82, 0x02, 0x0D, GetParam().dataByte1, 0, 0, 16};
    status([&](PbVideoStatus& s) {
        // The reported colour space is 0, which the AVI bits replace.
        s.setColorSpace(0);
        s.setAviIf(avi, sizeof avi);
    });
    EXPECT_EQ(last().colorSpace, GetParam().colorSpace);
    EXPECT_EQ(last().aviInfoFrame[6], 16);
}

// Data bytes 0x00, 0x40, 0x20 and 0x60 give colour spaces 0, 1, 2 and 3; with the top bit set, as
// in 0x80 and 0xE0, the result is 15 whatever the other bits are.
INSTANTIATE_TEST_SUITE_P(Cases, AviColorSpaceTest,
                         testing::Values(AviCase{0x00, 0}, AviCase{0x40, 1}, AviCase{0x20, 2},
                                         AviCase{0x60, 3}, AviCase{0x80, 15}, AviCase{0xE0, 15}));

struct ForceCase {
    const char* name;
    uint32_t forcedRatio; // enableHdmi2TmdsClockRatio
    uint32_t forcedScrambling;
    uint32_t reportedRatio;
    uint32_t ratio;
    bool scrambling;
};

class ForceModeTest : public ExtractorTest, public testing::WithParamInterface<ForceCase> {};

TEST_P(ForceModeTest, ForcedModesOverrideTheReportedLink)
{
    const ForceCase& c = GetParam();
    // The reported ratio arrives first by status; then the settings force the modes and set mute.
    status([&](PbVideoStatus& s) { s.setTmdsClockRatio(c.reportedRatio); });
    settings([&](PbVideoSettings& s) {
        s.setEnableHdmi2TmdsClockRatio(c.forcedRatio);
        s.setEnableScrambling(c.forcedScrambling);
        s.setMute(true);
    });
    EXPECT_EQ(last().tmdsClockRatio, c.ratio);
    EXPECT_EQ(last().scrambling, c.scrambling);
    EXPECT_TRUE(last().mute);
}

// A forced value of 1 enables, 2 disables and 0 follows the source. In auto, scrambling follows
// the reported ratio, so disabling the ratio while the source reports 1 gives ratio 0 with
// scrambling still on; forcing both gives ratio 1 and scrambling on although the source reports 0.
INSTANTIATE_TEST_SUITE_P(Cases, ForceModeTest,
                         testing::Values(ForceCase{"autoFollowsTheSource", 0, 0, 1, 1, true},
                                         ForceCase{"autoAtOneTenth", 0, 0, 0, 0, false},
                                         ForceCase{"ratioDisabledKeepsScrambling", 2, 0, 1, 0, true},
                                         ForceCase{"bothEnabled", 1, 1, 0, 1, true},
                                         ForceCase{"scramblingDisabled", 0, 2, 1, 1, false}),
                         [](const testing::TestParamInfo<ForceCase>& caseInfo) {
                             return caseInfo.param.name;
                         });

// Received fields longer than the record's are cut to its width; shorter ones fill its start.
TEST_F(ExtractorTest, BoardBytesAreCappedAtTheFieldWidths)
{
    // Byte i holds i + 1, so each copied byte shows where it came from.
    std::vector<uint8_t> big(64);
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<uint8_t>(i + 1);
    }
    status([&](PbVideoStatus& s) {
        s.setAviIf(big.data(), static_cast<uint32_t>(big.size()));
        s.setVsIf(big.data(), static_cast<uint32_t>(big.size()));
    });
    audio([&](PbAudioStatus& s) {
        // Eight channel status bytes are offered, but the record keeps only five.
        s.setChSt(big.data(), 8);
        s.setAudioIf(big.data(), static_cast<uint32_t>(big.size()));
        s.setSamplingFreq(2);
        s.setSignalPresent(true);
    });
    const PortConfig& record = last();
    // Widths kept: AVI 16, vendor 34, channel status 5, and audio InfoFrame 13 bytes.
    EXPECT_EQ(0, std::memcmp(record.aviInfoFrame, big.data(), 16));
    EXPECT_EQ(0, std::memcmp(record.vendorInfoFrame, big.data(), 34));
    EXPECT_EQ(0, std::memcmp(record.audio.audioChannelStatus, big.data(), 5));
    EXPECT_EQ(0, std::memcmp(record.audio.audioInfoFrame, big.data(), 13));
    EXPECT_EQ(record.audio.audioSamplingFrequency, 2u);
    EXPECT_TRUE(record.audio.audioSignalPresent);

    const uint8_t shortChSt[2] = {0xAA, 0xBB};
    audio([&](PbAudioStatus& s) { s.setChSt(shortChSt, sizeof shortChSt); });
    EXPECT_EQ(last().audio.audioChannelStatus[0], 0xAA);
    // Byte 2 still holds 3 from the 64-byte fill above.
    EXPECT_EQ(last().audio.audioChannelStatus[2], 3) << "the tail of a short field stays";
    const size_t count = publisher_.stored.size();
    audio([&](PbAudioStatus& s) { s.setChSt(nullptr, 0); });
    EXPECT_EQ(publisher_.stored.size(), count) << "an empty field changes nothing";
}

// ---- the input port ----

class InputPortTest : public testing::Test {
protected:
    std::shared_ptr<EzrInputPort> makeInput(EzrAutoselect::AutoselectEngine* engine,
                                            HdcpRepeaterLogic* logic = nullptr)
    {
        // The HDCP logic and autoselect engine are optional; the addon version, boot result, frame
        // descriptor and log are the same for every input built.
        EzrIoPort::Setup setup;
        setup.hdcpLogic = logic;
        setup.addonVersion = 20;
        setup.result = &result_;
        setup.frame = frameDescriptorOfRow(29);
        setup.log = &log_;
        setup.autoselect = engine;
        auto port = std::make_shared<EzrInputPort>(setup);
        // init gets the port's own shared pointer and the parent it attaches under; 0 means it
        // succeeded.
        EXPECT_EQ(port->init(port, &parent_), 0);
        return port;
    }

    RecordingLog log_;
    // Built after log_, whose address it takes.
    EzrIoModuleBootConfigResult result_{"IB1", &log_};
    Qx3Node parent_{"IB1"};
};

// The merged repeater view goes to the source after a change of the outputs' view or of the
// input's strictness, once per change, on the next tick.
TEST_F(InputPortTest, TheRepeaterViewIsResentAfterEachChange)
{
    HdcpRepeaterLogic logic(nullptr, 8);
    auto input = makeInput(nullptr, &logic);
    // Ticks the input once, then drains its output buffer and counts the frames of type 39.
    const auto repeaterMessages = [&] {
        input->tick();
        size_t count = 0;
        for (const auto& frame : SentMessages::drain(input->link().getOutputBuffer())) {
            count += frame.type == 39 ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(repeaterMessages(), 0u) << "nothing before a change";
    input->extractor().setHdcpStrict(true);
    EXPECT_EQ(repeaterMessages(), 1u);
    // A change is sent once; the next tick sends nothing.
    EXPECT_EQ(repeaterMessages(), 0u);
    // Marking the outputs' view as changed sends the view once more.
    input->markHdcpRepeaterChanged();
    EXPECT_EQ(repeaterMessages(), 1u);
    input->extractor().setHdcpStrict(false);
    EXPECT_EQ(repeaterMessages(), 1u);
    // The port is detached from the fixture's parent before it goes out of scope.
    parent_.removeChild(input);
}

// Every receiver's listeners in their fixed order; the nodes of the media issue join the rows
// where they are wired.
TEST_F(InputPortTest, ListenersFollowTheTableOfBothDirections)
{
    EzrAutoselect::AutoselectEngine engine;
    auto input = makeInput(&engine);
    // The output port gets no HDCP logic and no autoselect engine.
    EzrIoPort::Setup setup;
    setup.addonVersion = 20;
    setup.result = &result_;
    setup.frame = frameDescriptorOfRow(29);
    setup.log = &log_;
    auto output = std::make_shared<EzrOutputPort>(setup);
    Qx3Node outputBoard("OB1");
    ASSERT_EQ(output->init(output, &outputBoard), 0);

    struct Row {
        const char* name;
        std::vector<const void*> actual;
        std::vector<const void*> expected;
    };
    // Lists a receiver's listener pointers in index order; it is generic so it serves every
    // receiver type.
    const auto listeners = [](const auto& receiver) {
        std::vector<const void*> all;
        for (size_t i = 0; i < receiver.listenerCount(); ++i) {
            all.push_back(receiver.listenerAt(i));
        }
        return all;
    };
    // The autoselect listener's pointer is read back from position 1 of the receiver, and its type
    // is checked next.
    const void* autoselect = input->videoStatusReceiver().listenerAt(1);
    EXPECT_NE(dynamic_cast<EzrAutoselect::AutoselectVideoStatusReceiver*>(
                  input->videoStatusReceiver().listenerAt(1)),
              nullptr)
        << "the extractor comes before the autoselect attach";
    // Typed as the video status interface, so the pointer matches the one the video status
    // receiver holds.
    const VideoStatusUpdateInterface* inputExtractor = &input->extractor();
    // Rows list each receiver's expected listeners in order. The static_casts give the address of
    // the interface subobject the receiver holds; for a class with several listener bases, that
    // address can differ from the address of another base, so comparing as const void* needs the
    // same conversion.
    const Row rows[] = {
        {"inputVideoStatus",
         listeners(input->videoStatusReceiver()),
         {inputExtractor, autoselect, input->selfListener(), &input->aviIfFiller(), &input->portStatus(),
          &input->guiStatus(), static_cast<const VideoStatusUpdateInterface*>(&input->videoNode())}},
        {"inputAudioStatus",
         listeners(input->audioStatusReceiver()),
         {static_cast<const AudioStatusUpdateInterface*>(&input->extractor()),
          static_cast<const AudioStatusUpdateInterface*>(&input->audioNode())}},
        {"inputVideoSettings",
         listeners(input->videoSettingsReceiver()),
         {static_cast<const VideoSettingsUpdaterInterface*>(&input->extractor()),
          static_cast<const VideoSettingsUpdaterInterface*>(input->videoSettingsNode()),
          static_cast<const VideoSettingsUpdaterInterface*>(&input->health())}},
        {"inputAudioSettings",
         listeners(input->audioSettingsReceiver()),
         {static_cast<const AudioSettingsUpdaterInterface*>(&input->audioSettingsNode()),
          static_cast<const AudioSettingsUpdaterInterface*>(&input->health())}},
        {"outputVideoStatus",
         listeners(output->videoStatusReceiver()),
         {static_cast<const VideoStatusUpdateInterface*>(&output->hdcpManager()), output->selfListener(),
          &output->aviIfFiller(), &output->portStatus(), &output->guiStatus(),
          static_cast<const VideoStatusUpdateInterface*>(&output->videoNode())}},
        {"outputAudioStatus",
         listeners(output->audioStatusReceiver()),
         {static_cast<const AudioStatusUpdateInterface*>(&output->audioNode())}},
        {"outputVideoSettings",
         listeners(output->videoSettingsReceiver()),
         {static_cast<const VideoSettingsUpdaterInterface*>(output->videoSettingsNode()),
          static_cast<const VideoSettingsUpdaterInterface*>(&output->health())}},
        {"outputAudioSettings",
         listeners(output->audioSettingsReceiver()),
         {static_cast<const AudioSettingsUpdaterInterface*>(&output->audioSettingsNode())}},
    };
    // Order matters here: the vectors compare element by element.
    for (const Row& row : rows) {
        EXPECT_EQ(row.actual, row.expected) << row.name;
    }
    // Both ports are removed from their parents before those nodes go out of scope.
    outputBoard.removeChild(output);
    parent_.removeChild(input);
}

} // namespace

/*
 * Checks the media side of the simulated board MCU. First, SimSignal turns control words into
 * video and audio status. Second, an EDID parser picks the preferred timing. Third, a board model
 * talks over a simulated SPI wire; after its boot handshake it reports sources, displays, applied
 * settings and readings as framed protobuf messages. Last, control commands address ports by name
 * or number. Frames are read back by clocking filler bytes through the board, decoding each with
 * FrameReader, and showing it as "type:text form". The fixture's clock moves only when a test
 * changes now, which keeps time-driven reports deterministic.
 */
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "EzrPbCommon/BootConfigMessage.pb.h"
#include "EzrPbCommon/FirmwareInfoMessage.pb.h"
#include "EzrPbCommon/StatusMessage.pb.h"
#include "PbHdcpRepeater/HdcpRepeaterMessage.pb.h"
#include "PbMediaPort/AudioSettingsMessage.pb.h"
#include "PbMediaPort/AudioStatusMessage.pb.h"
#include "PbMediaPort/VideoSettingsMessage.pb.h"
#include "PbMediaPort/VideoStatusMessage.pb.h"
#include "SimBoardCodec.hpp"
#include "SimBoardMcu.hpp"
#include "SimControl.hpp"
#include "SimFrameChips.hpp"
#include "SimIoBoards.hpp"
#include "SimMediaSignal.hpp"
#include "TempRoot.hpp"
#include "TestData.hpp"
#include "edid/DetailedTiming.hpp"
#include "edid/EdidBaseBlock.hpp"
#include "edid/TimingDatabase.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using Words = std::vector<std::string>;
using Media = SimBoardMcu::MediaCommand;

// Shows the bytes of a protobuf bytes field in the control protocol's hex form.
std::string hex(const std::string& bytes)
{
    return formatControlHex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The fields of a video status that the source decides, on one line.
std::string summary(const VideoStatusMessage& s)
{
    // The pixel clock with three decimals, so 148.5 prints as "148.500".
    char clock[32];
    std::snprintf(clock, sizeof clock, "%.3f", static_cast<double>(s.pixelclock()));
    std::string text = std::to_string(s.activex()) + "x" + std::to_string(s.activey()) + " ";
    // A status without totals prints "-", as an output does unless totals=on is given.
    text += s.has_totalx() ? std::to_string(s.totalx()) + "x" + std::to_string(s.totaly()) : std::string("-");
    text += std::string(" ") + clock + " d" + std::to_string(s.colordepth()) + (s.scan() == 1 ? " i" : " p");
    // A TMDS clock ratio of 1 prints as 1/40; any other value prints as 1/10.
    text += s.tmdsclockratio() == 1 ? " 1/40" : " 1/10";
    text += s.enablescrambling() ? " scr" : "";
    // Colour space and range are printed only when present, so their absence is visible in
    // outputs.
    text += s.has_colorspace() ? " cs" + std::to_string(s.colorspace()) : "";
    text += s.has_colorrange() ? " cr" + std::to_string(s.colorrange()) : "";
    text += " t" + std::to_string(s.signaltype());
    text += s.has_aviif() ? " avi=" + hex(s.aviif()) : "";
    // Link fields are appended only for DisplayPort. h shows total, front porch, sync width and
    // back porch; v shows total and sync frequency.
    if (s.has_dplinkrate()) {
        text += " link" + std::to_string(s.dplinkrate()) + "x" + std::to_string(s.dplanecount()) + " h" +
                std::to_string(s.hnumberoftotalpixels()) + "/" + std::to_string(s.hsyncfrontporch()) + "/" +
                std::to_string(s.hsyncpulsewidth()) + "/" + std::to_string(s.hsyncbackporch()) + " v" +
                std::to_string(s.vnumberoftotalpixels()) + "/" + std::to_string(s.vsyncfrequency());
    }
    return text;
}

// One source: its control words, whether the port is an output or DisplayPort, and the expected
// summary line.
struct SignalCase {
    const char* name;
    Words words;
    bool isOutput;
    bool displayPort;
    const char* expected;
};

class SimMediaSignalTable : public testing::TestWithParam<SignalCase> {};

TEST_P(SimMediaSignalTable, TheBoardReportsTheSignalAsItMeasuresOrSendsIt)
{
    const SignalCase& c = GetParam();
    SimSignal signal;
    std::string error;
    ASSERT_TRUE(signal.parse(c.words, error)) << error;
    VideoStatusMessage status;
    // The same words are reported differently for inputs and outputs and for HDMI and DisplayPort.
    signal.fillVideo(status, c.isOutput, c.displayPort);
    EXPECT_TRUE(status.signalpresent());
    // In the rows, an output at depth 12 without totals reports 2880 active pixels at 222.750,
    // both scaled by 12/8 from 1920 and 148.5. With totals=on at depth 10, only the clock scales,
    // to 185.625. For YUV 4:2:0 at depth 10, the clock is 594 × 10/8 / 2 = 371.25.
    EXPECT_EQ(summary(status), c.expected);
}

// AVI InfoFrame: 82 version 0d, then data bytes 1-13 (Y and A0; C, M and R; Q; VIC; ...).
INSTANTIATE_TEST_SUITE_P(
    Sources, SimMediaSignalTable,
    testing::Values(
        SignalCase{"Vic16",
                   {"format=VIC16"},
                   false,
                   false,
                   "1920x1080 2200x1125 148.500 d8 p 1/10 cs0 cr1 t2 avi=82020d10280010000000000000000000"},
        SignalCase{"Vic5Interlaced",
                   {"format=VIC5"},
                   false,
                   false,
                   "1920x1080 2200x1125 74.250 d8 i 1/10 cs0 cr1 t2 avi=82020d10280005000000000000000000"},
        SignalCase{
            "Vic97Yuv420Deep",
            {"format=VIC97", "space=yuv420", "depth=10"},
            false,
            false,
            "3840x2160 4400x2250 371.250 d10 p 1/40 scr cs3 cr1 t2 avi=82020d70a80061000000000000000000"},
        SignalCase{
            "Vic97Rgb",
            {"format=VIC97"},
            false,
            false,
            "3840x2160 4400x2250 594.000 d8 p 1/40 scr cs0 cr1 t2 avi=82020d10280061000000000000000000"},
        SignalCase{"Vic2Limited",
                   {"format=VIC2", "range=limited"},
                   false,
                   false,
                   "720x480 858x525 27.000 d8 p 1/10 cs0 cr1 t2 avi=82020d10180402000000000000000000"},
        SignalCase{"Vic16FullYuv422Deep",
                   {"format=VIC16", "range=full", "space=yuv422", "depth=12"},
                   false,
                   false,
                   "1920x1080 2200x1125 148.500 d12 p 1/10 cs2 cr0 t2 avi=82020d30a80810000000000000000000"},
        SignalCase{"Vic1IsFullRange",
                   {"format=VIC1"},
                   false,
                   false,
                   "640x480 800x525 25.180 d8 p 1/10 cs0 cr0 t2 avi=82020d10180001000000000000000000"},
        SignalCase{"Dvi",
                   {"format=VIC16", "signal=dvi", "depth=12"},
                   false,
                   false,
                   "1920x1080 2200x1125 148.500 d8 p 1/10 cs0 cr0 t1"},
        SignalCase{"OutputDeepWithoutTotals",
                   {"format=VIC16", "depth=12"},
                   true,
                   false,
                   "2880x1080 - 222.750 d12 p 1/10 t2 avi=82020d10280010000000000000000000"},
        SignalCase{"OutputWithTotals",
                   {"format=VIC16", "depth=10", "totals=on"},
                   true,
                   false,
                   "1920x1080 2200x1125 185.625 d10 p 1/10 t2 avi=82020d10280010000000000000000000"},
        SignalCase{"DisplayPortInput",
                   {"format=VIC16"},
                   false,
                   true,
                   "1920x1080 2200x1125 148.500 d8 p 1/10 cs0 cr1 t3 avi=82020d10280010000000000000000000 "
                   "link1x4 h2200/88/44/148 v1125/600"},
        SignalCase{"DisplayPortTwoLanes4k",
                   {"format=VIC97", "lanes=2"},
                   false,
                   true,
                   "3840x2160 4400x2250 594.000 d8 p 1/10 cs0 cr1 t3 avi=82020d10280061000000000000000000 "
                   "link3x2 h4400/176/88/296 v2250/600"},
        // The menu's status page of a DisplayPort output shows a colour space: its transmitter
        // reports one (an HDMI output's comes from the InfoFrame).
        SignalCase{"DisplayPortOutputReportsItsColourSpace",
                   {"format=VIC16"},
                   true,
                   true,
                   "1920x1080 - 148.500 d8 p 1/10 cs0 t3 avi=82020d10280010000000000000000000 "
                   "link1x4 h2200/88/44/148 v1125/600"},
        SignalCase{"DisplayPortForcedRate",
                   {"format=VIC4", "link=hbr2", "lanes=1"},
                   false,
                   true,
                   "1280x720 1650x750 74.250 d8 p 1/10 cs0 cr1 t3 avi=82020d10280004000000000000000000 "
                   "link3x1 h1650/110/40/220 v750/600"}),
    [](const testing::TestParamInfo<SignalCase>& param) { return std::string(param.param.name); });

TEST(SimMediaSignal, AudioFollowsTheSourcesCodingAndRate)
{
    struct Case {
        Words words;
        const char* expected;
    };
    // Both audio=none and signal=dvi leave no audio signal, so the whole message is a single
    // field.
    const Case cases[] = {
        {{"format=VIC16"},
         "signalPresent: true samplingFreq: SamplingFreq_48 chSt: \"\\004\\000\\000\\002\\013\" "
         "audioIf: \"\\204\\001\\n\\001\\000\\000\\000\\000\\000\\000\\000\\000\\000\""},
        {{"format=VIC16", "audio=compressed", "freq=96"},
         "signalPresent: true samplingFreq: SamplingFreq_96 chSt: \"\\006\\000\\000\\n\\000\" "
         "audioIf: \"\\204\\001\\n\\001\\000\\000\\000\\000\\000\\000\\000\\000\\000\""},
        {{"format=VIC16", "freq=44.1"},
         "signalPresent: true samplingFreq: SamplingFreq_44_1 chSt: \"\\004\\000\\000\\000\\013\" "
         "audioIf: \"\\204\\001\\n\\001\\000\\000\\000\\000\\000\\000\\000\\000\\000\""},
        {{"format=VIC16", "audio=none"}, "signalPresent: false"},
        {{"format=VIC16", "signal=dvi"}, "signalPresent: false"},
    };
    for (const Case& c : cases) {
        SimSignal signal;
        std::string error;
        ASSERT_TRUE(signal.parse(c.words, error)) << error;
        AudioStatusMessage status;
        signal.fillAudio(status);
        // ShortDebugString compares the whole message; a failure names the row by its last word.
        EXPECT_EQ(status.ShortDebugString(), c.expected) << c.words.back();
    }
}

// A base block whose first detailed timing is VIC 5's (1080i), and a CTA-861 extension that
// holds only a video format preference block naming svr (none for 0).
Bytes edidWithPreference(uint8_t svr)
{
    // 256 bytes hold the base block and one extension; with no preference, only the 128-byte base
    // block is kept.
    Bytes edid(256, 0);
    const uint8_t header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(std::begin(header), std::end(header), edid.begin());
    // Writes the first detailed timing at offset 54 from the VIC 5 timing; the call is expected to
    // return 1.
    EXPECT_EQ(dtdFromTiming(DetailedTimingView(edid.data() + 54), timingIndexFromVic(5)), 1u);
    if (svr == 0) {
        edid.resize(128);
        return edid;
    }
    // Byte 126 of the base block counts the extension blocks that follow, here one.
    edid[126] = 1;
    const uint8_t cea[] = {0x02, 0x03, 0x07, 0x00, 0xE2, 0x0D, svr};
    std::copy(std::begin(cea), std::end(cea), edid.begin() + 128);
    return edid;
}

TEST(SimMediaSignal, AnEdidsPreferredTimingWithItsVic)
{
    struct Case {
        const char* name;
        Bytes edid;
        const char* expected; // <active>/<totals> <clock 10 kHz> vic=<n>, or the error
    };
    // An svr of 129 names the first detailed timing; 130 names a second one that is not there,
    // which falls back to the first. The clock is in units of 10 kHz, so 7425 means 74.25 MHz.
    const Case cases[] = {
        {"first detailed timing", edidWithPreference(0), "1920x1080i 2200x1125 7425 vic=5"},
        {"preference of a VIC", edidWithPreference(16), "1920x1080p 2200x1125 14850 vic=16"},
        {"preference of the first DTD", edidWithPreference(129), "1920x1080i 2200x1125 7425 vic=5"},
        {"preference of a missing DTD falls back", edidWithPreference(130),
         "1920x1080i 2200x1125 7425 vic=5"},
        {"no timing at all", Bytes(128, 0), "the EDID has no preferred timing"},
        {"too short", Bytes(127, 0), "not an EDID"},
    };
    for (const Case& c : cases) {
        SimTiming timing;
        std::string error;
        std::string got = error;
        if (simTimingFromEdid(c.edid, timing, error)) {
            got = std::to_string(timing.horizontalActive) + "x" +
                  std::to_string(timing.verticalActiveFrame()) + (timing.interlaced ? "i " : "p ") +
                  std::to_string(timing.horizontalTotal()) + "x" +
                  std::to_string(timing.verticalTotalFrame()) + " " + std::to_string(timing.pixelClock) +
                  " vic=" + std::to_string(timing.vic);
        } else {
            // On failure, the error text itself is compared, as in the last two rows.
            got = error;
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(SimMediaSignal, RealEdidsGiveTheirFirstDetailedTiming)
{
    const std::string directory = testDataDirectory();
    // An empty directory means the shared test data was not found, so the test is skipped.
    if (directory.empty()) {
        GTEST_SKIP() << "no shared test data (../shared/testdata): the real EDIDs are not here";
    }
    struct Case {
        const char* file;
        const char* expected;
    };
    const Case cases[] = {
        {"Goldstar_GSM7706_AB63B59788D1.bin", "OK 3840x2160p vic=97"},
        {"Fujitsu-Siemens_FUS07CC_9662C1A566EC.bin", "OK 1920x1200p vic=0"},
        {"AOC_AOC2202_00F1A0059689.bin", "OK 1920x1080p vic=16"},
    };
    for (const Case& c : cases) {
        // A fresh board for each file. The plug answer gives the preferred timing and its VIC, and
        // one row expects vic=0.
        SimBoardMcu board(false, 0);
        EXPECT_EQ(board.mediaCommand(Media::SourcePlug, {"edid=" + directory + "/edid-real/" + c.file}),
                  c.expected)
            << c.file;
    }
}

// One port model on a test clock that has booted and been answered.
class SimBoardMediaPort : public testing::Test {
protected:
    // Plugs the board and drains its boot frames. It then answers with an acknowledged boot
    // configuration of type 54 and requires exactly one frame in reply.
    void boot(SimBoardMcu& board, bool isOutput, bool displayPort)
    {
        board.plug(displayPort);
        framesOut(board, 400);
        BootConfigMessage answer;
        answer.set_isoutput(isOutput);
        answer.set_ishdmi(!displayPort);
        answer.set_ishdcprepeater(true);
        answer.set_protocolversion(1);
        answer.set_ack(true);
        send(board, 54, answer);
        ASSERT_EQ(framesOut(board, 64).size(), 1u) << "the boot report alone";
    }
    static Bytes clockIn(SimBoardMcu& board, size_t n, const Bytes& tx = {})
    {
        // Received bytes start as 0xEE, so any byte the board did not drive stays recognisable.
        // With no tx, null is passed as the data to send.
        Bytes rx(n, 0xEE);
        board.exchange(tx.empty() ? nullptr : tx.data(), rx.data(), n, SpiWireSegment{});
        return rx;
    }
    // Type and text form of each frame the board sends within n bytes.
    static std::vector<std::string> framesOut(SimBoardMcu& board, size_t n)
    {
        simboard::FrameReader reader;
        std::vector<std::string> frames;
        for (uint8_t byte : clockIn(board, n)) {
            // push returns true only when a byte completes a frame.
            if (!reader.push(byte)) {
                continue;
            }
            Bytes payload;
            EXPECT_EQ(reader.take(payload), simboard::FrameError::None);
            // The first payload byte is the message type, which picks the message class; the rest
            // is the protobuf encoding.
            const auto message = SimBoardMcu::messageFor(payload.at(0), false);
            EXPECT_TRUE(message != nullptr) << int(payload[0]);
            if (message != nullptr) {
                EXPECT_TRUE(
                    message->ParseFromArray(payload.data() + 1, static_cast<int>(payload.size() - 1)));
                frames.push_back(std::to_string(payload[0]) + ":" + message->ShortDebugString());
            }
        }
        return frames;
    }
    static void send(SimBoardMcu& board, uint32_t type, const google::protobuf::Message& message)
    {
        std::string payload(1, static_cast<char>(type));
        // SerializePartialAsString serialises even when required fields are unset.
        payload += message.SerializePartialAsString();
        const Bytes wire = simboard::encodeFrame(Bytes(payload.begin(), payload.end()));
        // Only the bytes sent in are of interest; whatever the board clocks out during the send is
        // dropped.
        clockIn(board, wire.size(), wire);
    }
    template <typename Message> static Message fromText(const std::string& text)
    {
        Message message;
        EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message)) << text;
        return message;
    }

    // now starts at the clock's epoch and the board reads it through clock, so board time moves
    // only when a test adds to now.
    std::chrono::steady_clock::time_point now{};
    SimBoardMcu::Clock clock = [this] { return now; };
};

TEST_F(SimBoardMediaPort, ASourceIsReportedAtOnceAgainWhenRepeatedAndClearedWhenUnplugged)
{
    // An input board with hardware index 2, which reappears as portHardwareIndex: 2.
    SimBoardMcu input(false, 2, clock);
    boot(input, false, false);
    ASSERT_EQ(input.mediaCommand(Media::SourcePlug, {"format=VIC16", "hdcp=2", "type=1"}),
              "OK 1920x1080p vic=16");
    const std::vector<std::string> plugged = framesOut(input, 400);
    // The video status (type 42), then the audio status (type 84).
    ASSERT_EQ(plugged.size(), 2u);
    EXPECT_EQ(
        plugged[0],
        "42:connected: true signalPresent: true signalType: SignalType_Hdmi activeX: 1920 activeY: 1080 "
        "totalX: 2200 totalY: 1125 pixelClock: 148.5 colorDepth: 8 colorRange: ColorRange_Limited "
        "colorSpace: ColorSpace_Rgb embeddedAudioPresent: true "
        "aviIf: \"\\202\\002\\r\\020(\\000\\020\\000\\000\\000\\000\\000\\000\\000\\000\\000\" "
        "activeHdcpVersion: 2 scan: Scan_Progressive enableScrambling: false "
        "tmdsClockRatio: TmdsBitClockRatio_1_10 portHardwareIndex: 2 hdcp2StreamType: 1 "
        "aviIfError: AviIfError_NoErrorDetected");
    EXPECT_EQ(plugged[1].rfind("84:connected: true signalPresent: true samplingFreq: SamplingFreq_48 ", 0),
              0u)
        << plugged[1];
    EXPECT_EQ(input.mediaCommand(Media::SourcePlug, {"format=VIC16", "hdcp=2", "type=1"}),
              "OK 1920x1080p vic=16");
    // Plugging the same source again sends both reports again, unchanged.
    EXPECT_EQ(framesOut(input, 400), plugged) << "the same world, the same report";

    EXPECT_EQ(input.mediaCommand(Media::SourceUnplug, {}), "OK");
    EXPECT_EQ(framesOut(input, 64),
              (std::vector<std::string>{"42:connected: false signalPresent: false portHardwareIndex: 2",
                                        "84:connected: false signalPresent: false"}));
}

TEST_F(SimBoardMediaPort, SettingsAreAppliedAndWhatWasAppliedIsReadBack)
{
    struct Case {
        const char* name;
        bool isOutput;
        bool displayPort;
        uint32_t type;
        const char* sent;
        // An empty answer means nothing is echoed for that setting.
        std::vector<std::string> answer; // before the video status that follows a 96
    };
    // Switch preparation, forced link values on HDMI, and volumes alone are not echoed. A voltage
    // level of 9 comes back as 3, and the audio mode is echoed without its volumes.
    const Case cases[] = {
        {"input force modes and mute",
         false,
         false,
         96,
         "enableScrambling: ForceMode_Enabled enableHdmi2TmdsClockRatio: ForceMode_Disabled mute: true "
         "hdcpMode: HdcpMode_2_2",
         {"96:enableScrambling: ForceMode_Enabled enableHdmi2TmdsClockRatio: ForceMode_Disabled mute: true"}},
        {"switch preparation", true, false, 96, "portHardwareIndex: 0", {}},
        {"5 V of an output",
         true,
         false,
         96,
         "enable5V: ForceMode_Disabled",
         {"96:enable5V: ForceMode_Disabled"}},
        {"forced link values on HDMI",
         true,
         false,
         96,
         "DpOutForcedMode: true DpOutForcedVoltageLevel: 2",
         {}},
        {"forced link values, levels at most 3",
         true,
         true,
         96,
         "DpOutForcedMode: true DpOutForcedLaneCount: DpMaxLaneCount_2 DpOutForcedLinkRate: "
         "DpMaxLinkRate_HBR "
         "DpOutForcedVoltageLevel: 9 DpOutForcedPreemphasisLevel: 1 DpOutEnablePower: true",
         {"96:DpOutForcedMode: true DpOutForcedLaneCount: DpMaxLaneCount_2 DpOutForcedLinkRate: "
          "DpMaxLinkRate_HBR "
          "DpOutForcedVoltageLevel: 3 DpOutForcedPreemphasisLevel: 1 DpOutEnablePower: true"}},
        {"audio mode",
         false,
         false,
         47,
         "audioMode: AudioMode_analog volumeLeft: -20 volumeRight: -20",
         {"47:audioMode: AudioMode_analog"}},
        {"volumes alone", true, false, 47, "volumeLeft: -20 volumeRight: -20", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new board per case, so settings from one case cannot show up in the next.
        SimBoardMcu board(c.isOutput, 0, clock);
        boot(board, c.isOutput, c.displayPort);
        if (c.type == 96) {
            send(board, 96, fromText<VideoSettingsMessage>(c.sent));
        } else {
            send(board, 47, fromText<AudioSettingsMessage>(c.sent));
        }
        std::vector<std::string> frames = framesOut(board, 400);
        if (c.type == 96) {
            ASSERT_FALSE(frames.empty());
            // Every settings message of type 96 is followed by a video status, which is checked
            // and dropped before the answer is compared.
            EXPECT_EQ(frames.back().rfind("42:", 0), 0u) << frames.back();
            frames.pop_back();
        }
        EXPECT_EQ(frames, c.answer);
    }
}

TEST_F(SimBoardMediaPort, ADisplayBringsItsEdidReceiversAndHdcpAndTheForcedLink)
{
    TempRoot root;
    // An EDID preferring VIC 16 is written under the root, and hostPath gives the real path the
    // board opens.
    Bytes edid = edidWithPreference(16);
    root.writeFile("/display.bin", std::string(edid.begin(), edid.end()));
    const std::string path = root.hostPath("/display.bin");
    SimBoardMcu output(true, 0, clock);
    boot(output, true, true);
    EXPECT_EQ(
        output.mediaCommand(Media::DisplayPlug, {"edid=" + path, "hdcp=2", "ksv=0102030405,a1a2a3a4a5"}),
        "OK 256");
    // 1200 bytes leave room for all four frames, the 256-byte EDID among them.
    std::vector<std::string> frames = framesOut(output, 1200);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].rfind("77:edid: \"\\000\\377", 0), 0u) << frames[0];
    EXPECT_EQ(
        frames[1],
        "39:receiverIdList: \"\\001\\002\\003\\004\\005\" receiverIdList: \"\\241\\242\\243\\244\\245\" "
        "depth: 0 maxDevsExceeded: false hdcp20RepeaterDownstream: false "
        "hdcp1DeviceDownstream: false");
    EXPECT_EQ(
        frames[2],
        "42:connected: true signalPresent: false maxSupportedHdcpVersion: 2 portHardwareIndex: 0 "
        "dpLinkRate: DpLinkRate_HBR2 dpLaneCount: DpLaneCount_4 dpPower: DpPower_On dpClockRecovery: 15 "
        "dpSymbolLock: 15 dpSwing: 0 dpPreemphasis: 0 "
        "dpReceiverCapability: "
        "\"\\022\\024\\304\\001\\001\\000\\001\\200\\002\\000\\000\\000\\000\\000\\000\"");
    EXPECT_EQ(frames[3], "84:connected: true signalPresent: false");

    send(output, 96,
         fromText<VideoSettingsMessage>("DpOutForcedMode: true DpOutForcedLaneCount: DpMaxLaneCount_1 "
                                        "DpOutForcedLinkRate: DpMaxLinkRate_RBR DpOutForcedVoltageLevel: 2"));
    frames = framesOut(output, 400);
    ASSERT_EQ(frames.size(), 2u);
    // After forcing one lane at RBR with level 2, clock recovery and symbol lock read 1 instead of
    // 15, and the swing reads 2.
    EXPECT_NE(frames[1].find("dpLinkRate: DpLinkRate_RBR dpLaneCount: DpLaneCount_1 dpPower: DpPower_On "
                             "dpClockRecovery: 1 dpSymbolLock: 1 dpSwing: 2 dpPreemphasis: 0"),
              std::string::npos)
        << frames[1];

    // Unplugging empties the receiver list and reports the port disconnected, with no supported
    // HDCP version.
    EXPECT_EQ(output.mediaCommand(Media::DisplayUnplug, {}), "OK");
    EXPECT_EQ(framesOut(output, 400),
              (std::vector<std::string>{"39:depth: 0 maxDevsExceeded: false hdcp20RepeaterDownstream: false "
                                        "hdcp1DeviceDownstream: false",
                                        "42:connected: false signalPresent: false maxSupportedHdcpVersion: 0 "
                                        "portHardwareIndex: 0",
                                        "84:connected: false signalPresent: false"}));
}

TEST_F(SimBoardMediaPort, ReadingsAndIdentityOverTheBoardsOwnAlsoAfterAReboot)
{
    SimBoardMcu output(true, 1, clock);
    boot(output, true, false);
    // Readings given with Status are sent at once in a type 52 report that holds only the readings
    // set so far.
    EXPECT_EQ(output.mediaCommand(Media::Status, {"temperature=45", "POWER3V3=330"}), "OK");
    EXPECT_EQ(framesOut(output, 64), std::vector<std::string>{"52:temperature: 45 power3V3: 330"});
    send(output, 96, fromText<VideoSettingsMessage>("enable5V: ForceMode_Disabled"));
    framesOut(output, 400);
    // One second on the test clock brings a full reading report that includes the board's other
    // rails.
    now += std::chrono::milliseconds(1000);
    EXPECT_EQ(
        framesOut(output, 400),
        std::vector<std::string>{"52:temperature: 45 hdmi5V: 0 power5V: 501 power3V3: 330 power1V3: 130 "
                                 "audio3V3: 330 power1V2: 120 power1v1: 110 power1v5: 150 power2v5: 250 "
                                 "dp3v3: 330 au3v3: 330"});
    EXPECT_EQ(output.mediaCommand(Media::Status, {"temperature=-5"}), "OK");
    // The report now includes hdmi5V: 0 beside the readings set by command.
    EXPECT_EQ(framesOut(output, 64), std::vector<std::string>{"52:temperature: -5 hdmi5V: 0 power3V3: 330"});
    EXPECT_EQ(output.mediaCommand(Media::Status, {"firmware", "firmwareName=EDGE", "optimiseLevel=3"}), "OK");
    EXPECT_EQ(framesOut(output, 200),
              std::vector<std::string>{"53:firmwareVersion: \"1.0.0\" firmwareName: \"EDGE\" dateOfRelease: "
                                       "\"2026-01-01\" timeOfRelease: \"00:00:00\" optimiseLevel: 3"});
    // Without words, Status answers with the current readings and the last applied settings of
    // types 96 and 47.
    EXPECT_EQ(output.mediaCommand(Media::Status, {}),
              "OK 52:temperature: -5 hdmi5V: 0 power3V3: 330 | 96:enable5V: ForceMode_Disabled | 47:");

    // After a reboot, the boot frames still carry the firmware name and the readings stay, but the
    // applied settings are gone.
    ASSERT_TRUE(output.reboot());
    const std::vector<std::string> bootFrames = framesOut(output, 600);
    ASSERT_EQ(bootFrames.size(), 2u);
    EXPECT_NE(bootFrames[1].find("firmwareName: \"EDGE\""), std::string::npos) << bootFrames[1];
    EXPECT_EQ(output.mediaCommand(Media::Status, {}), "OK 52:temperature: -5 power3V3: 330 | 96: | 47:")
        << "a reboot forgets what was applied";
}

TEST_F(SimBoardMediaPort, TheWorldWaitsForTheBootReport)
{
    SimBoardMcu input(false, 0, clock);
    input.plug(false);
    // While held in reset the board clocks out only zeros, but the plug is accepted and reported
    // after the boot answer.
    input.holdInReset(true);
    EXPECT_EQ(input.mediaCommand(Media::SourcePlug, {"format=VIC4", "audio=none"}), "OK 1280x720p vic=4");
    EXPECT_EQ(clockIn(input, 64), Bytes(64, 0x00)) << "held in reset";
    input.holdInReset(false);
    const std::vector<std::string> bootFrames = framesOut(input, 400);
    ASSERT_EQ(bootFrames.size(), 2u) << "its boot frames alone";
    EXPECT_EQ(bootFrames[0].rfind("54:", 0), 0u);
    BootConfigMessage answer;
    answer.set_ishdmi(true);
    answer.set_isoutput(false);
    answer.set_ishdcprepeater(true);
    answer.set_protocolversion(1);
    answer.set_ack(true);
    send(input, 54, answer);
    const std::vector<std::string> frames = framesOut(input, 400);
    // The answer brings the boot report, then the source plugged during reset: video present, but
    // no audio because of audio=none.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].rfind("54:", 0), 0u);
    EXPECT_EQ(frames[1].rfind("42:connected: true signalPresent: true ", 0), 0u) << frames[1];
    EXPECT_EQ(frames[2], "84:connected: true signalPresent: false");
}

TEST(SimMediaCommands, PortsByNameOrNumberAndBadWordsChangeNothing)
{
    SimFrameChips chips(29);
    SimIoBoards boards(chips.frame(), &chips);
    SimControl control;
    boards.registerCommands(control);
    // IB2/3 and "in 1 2" name the same port: in the number form, board and port count from 0.
    // Likewise, OB2/4 is "out 1 3".
    EXPECT_EQ(control.execute("status IB2/3 temperature=7"), "OK");
    EXPECT_EQ(control.execute("status in 1 2"), "OK 52:temperature: 7 | 96: | 47:");
    EXPECT_EQ(control.execute("status OB2/4 power1v5=150"), "OK");
    EXPECT_EQ(control.execute("status out 1 3"), "OK 52:power1v5: 150 | 96: | 47:");
    EXPECT_EQ(control.execute("source plug OB1/1 format=VIC97 space=yuv420"), "OK 3840x2160p vic=97");
    EXPECT_EQ(control.execute("source unplug IB1/1"), "OK");

    // The refused lines cover bad board or port names, missing, unknown or surplus words, and
    // values out of range or malformed.
    const char* const refused[] = {
        "source plug IB0/1 format=VIC16",
        "source plug IB1/5 format=VIC16",
        "source plug IB3/1 format=VIC16",
        "source plug XB1/1 format=VIC16",
        "source plug in 0 4 format=VIC16",
        "source plug IB1/1x format=VIC16",
        "source plug IB1/1",
        "source plug IB1/1 format=VIC0",
        "source plug IB1/1 format=VIC999",
        "source plug IB1/1 format=16",
        "source plug IB1/1 format=VIC16 format2=x",
        "source plug IB1/1 edid=/no/such/file",
        "source plug IB1/1 format=VIC16 depth=9",
        "source plug IB1/1 format=VIC16 hdcp=3",
        "source plug IB1/1 format=VIC16 type=2",
        "source plug IB1/1 format=VIC16 freq=50",
        "source plug IB1/1 format=VIC16 lanes=3",
        "source plug IB1/1 format=VIC16 link=hbr3",
        "source unplug IB1/1 now",
        "source replug IB1/1",
        "display plug IB1/1",
        "display plug OB1/1 hdcp=3",
        "display plug OB1/1 ksv=0102",
        "display plug OB1/1 ksv=0102030405,",
        "display plug OB1/1 ksv=zz02030405",
        "display plug OB1/1 depth=8",
        "status IB2/3 temperature=abc",
        "status IB2/3 temperature=8 power3V3=-1",
        "status IB2/3 temperature=2147483648",
        "status IB2/3 power3V3=4294967296",
        "status IB2/3 nosuch=1",
        "status IB2/3 firmware",
        "status IB2/3 firmware firmwareName",
        "status",
    };
    for (const char* line : refused) {
        // Each line runs twice, once for the check and once for the message, and must be refused
        // both times.
        EXPECT_EQ(control.execute(line).rfind("ERR", 0), 0u) << line << ": " << control.execute(line);
    }
    // "temperature=8 power3V3=-1" was refused as a whole, so the temperature set earlier is still
    // 7.
    EXPECT_EQ(control.execute("status IB2/3"), "OK 52:temperature: 7 | 96: | 47:") << "nothing half set";
}

} // namespace

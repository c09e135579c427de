/*
 * Tests drive an HdmiVideoStatusNode through its status-update interface with filled video status
 * messages, then read the properties back as text and count warnings in the port's recording log.
 * A VideoNode keeps the reporter and node together so that each send builds a fresh message, fills
 * it and hands it over the same way the receiver does. The tests cover timing-derived resolution
 * texts, signal loss, enumeration texts, deduplicated notification, clamping, InfoFrame trimming,
 * once-per-field warnings, help texts and read-only behaviour.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "StatusTesting.hpp"
#include "io/HdmiVideoStatusNode.hpp"
#include "io/VideoStatusTypes.hpp"
#include "nodes/PropertySnapshotList.hpp"

namespace {

using Fill = std::function<void(PbVideoStatus&)>;

// An HDMI input's VIDEO node with its port's reporter, fed as the receiver feeds it.
struct VideoNode {
    // Attaching the reporter before any send makes warnings about bad fields land in
    // reporting.log, which warningsAbout later counts.
    VideoNode() { node.setReporter(&reporting.reporter); }

    // Each call starts from an empty message, so only the fields set by fill are present; the node
    // must therefore keep earlier values for fields a later message leaves out.
    void send(const Fill& fill)
    {
        VideoMessage message;
        fill(message.view);
        // The cast calls update through the interface the receiver uses, not any overload
        // HdmiVideoStatusNode itself may declare.
        static_cast<VideoStatusUpdateInterface&>(node).update(message.view);
    }
    // Indexing by property name gives the property's text, or "<absent>" when the node has no such
    // property.
    std::string operator[](const char* name) { return text(node, name); }

    Reporting reporting;
    // Recorded wraps the node so that tests can read, through take(), the names of properties that
    // notified.
    Recorded<HdmiVideoStatusNode> node{"VIDEO", false};
};

// Sets the two fields every test needs before the node takes signal-dependent fields.
void signal(PbVideoStatus& status)
{
    status.setConnected(true);
    status.setSignalPresent(true);
}

// ---- resolutions, refresh rate and pixel clock ----

struct TimingCase {
    const char* name;
    float clock;
    int32_t totalX, totalY, activeX, activeY;
    uint32_t scan;
    // A value of -1 leaves the colour space out of the message entirely instead of sending 0.
    int colorSpace; // -1: absent
    const char* total;
    const char* active;
    const char* clockText;
    // When this is null, the log must stay empty; otherwise exactly one warning must name this
    // field.
    const char* warned; // the field warned about, or null
};

class VideoTimingTest : public testing::TestWithParam<TimingCase> {};

TEST_P(VideoTimingTest, ShowsTheResolutionsWithTheSnappedRate)
{
    const TimingCase& c = GetParam();
    VideoNode video;
    video.send([&](PbVideoStatus& s) {
        signal(s);
        s.setPixelClock(c.clock);
        s.setTotalX(c.totalX);
        s.setTotalY(c.totalY);
        s.setActiveX(c.activeX);
        s.setActiveY(c.activeY);
        s.setScan(c.scan);
        if (c.colorSpace >= 0) {
            s.setColorSpace(static_cast<uint32_t>(c.colorSpace));
        }
    });
    EXPECT_EQ(video["TotalResolution"], c.total);
    EXPECT_EQ(video["ActiveResolution"], c.active);
    EXPECT_EQ(video["PixelClock"], c.clockText);
    const std::vector<RecordingLog::Line> lines = video.reporting.log.lines();
    if (c.warned == nullptr) {
        // With no field expected to warn, any log line fails the test and is printed.
        EXPECT_TRUE(lines.empty()) << lines.front();
    } else {
        EXPECT_EQ(video.reporting.warningsAbout(c.warned), 1);
    }
}

// These feed the clock cases that must be refused with a pixelClock warning and shown as "0.00".
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// The expected rates match clock × 10^6 / (totalX × totalY): 148.5 / (2200 × 1125) gives 60,
// 74.176 / (2750 × 1125) ≈ 23.98 shows as 24, and 69.3 / (1650 × 750) = 56 has no nearby standard
// rate, so it stays 56. Interlaced scan (scan 1) or colour space 3 doubles the 30 from 74.25 to
// 60. A zero total, a rate far above the others, or a refused clock leaves no rate suffix. Text
// longer than 19 characters is cut, as "-2147483648x-214748" shows.
INSTANTIATE_TEST_SUITE_P(
    Rates, VideoTimingTest,
    testing::Values(TimingCase{"p60", 148.5f, 2200, 1125, 1920, 1080, 0, -1, "2200x1125", "1920x1080p60",
                               "148.50", nullptr},
                    TimingCase{"interlacedDoubles", 74.25f, 2200, 1125, 1920, 1080, 1, -1, "2200x1125",
                               "1920x1080i60", "74.25", nullptr},
                    TimingCase{"p5994SnapsTo60", 148.35f, 2200, 1125, 1920, 1080, 0, -1, "2200x1125",
                               "1920x1080p60", "148.35", nullptr},
                    TimingCase{"p24", 74.176f, 2750, 1125, 1920, 1080, 0, -1, "2750x1125", "1920x1080p24",
                               "74.18", nullptr},
                    TimingCase{"vgaWithinThree", 25.175f, 800, 525, 640, 480, 0, -1, "800x525", "640x480p60",
                               "25.17", nullptr},
                    TimingCase{"yuv420Doubles", 74.25f, 2200, 1125, 1920, 1080, 0, 3, "2200x1125",
                               "1920x1080p60", "74.25", nullptr},
                    TimingCase{"noStandardRateStays", 69.3f, 1650, 750, 1280, 720, 0, -1, "1650x750",
                               "1280x720p56", "69.30", nullptr},
                    TimingCase{"zeroTotalsNoRate", 74.25f, 0, 750, 1280, 720, 0, -1, "0x750", "1280x720",
                               "74.25", nullptr},
                    TimingCase{"rateAbove512NoSuffix", 1000.0f, 10, 10, 8, 8, 0, -1, "10x10", "8x8",
                               "1000.00", nullptr},
                    TimingCase{"nanClock", nan, 2200, 1125, 1920, 1080, 0, -1, "2200x1125", "1920x1080",
                               "0.00", "pixelClock"},
                    TimingCase{"negativeClock", -148.5f, 2200, 1125, 1920, 1080, 0, -1, "2200x1125",
                               "1920x1080", "0.00", "pixelClock"},
                    TimingCase{"infiniteClock", inf, 2200, 1125, 1920, 1080, 0, -1, "2200x1125", "1920x1080",
                               "0.00", "pixelClock"},
                    TimingCase{"hugeClockShownWithoutRate", 1e30f, 2200, 1125, 1920, 1080, 0, -1, "2200x1125",
                               "1920x1080", "1000000015047466219876688855040.00", "pixelClock"},
                    TimingCase{"overflowingTotals", 148.5f, 100000, 100000, 1920, 1080, 0, -1,
                               "100000x100000", "1920x1080", "148.50", "totalX"},
                    TimingCase{"negativeTotals", 148.5f, -2200, -1125, 1920, 1080, 0, -1, "-2200x-1125",
                               "1920x1080", "148.50", "totalX"},
                    TimingCase{"hugeSizesCutTo19", 148.5f, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, -1,
                               "-2147483648x-214748", "2147483647x21474836", "148.50", "totalX"}),
    [](const testing::TestParamInfo<TimingCase>& row) { return row.param.name; });

// The second message carries only the width and height, and the expected "1280x1080p60" shows the
// new width alongside the stored height, clock and totals.
TEST(VideoStatusNode, ActiveResolutionWithoutScanTakesOnlyTheWidth)
{
    VideoNode video;
    video.send([](PbVideoStatus& s) {
        signal(s);
        s.setActiveX(1920);
        s.setActiveY(1080);
        s.setScan(0);
        s.setPixelClock(148.5f);
        s.setTotalX(2200);
        s.setTotalY(1125);
    });
    video.send([](PbVideoStatus& s) {
        s.setActiveX(1280);
        s.setActiveY(720);
    });
    EXPECT_EQ(video["ActiveResolution"], "1280x1080p60");
}

// Losing the signal blanks both resolutions but keeps the stored sizes, so a later message
// carrying only totalY combines it with the old totalX.
TEST(VideoStatusNode, ClearingKeepsTheStoredSizesForALaterPartialMessage)
{
    VideoNode video;
    video.send([](PbVideoStatus& s) {
        signal(s);
        s.setTotalX(2200);
        s.setTotalY(1125);
    });
    video.send([](PbVideoStatus& s) { s.setSignalPresent(false); });
    EXPECT_EQ(video["TotalResolution"], "");
    EXPECT_EQ(video["ActiveResolution"], "");
    video.send([](PbVideoStatus& s) { s.setTotalY(750); });
    EXPECT_EQ(video["TotalResolution"], "2200x750");
    // Nothing of the active resolution in the message: unknown, not empty.
    EXPECT_EQ(video["ActiveResolution"], "UNKNOWN");
}

TEST(VideoStatusNode, SignalLossClearsTheSignalPropertiesAndKeepsTheRest)
{
    VideoNode video;
    // Length byte 0x02 makes the InfoFrame properties show the two bytes after the three-byte
    // header, "4010".
    const uint8_t avi[] = {0x82, 0x02, 0x02, 0x40, 0x10};
    video.send([&](PbVideoStatus& s) {
        signal(s);
        s.setActiveHdcpVersion(2);
        s.setMaxSupportedHdcpVersion(2);
        s.setHdcp2StreamType(1);
        s.setPixelClock(148.5f);
        s.setColorDepth(10);
        s.setColorRange(1);
        s.setColorSpace(2);
        s.setEmbeddedAudioPresent(true);
        s.setAviIfError(0);
        s.setAviIf(avi, sizeof avi);
        s.setVsIf(avi, sizeof avi);
        s.setHdrIf(avi, sizeof avi);
    });
    EXPECT_EQ(video["ColorSpace"], "YUV_422");
    EXPECT_EQ(video["AviIf"], "4010");
    // Clearing the recorded changes leaves only the loss's own notifications for the check at the
    // end.
    video.node.take();

    video.send([&](PbVideoStatus& s) {
        s.setConnected(false);
        s.setSignalPresent(false);
        // Fields that arrive together with the loss are ignored, so ActiveResolution still reads
        // empty afterwards.
        s.setActiveX(640); // not taken after the loss
        s.setMaxSupportedHdcpVersion(1);
    });
    EXPECT_EQ(video["Connected"], "false");
    EXPECT_EQ(video["SignalPresent"], "false");
    // MaxSupportedHdcpVersion is not cleared by the loss, and the 1 in the loss message is not
    // taken either.
    EXPECT_EQ(video["MaxSupportedHdcpVersion"], "2");
    for (const char* name : {"SignalType", "ColorRange", "ColorSpace", "AviIfError", "ActiveResolution",
                             "TotalResolution", "AviIf", "VsIf", "HdrIf"}) {
        EXPECT_EQ(video[name], "") << name;
    }
    for (const char* name : {"ActiveHdcpVersion", "ColorDepth", "Hdcp2StreamType"}) {
        EXPECT_EQ(video[name], "0") << name;
    }
    EXPECT_EQ(video["PixelClock"], "0.00");
    EXPECT_EQ(video["EmbeddedAudioPresent"], "false");

    // The same loss again changes nothing.
    video.node.take();
    video.send([](PbVideoStatus& s) {
        s.setConnected(false);
        s.setSignalPresent(false);
    });
    // Every property already holds its cleared value, so a second loss notifies no property.
    EXPECT_EQ(video.node.take(), std::vector<std::string>{});
}

TEST(VideoStatusNode, EnumerationTexts)
{
    VideoNode video;
    video.send([](PbVideoStatus& s) {
        signal(s);
        s.setColorRange(15);
        s.setAviIfError(3);
        s.setColorSpace(3);
    });
    // Values past the end of a text table read "UNKNOWN", as 15 does for colour range.
    EXPECT_EQ(video["ColorRange"], "UNKNOWN");
    EXPECT_EQ(video["AviIfError"], "LENGTH_ERROR");
    EXPECT_EQ(video["ColorSpace"], "YUV_420");
}

TEST(VideoStatusNode, ARepeatedMessageNotifiesNothing)
{
    VideoNode video;
    // Reusing one Fill sends identical content twice, so the second send can only notify if the
    // node compares values badly.
    const Fill full = [](PbVideoStatus& s) {
        signal(s);
        s.setSignalType(2);
        s.setPixelClock(148.5f);
        s.setTotalX(2200);
        s.setTotalY(1125);
        s.setActiveX(1920);
        s.setActiveY(1080);
        s.setScan(0);
        s.setColorDepth(8);
        s.setChannel0ErrorCount(3);
        const uint8_t avi[] = {0x82, 0x02, 0x0D, 0x40};
        s.setAviIf(avi, sizeof avi);
    };
    video.send(full);
    EXPECT_FALSE(video.node.take().empty());
    video.send(full);
    EXPECT_EQ(video.node.take(), std::vector<std::string>{});
}

// Three identical messages must still yield only one warning per field.
TEST(VideoStatusNode, UnsignedNumbersBeyondTheIntegerPropertyAreClampedAndWarnedOnce)
{
    VideoNode video;
    for (int i = 0; i < 3; ++i) {
        video.send([](PbVideoStatus& s) {
            signal(s);
            s.setActiveHdcpVersion(0xFFFFFFFFu);
            s.setHdcp2StreamType(0x80000000u);
        });
    }
    // Both 0xFFFFFFFF and 0x80000000 exceed the signed 32-bit property range and are clamped to
    // INT32_MAX.
    EXPECT_EQ(video["ActiveHdcpVersion"], "2147483647");
    EXPECT_EQ(video["Hdcp2StreamType"], "2147483647");
    EXPECT_EQ(video.reporting.warningsAbout("activeHdcpVersion"), 1);
    EXPECT_EQ(video.reporting.warningsAbout("hdcp2StreamType"), 1);
}

TEST(VideoStatusTypes, TextsOfTheMessageNumbers)
{
    struct Case {
        const char* (*text)(uint32_t);
        std::vector<const char*> texts; // for 0, 1, 2...; every later number reads "UNKNOWN"
    };
    const Case cases[] = {
        {VideoStatusTypes::signalTypeText, {"UNKNOWN", "DVI", "HDMI", "DP", "SDI", "VGA"}},
        {VideoStatusTypes::colorRangeText, {"FULL", "LIMITED"}},
        {VideoStatusTypes::colorSpaceText, {"RGB", "YUV_444", "YUV_422", "YUV_420"}},
        {VideoStatusTypes::aviIfErrorText,
         {"NO_ERROR_DETECTED", "CHECKSUM_ERROR", "TYPE_ERROR", "LENGTH_ERROR"}},
        {VideoStatusTypes::scanText, {"PROGRESSIVE", "INTERLACED"}},
    };
    for (const Case& c : cases) {
        for (uint32_t value = 0; value < c.texts.size(); ++value) {
            EXPECT_STREQ(c.text(value), c.texts[value]) << value;
        }
        // The first value past the table, 15 and UINT32_MAX must all map to "UNKNOWN", including
        // the boundary value right after the last listed entry.
        for (const uint32_t value : {static_cast<uint32_t>(c.texts.size()), 15u, 0xFFFFFFFFu}) {
            EXPECT_STREQ(c.text(value), "UNKNOWN") << value;
        }
    }
}

// ---- InfoFrames ----

// Every size up to 64 bytes with every kind of length byte: the property takes the bytes the
// length byte announces, never more than follow the header; 2 bytes or fewer change nothing.
TEST(VideoStatusNode, InfoFramesTakeWhatTheLengthByteAnnouncesAndNoMore)
{
    // Example: size 10 with length 13 shows the 7 bytes after the header and warns once; size 3
    // with length 0 shows "" and does not warn.
    for (uint32_t size = 0; size <= 64; ++size) {
        for (const uint32_t length : {0u, 1u, 13u, 27u, 255u}) {
            VideoNode video;
            // A prior one-byte frame makes VsIf read "EE", so a too-short frame visibly leaves it
            // unchanged.
            video.send([](PbVideoStatus& s) {
                signal(s);
                const uint8_t before[] = {0x82, 0x02, 0x01, 0xEE};
                s.setVsIf(before, sizeof before);
            });
            std::vector<uint8_t> frame(size);
            for (uint32_t i = 0; i < size; ++i) {
                // Byte 2 carries the length under test, and every other byte is 0xA0 + index, so a
                // wrong offset in the expected hex would show.
                frame[i] = static_cast<uint8_t>(i == 2 ? length : 0xA0 + i);
            }
            video.send([&](PbVideoStatus& s) { s.setVsIf(frame.data(), size); });

            std::string expected;
            if (size <= 2) {
                expected = "EE";
            } else {
                const uint32_t shown = std::min(length, size - 3);
                char hex[3];
                for (uint32_t i = 0; i < shown; ++i) {
                    std::snprintf(hex, sizeof hex, "%02X", frame[3 + i]);
                    expected += hex;
                }
            }
            EXPECT_EQ(video["VsIf"], expected) << size << " bytes, length " << length;
            // Only a frame of at least three bytes whose length byte claims more than follows the
            // header is warned about.
            EXPECT_EQ(video.reporting.warningsAbout("vsIf"), size > 2 && length > size - 3 ? 1 : 0)
                << size << " bytes, length " << length;
        }
    }
}

TEST(VideoStatusNode, InfoFrameExamples)
{
    VideoNode video;
    // Length 13 with 17 bytes leaves one trailing byte past the announced data, and the expected
    // text stops at byte 15 (0x0F).
    std::vector<uint8_t> avi(17);
    avi[0] = 0x82;
    avi[2] = 13;
    for (uint32_t i = 3; i < avi.size(); ++i) {
        avi[i] = static_cast<uint8_t>(i);
    }
    video.send([&](PbVideoStatus& s) {
        signal(s);
        s.setAviIf(avi.data(), 17);
    });
    EXPECT_EQ(video["AviIf"], "030405060708090A0B0C0D0E0F");

    const uint8_t empty[] = {0x82, 0x02, 0x00};
    video.send([&](PbVideoStatus& s) { s.setAviIf(empty, sizeof empty); });
    EXPECT_EQ(video["AviIf"], "");
}

TEST(VideoStatusNode, BadFieldsOfManyMessagesWarnOncePerPortAndField)
{
    VideoNode video;
    for (int i = 0; i < 5; ++i) {
        video.send([&](PbVideoStatus& s) {
            signal(s);
            // Alternating NaN and -1 gives two different bad clock values, yet the pixelClock
            // warning must still appear only once.
            s.setPixelClock(i % 2 == 0 ? nan : -1.0f);
            s.setTotalX(-1);
            s.setTotalY(10);
            s.setScan(0);
            // The length byte 0x40 claims 64 bytes with only one following, so HdrIf shows "02"
            // and warns once.
            const uint8_t hdr[] = {0x87, 0x01, 0x40, 0x02};
            s.setHdrIf(hdr, sizeof hdr);
        });
    }
    EXPECT_EQ(video.reporting.warningsAbout("pixelClock"), 1);
    EXPECT_EQ(video.reporting.warningsAbout("totalX"), 1);
    EXPECT_EQ(video.reporting.warningsAbout("hdrIf"), 1);
    // Three lines in total means bad fields across messages produce no further log lines beyond
    // one per field.
    EXPECT_EQ(video.reporting.log.lines().size(), 3u);
    EXPECT_EQ(video["HdrIf"], "02");
}

// ---- the node as clients see it ----

struct HelpCase {
    const char* property;
    const char* help;
};

TEST(VideoStatusNode, HelpTextsAreTheDevicesOwn)
{
    const HelpCase cases[] = {
        {"ColorRange", R"(["FULL" | "LIMITED" | "UNKNKOWN"] Color range of the signal)"},
        {"ColorSpace",
         R"(["RGB" | "YUV_444" | "YUV_422" | "YUV_420" | "UNKNOWN"] Color space of the signal))"},
        {"EmbeddedAudioPresent", R"(["false" | "true"] Indicates the pesence of embedded audio)"},
        {"Connected", R"(["false" | "true"] Indicates whether cable +5V is present or not)"},
        {"Hdcp2StreamType",
         R"(["0" | "1"] Shows the HDCP Stream Type for streams with HDCP 2.2. In case of HDCP 1.4 the value is ignored.)"},
        {"ActiveResolution",
         R"([{<number_of_active_pixels>"x"<number_of_active_lines>} | "UNKNOWN"] The resolution of the video signal based on the AVI InfoFrame (It is unknown when no resolution is indicated or no infoframe is present))"},
        {"AviIfError",
         R"(["NO_ERROR_DETECTED" | "CHECKSUM_ERROR" | "TYPE_ERROR" | "LENGTH_ERROR" ] Indicates whether an error was detected in the AVI InfoFrame. "NO_ERROR_DETECTED" means that the infoframe is either correct or the error is none of the listed errors. "CHECKSUM_ERROR" means that the byte-wide-sum is not zero, because the checksum byte or any other byte is wrong. "TYPE_ERROR" means that the first byte of the infoframe was of an unexpected value. "LENGTH_ERROR" means that the length value in the infoframe header was of an unexpected value.)"},
        {"TmdsErrorCounters", R"([<ch0_error_cnt>;<ch1_error_cnt>;<ch2_error_cnt>] Tmds Error Counters)"},
        {"BchErrorCounter", R"([<bch_error_cnt>] BCH ECC error counter (max 32))"},
    };
    // The node is built with true here, unlike the false used elsewhere; the test only checks
    // description strings, exactly as the node reports them.
    HdmiVideoStatusNode node("VIDEO", true);
    for (const HelpCase& c : cases) {
        Property* property = node.findProperty(c.property);
        ASSERT_NE(property, nullptr) << c.property;
        EXPECT_STREQ(property->getDescription(), c.help) << c.property;
    }
}

TEST(VideoStatusNode, EveryPropertyIsReadOnlyAndStartsAsSpecifiedForClients)
{
    HdmiVideoStatusNode node("VIDEO", false);
    PropertySnapshotList properties;
    // listProperties returns 0 on success and fills the snapshot list that the loop below walks.
    ASSERT_EQ(node.listProperties(properties), 0);
    const std::vector<std::pair<const char*, const char*>> fresh = {
        {"Connected", "false"},
        {"SignalType", ""},
        {"ActiveResolution", "UNKNOWN"},
        {"TotalResolution", "UNKNOWN"},
        {"PixelClock", "0.00"},
        {"ColorRange", ""},
        {"AviIf", ""},
        {"TmdsErrorCounters", ";;;"},
        {"BchErrorCounter", "0"},
    };
    for (const auto& [name, value] : fresh) {
        EXPECT_EQ(text(node, name), value) << name;
    }
    // Seventeen of the base node, five of the HDMI link.
    ASSERT_EQ(properties.count(), 22u);
    for (uint32_t i = 0; i < properties.count(); ++i) {
        const PropertySnapshot& property = *properties.at(i);
        EXPECT_TRUE(property.readOnly) << property.name;
        char value[16] = "1";
        // Each property, whatever its type, must refuse a write with code 7.
        EXPECT_EQ(node.setProperty(property.name, value, 1, sizeof value), 7) << property.name;
    }
}

} // namespace

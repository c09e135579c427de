/*
 * Tests the filler that completes a video status message from its AVI InfoFrame before the VIDEO
 * node shows it. It takes timing from the frame's VIC when the pixel clock agrees, divides a
 * deep-colour clock down to 8-bit terms, scales horizontal counts when nothing matches, and sets
 * colour space and range from the frame's Y and Q fields. Each case builds a message with aviFrame
 * and hdmiSignal, runs it through a new filler via fill, and reads the result and the captured
 * warnings from a Filled. The last test checks every VIC the timing database knows against the
 * edid-decode listing, and skips when that program is absent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "PeerProgram.hpp"
#include "StatusTesting.hpp"
#include "edid/TimingDatabase.hpp"
#include "io/AviInfoFrame.hpp"
#include "io/VideoStatusAviIfFiller.hpp"

namespace {

using Fill = std::function<void(PbVideoStatus&)>;

// An AVI InfoFrame as the boards deliver it: header, then data byte n at index n + 2.
std::vector<uint8_t> aviFrame(uint8_t y, uint8_t q, uint8_t vic)
{
    // Sixteen bytes, so a frame from this helper always reaches the VIC at index 6; the
    // short-frame test cuts it down to probe the bounds.
    std::vector<uint8_t> frame(16, 0);
    // These are the header bytes the reader checks: the AviInfoFrame test expects a length of 13
    // from them, and changing byte 0 makes the frame not AVI.
    frame[0] = 0x82;
    frame[1] = 0x02;
    frame[2] = 0x0D;
    // Y sits in the top three bits of data byte 1: y=2 gives 0x40, which the reader test decodes
    // as colour-space code 2.
    frame[3] = static_cast<uint8_t>(y << 5);
    // Q sits in bits 2 and 3 of data byte 3: q=1 gives 0x04.
    frame[5] = static_cast<uint8_t>(q << 2);
    frame[6] = vic;
    return frame;
}

// What the filler leaves in the message.
struct Filled {
    // Holds the protobuf message whose view the filler edits in place.
    VideoMessage message;
    // Collects what the filler reports, so tests can count warnings by field name.
    Reporting reporting;
    PbVideoStatus& operator*() { return message.view; }
    PbVideoStatus* operator->() { return &message.view; }
};

void fill(Filled& filled, bool isOutput, const Fill& setup)
{
    // A new filler for each call, so nothing carries over between cases; isOutput selects the
    // output or the input rules.
    VideoStatusAviIfFiller filler(isOutput);
    filler.setReporter(&filled.reporting.reporter);
    // Setup runs before update, so the filler sees the finished message in one pass.
    setup(*filled);
    filler.update(*filled);
}

void hdmiSignal(PbVideoStatus& s, const std::vector<uint8_t>& avi)
{
    s.setSignalPresent(true);
    // Type 2 is what the HDMI node shows as "HDMI"; tests that need DVI or DisplayPort override it
    // after this call.
    s.setSignalType(2);
    s.setAviIf(avi.data(), static_cast<uint32_t>(avi.size()));
}

TEST(AviIfFiller, DeepColourInputWithTotalsScalesOnlyTheClock)
{
    // When an input already carries totalX, only the clock changes: 185.625 × 8/10 = 148.5. totalX
    // keeps 2750, and no colour is set even though the frame carries Y=2 and Q=1.
    Filled f;
    fill(f, false, [](PbVideoStatus& s) {
        hdmiSignal(s, aviFrame(2, 1, 16));
        s.setTotalX(2750);
        s.setColorDepth(10);
        s.setPixelClock(185.625f);
    });
    EXPECT_FLOAT_EQ(f->getPixelClock(), 148.5f);
    EXPECT_EQ(f->getTotalX(), 2750);
    EXPECT_FALSE(f->hasColorRange());
    EXPECT_FALSE(f->hasColorSpace());
}

// One row of the VIC table: the message to send (direction, Y, Q, VIC, clock, depth), then the
// fields the filler must leave.
struct VicCase {
    const char* name;
    bool isOutput;
    uint8_t y, q, vic;
    float clock;
    int32_t depth; // 0: absent
    int32_t activeX, totalX, activeY, totalY;
    uint32_t scan;
    // The clock after the filler's depth correction, compared within 0.001.
    float filledClock;
    uint32_t colorSpace, colorRange;
};

class AviIfFillerVicTest : public testing::TestWithParam<VicCase> {};

TEST_P(AviIfFillerVicTest, TakesTheTimingOfTheVicWhenTheClockMatches)
{
    const VicCase& c = GetParam();
    Filled f;
    // The clock decides the match. vic2LimitedInputDepth12 sends 40.5 at 12 bits, and 40.5 × 8/12
    // = 27.0 is accepted, so the 858x525 timing is filled. With Y=3 (4:2:0), the matching clock is
    // half the VIC's own, as the edid-decode test also expects.
    fill(f, c.isOutput, [&](PbVideoStatus& s) {
        hdmiSignal(s, aviFrame(c.y, c.q, c.vic));
        s.setPixelClock(c.clock);
        // A depth of 0 leaves the field unset instead of sending zero, which the bad-input test
        // treats as invalid.
        if (c.depth != 0) {
            s.setColorDepth(c.depth);
        }
    });
    EXPECT_EQ(f->getActiveX(), c.activeX);
    EXPECT_EQ(f->getTotalX(), c.totalX);
    EXPECT_EQ(f->getActiveY(), c.activeY);
    EXPECT_EQ(f->getTotalY(), c.totalY);
    EXPECT_EQ(f->getScan(), c.scan);
    EXPECT_TRUE(f->hasScan());
    EXPECT_NEAR(f->getPixelClock(), c.filledClock, 0.001);
    EXPECT_EQ(f->getColorSpace(), c.colorSpace);
    EXPECT_EQ(f->getColorRange(), c.colorRange);
    // A matched VIC must log nothing.
    EXPECT_TRUE(f.reporting.log.lines().empty());
}

// The colour columns follow colorSpaceOf and colorRangeOf, for example y=1 gives space 2 and q=2
// gives range 0. The interlaced vic5 keeps 1124 lines, and each row's name becomes the test's
// suffix.
INSTANTIATE_TEST_SUITE_P(
    Vics, AviIfFillerVicTest,
    testing::Values(
        VicCase{"vic16Output", true, 2, 1, 16, 148.5f, 8, 1920, 2200, 1080, 1125, 0, 148.5f, 1, 1},
        VicCase{"vic5InterlacedKeeps1124Lines", true, 0, 2, 5, 74.25f, 8, 1920, 2200, 1080, 1124, 1, 74.25f,
                0, 0},
        VicCase{"vic97Yuv420HalfClock", true, 3, 0, 97, 297.0f, 8, 3840, 4400, 2160, 2250, 0, 297.0f, 3, 15},
        VicCase{"vic2LimitedInputDepth12", false, 0, 1, 2, 40.5f, 12, 720, 858, 480, 525, 0, 27.0f, 0, 1},
        VicCase{"vic16InputDepth10", false, 1, 2, 16, 185.625f, 10, 1920, 2200, 1080, 1125, 0, 148.5f, 2, 0}),
    [](const testing::TestParamInfo<VicCase>& row) { return row.param.name; });

TEST(AviIfFiller, WithoutASignalOrInfoFrameTheColourIsUnknown)
{
    struct Case {
        const char* name;
        bool isOutput;
        Fill setup;
        bool rgb; // DVI: RGB at 8 bits
    };
    // Every case expects range 15, the unknown value. Only DVI gets a colour space, 0, with the
    // depth forced to 8 although 12 was sent.
    const Case cases[] = {
        {"noSignal", false,
         [](PbVideoStatus& s) {
             hdmiSignal(s, aviFrame(1, 1, 16));
             // Turning the signal off after hdmiSignal must also drop the colour space of 2 that
             // the message carried.
             s.setSignalPresent(false);
             s.setColorSpace(2);
         },
         false},
        {"dviWithoutSignal", false,
         [](PbVideoStatus& s) {
             s.setSignalPresent(false);
             s.setSignalType(1);
             s.setColorDepth(12);
         },
         true},
        {"notAnAviFrame", true,
         [](PbVideoStatus& s) {
             std::vector<uint8_t> avi = aviFrame(1, 1, 16);
             // Any type byte other than 0x82 makes the frame not AVI.
             avi[0] = 0x81;
             hdmiSignal(s, avi);
         },
         false},
        {"displayPortInput", false,
         [](PbVideoStatus& s) {
             hdmiSignal(s, aviFrame(1, 1, 16));
             // A DisplayPort input takes no colour from the message: the colour space of 1 it
             // carries is removed.
             s.setSignalType(3);
             s.setColorSpace(1);
         },
         false},
        {"emptyAviIf", true, [](PbVideoStatus& s) { hdmiSignal(s, {}); }, false},
    };
    for (const Case& c : cases) {
        Filled f;
        fill(f, c.isOutput, c.setup);
        // getColorSpace reads 0 whether the field is absent or set to 0, so hasColorSpace tells
        // the cases apart.
        EXPECT_EQ(f->getColorRange(), 15u) << c.name;
        EXPECT_EQ(f->hasColorSpace(), c.rgb) << c.name;
        EXPECT_EQ(f->getColorSpace(), 0u) << c.name;
        if (c.rgb) {
            EXPECT_EQ(f->getColorDepth(), 8) << c.name;
        }
    }
}

TEST(AviIfFiller, UnmatchedClockOnAnOutputScalesTheHorizontalCounts)
{
    // An output without a VIC scales its horizontal counts by 8/10 instead of the clock: 2400
    // becomes 1920 and 2750 becomes 2200. The DVI signal gets colour space 0 and range 0.
    Filled f;
    fill(f, true, [](PbVideoStatus& s) {
        hdmiSignal(s, aviFrame(0, 2, 0)); // no VIC
        s.setPixelClock(185.625f);
        s.setColorDepth(10);
        s.setActiveX(2400);
        s.setTotalX(2750);
        s.setSignalType(1); // DVI on an output: not HDMI, so the VIC path and no clock scaling
    });
    EXPECT_FLOAT_EQ(f->getPixelClock(), 185.625f);
    EXPECT_EQ(f->getActiveX(), 1920);
    EXPECT_EQ(f->getTotalX(), 2200);
    EXPECT_EQ(f->getColorRange(), 0u);
    EXPECT_EQ(f->getColorSpace(), 0u);
    EXPECT_TRUE(f->hasColorSpace());
}

// ---- bad input ----

TEST(AviIfFiller, ColourDepthOfZeroOrLessSkipsTheCorrectionAndWarnsOnce)
{
    // Three new fillers share one reporter, and each depth must end with a single colorDepth
    // warning, so the repeats must not warn again.
    for (const int32_t depth : {0, -8, INT32_MIN}) {
        Filled f;
        for (int repeat = 0; repeat < 3; ++repeat) {
            VideoStatusAviIfFiller filler(true);
            filler.setReporter(&f.reporting.reporter);
            // Clear empties the protobuf so that each round starts from an empty message.
            f.message.message.Clear();
            hdmiSignal(*f, aviFrame(0, 0, 0));
            f->setPixelClock(185.625f);
            f->setColorDepth(depth);
            f->setActiveX(2400);
            filler.update(*f);
            EXPECT_FLOAT_EQ(f->getPixelClock(), 185.625f) << depth;
            EXPECT_EQ(f->getActiveX(), 2400) << depth;
        }
        EXPECT_EQ(f.reporting.warningsAbout("colorDepth"), 1) << depth;
    }
}

TEST(AviIfFiller, DeepAndHugeValuesStayDefined)
{
    // Depth 255 scales by 8/255; a count that would overflow when scaled up is left as sent.
    Filled deep;
    fill(deep, false, [](PbVideoStatus& s) {
        hdmiSignal(s, aviFrame(0, 0, 16));
        s.setTotalX(2200);
        s.setColorDepth(255);
        s.setPixelClock(255.0f);
    });
    // 255 × 8/255 = 8.0, and the totalX that was sent keeps the VIC timing out.
    EXPECT_FLOAT_EQ(deep->getPixelClock(), 8.0f);

    Filled wide;
    fill(wide, true, [](PbVideoStatus& s) {
        hdmiSignal(s, aviFrame(0, 0, 0));
        // A NaN clock passes through unchanged.
        s.setPixelClock(std::nanf(""));
        s.setColorDepth(1);
        // Scaling by 8/1 would overflow, so activeX stays as sent and one activeX warning is
        // logged, checked at the end.
        s.setActiveX(INT32_MAX);
    });
    EXPECT_EQ(wide->getActiveX(), INT32_MAX);
    EXPECT_TRUE(std::isnan(wide->getPixelClock()));

    // A negative count is left for the VIDEO node to show and report.
    Filled negative;
    fill(negative, true, [](PbVideoStatus& s) {
        hdmiSignal(s, aviFrame(0, 0, 0));
        s.setSignalType(1);
        s.setPixelClock(100.0f);
        s.setColorDepth(10);
        s.setTotalX(-5);
    });
    // Unlike the overflow, -5 stays as sent and logs nothing here.
    EXPECT_EQ(negative->getTotalX(), -5);
    EXPECT_TRUE(negative.reporting.log.lines().empty());
    EXPECT_EQ(wide.reporting.warningsAbout("activeX"), 1);
}

// A short InfoFrame gives only the fields it holds; the others read as unknown.
TEST(AviIfFiller, ShortInfoFramesReadOnlyWhatIsThere)
{
    const std::vector<uint8_t> full = aviFrame(3, 1, 16);
    // Tries every prefix, from 1 byte up to all 16.
    for (uint32_t size = 1; size <= full.size(); ++size) {
        Filled f;
        const std::vector<uint8_t> avi(full.begin(), full.begin() + size);
        fill(f, true, [&](PbVideoStatus& s) {
            hdmiSignal(s, avi);
            s.setPixelClock(74.25f);
        });
        // Data byte n sits at index n + 2, so Y (byte 1) needs 4 bytes, Q (byte 3) needs 6 and the
        // VIC (byte 4) needs 7.
        const bool hasY = size >= 4;
        const bool hasQ = size >= 6;
        const bool hasVic = size >= 7;
        EXPECT_EQ(f->hasColorSpace(), hasY) << size;
        EXPECT_EQ(f->getColorSpace(), hasY ? 3u : 0u) << size;
        // Without Q the range reads 15, the same as for Q=0 or Q=3.
        EXPECT_EQ(f->getColorRange(), hasQ ? 1u : 15u) << size;
        // With Y=3, 74.25 is half of VIC 16's 148.5, so the timing appears exactly when the VIC
        // byte is present. A missing VIC gives one aviIf warning instead.
        EXPECT_EQ(f->hasActiveX(), hasVic) << size;
        EXPECT_EQ(f.reporting.warningsAbout("aviIf"), hasVic ? 0 : 1) << size;
    }
}

TEST(AviInfoFrame, OneReaderOfTheBoardsLayout)
{
    // Seven bytes: the header, Y=2 in 0x40, Q=1 in 0x04 and VIC 0x61, which is 97. Data bytes past
    // the end read as absent.
    const std::vector<uint8_t> frame = {0x82, 0x02, 0x0D, 0x40, 0x00, 0x04, 0x61};
    const AviInfoFrame avi(frame.data(), static_cast<uint32_t>(frame.size()));
    EXPECT_TRUE(avi.isAvi());
    EXPECT_EQ(avi.length(), 13);
    EXPECT_EQ(avi.colorSpaceCode(), 2);
    EXPECT_EQ(avi.quantizationRange(), 1);
    EXPECT_EQ(avi.vic(), 97);
    EXPECT_EQ(avi.dataByte(5), AviInfoFrame::absent);
    // A null buffer with a nonzero size is not read and is not AVI.
    const AviInfoFrame none(nullptr, 5);
    EXPECT_FALSE(none.isAvi());
    EXPECT_EQ(none.vic(), AviInfoFrame::absent);

    // Indexed by Y code; codes 4 to 7 read as 15, the unknown value.
    const uint32_t spaces[] = {0, 2, 1, 3, 15, 15, 15, 15};
    for (int code = 0; code < 8; ++code) {
        EXPECT_EQ(AviInfoFrame::colorSpaceOf(code), spaces[code]) << code;
    }
    // Indexed by Q; 0 and 3 read as 15.
    const uint32_t ranges[] = {15, 1, 0, 15};
    for (int q = 0; q < 4; ++q) {
        EXPECT_EQ(AviInfoFrame::colorRangeOf(q), ranges[q]) << q;
    }
}

// ---- against an independent list of the CTA-861 timings ----

struct ReferenceTiming {
    // Totals are built from the porch lines; totalY counts both fields of an interlaced format.
    int32_t activeX = 0, totalX = 0, activeY = 0, totalY = 0;
    bool interlaced = false;
    double clockMHz = 0;
};

// The VIC timings edid-decode lists: "VIC   5:  1920x1080i  ...  74.250000 MHz", then the
// horizontal and vertical porches (vertical ones per field for an interlaced format).
std::map<uint32_t, ReferenceTiming> referenceTimings(const std::string& listing)
{
    std::map<uint32_t, ReferenceTiming> timings;
    std::istringstream lines(listing);
    std::string line;
    uint32_t vic = 0;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        // tokens[0] is "N:", which stoul reads up to the colon. tokens[1] is the size, with a
        // trailing 'i' when interlaced, and the clock is the token before "MHz".
        if (first == "VIC") {
            std::vector<std::string> tokens;
            for (std::string word; words >> word;) {
                tokens.push_back(word);
            }
            // A VIC line not ending in MHz resets vic, so the porch lines after it are ignored
            // instead of landing on the previous VIC.
            if (tokens.size() < 3 || tokens.back() != "MHz") {
                vic = 0;
                continue;
            }
            vic = static_cast<uint32_t>(std::stoul(tokens[0]));
            ReferenceTiming& t = timings[vic];
            const std::string& size = tokens[1];
            t.interlaced = size.back() == 'i';
            t.activeX = std::stoi(size.substr(0, size.find('x')));
            t.activeY = std::stoi(size.substr(size.find('x') + 1));
            t.clockMHz = std::stod(tokens[tokens.size() - 2]);
        } else if (vic != 0 && (first == "Hfront" || first == "Vfront")) {
            int32_t front = 0, sync = 0, back = 0;
            std::string label;
            // Reads "front label sync label back" and throws the labels away.
            words >> front >> label >> sync >> label >> back;
            ReferenceTiming& t = timings[vic];
            if (first == "Hfront") {
                t.totalX = t.activeX + front + sync + back;
            } else {
                const int32_t fields = t.interlaced ? 2 : 1;
                // Vertical porches are per field: 1080i with porches summing to 22 gives 2 × (540
                // + 22) = 1124, the count the vic5 row expects.
                t.totalY = fields * (t.activeY / fields + front + sync + back);
            }
        }
    }
    return timings;
}

TEST(AviIfFiller, VicTimingsAgreeWithEdidDecode)
{
    // Skips instead of failing when the peer program is missing.
    const std::string missing = peerMissing("edid-decode", "edid-decode");
    if (!missing.empty()) {
        GTEST_SKIP() << missing;
    }
    const std::map<uint32_t, ReferenceTiming> reference =
        referenceTimings(peerOutput(findPeerProgram("edid-decode"), {"--list-vics", "--long-timings"}));
    // A listing the parser cannot read would leave the map nearly empty, and this check keeps the
    // test from passing on nothing.
    ASSERT_GT(reference.size(), 100u);

    uint32_t compared = 0;
    for (uint32_t vic = 1; vic < 256; ++vic) {
        // Only VICs that the timing database knows are compared.
        if (timingIndexFromVic(vic) == kNoTimingIndex) {
            continue;
        }
        const auto found = reference.find(vic);
        ASSERT_NE(found, reference.end()) << "VIC " << vic;
        const ReferenceTiming& t = found->second;
        // The 240p and 288p formats come in several line counts; the reference lists the first,
        // the VIC lookup gives the last. The reference's count must be one of the variants.
        std::vector<int32_t> variants;
        // Collects totalY for every database record of this VIC; the records hold one field, so
        // interlaced ones are doubled.
        for (uint32_t index = 0; index < kTimingCount; ++index) {
            if (vicFromTimingIndex(index) == vic) {
                const TimingRecord& r = *lookupTiming(static_cast<int32_t>(index));
                const int32_t fields = (r.flags & TimingInterlaced) != 0 ? 2 : 1;
                variants.push_back(fields * (r.verticalActive + r.verticalBlanking));
            }
        }
        EXPECT_NE(std::find(variants.begin(), variants.end(), t.totalY), variants.end()) << "VIC " << vic;
        // The filler is expected to give the last variant; with no variant, the reference value
        // stands.
        const int32_t expectedTotalY = variants.empty() ? t.totalY : variants.back();
        // An HDMI output at 8 bits, and a deep-colour 4:2:0 input at half the clock.
        for (const bool yuv420Input : {false, true}) {
            Filled f;
            // The 4:2:0 input sends the TMDS clock of 12-bit half-rate video. For a 148.5 MHz VIC
            // that is 148.5 × 0.5 × 12/8 = 111.375, which the filler brings back to 74.25.
            const float tmds = static_cast<float>(t.clockMHz) * (yuv420Input ? 0.5f * 12 / 8 : 1.0f);
            fill(f, !yuv420Input, [&](PbVideoStatus& s) {
                hdmiSignal(s, aviFrame(yuv420Input ? 3 : 0, 0, static_cast<uint8_t>(vic)));
                s.setPixelClock(tmds);
                s.setColorDepth(yuv420Input ? 12 : 8);
            });
            const std::string where = "VIC " + std::to_string(vic) + (yuv420Input ? " 4:2:0" : "");
            EXPECT_EQ(f->getActiveX(), t.activeX) << where;
            EXPECT_EQ(f->getTotalX(), t.totalX) << where;
            EXPECT_EQ(f->getActiveY(), t.activeY) << where;
            EXPECT_EQ(f->getTotalY(), expectedTotalY) << where;
            EXPECT_EQ(f->getScan(), t.interlaced ? 1u : 0u) << where;
            EXPECT_NEAR(f->getPixelClock(), t.clockMHz * (yuv420Input ? 0.5 : 1.0), 0.01) << where;
        }
        ++compared;
    }
    // At least 100 VICs must actually have been compared.
    EXPECT_GE(compared, 100u);
}

} // namespace

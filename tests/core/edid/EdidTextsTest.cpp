// The capability texts of an EDID slot: the texts of built-in EDIDs, the preferred-timing rule
// at each of its steps, cut lists, and on real displays' EDIDs: bounded output and a preferred
// resolution that agrees with an independent decoder's reading.
#include "edid/EdidTexts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "DecoderReading.hpp"
#include "EdidTestSupport.hpp"
#include "TestData.hpp"
#include "edid/DetailedTiming.hpp"
#include "edid/EdidBaseBlock.hpp"
#include "edid/FactoryEdidSynthesis.hpp"

namespace {

namespace fs = std::filesystem;

// The five texts read from one EDID, plus the value edidInfoText returned; allTexts fills every
// field.
struct Texts {
    std::string manufacturer;
    std::string preferred;
    std::string audio;
    std::string name;
    std::string info;
    bool valid = false;
};

// Fill value of the guard bytes behind each text buffer: a guard byte that no longer holds it
// after a call shows a write past the documented size.
constexpr uint8_t kCanary = 0xC5;

// Runs every text into a buffer of its documented size with guard bytes behind it.
Texts allTexts(EdidHandle edid)
{
    // Holds the documented size plus 16 guard bytes, all prefilled with kCanary, so both overruns
    // and missing terminators can be seen after the call.
    struct Guarded {
        explicit Guarded(size_t length) : bytes(length + 16, kCanary), size(length) {}
        char* data() { return reinterpret_cast<char*>(bytes.data()); }
        std::string text()
        {
            // Only the 16 guard bytes behind the documented size are checked; bytes inside it may
            // hold anything after the terminator.
            for (size_t i = size; i < bytes.size(); ++i) {
                EXPECT_EQ(bytes[i], kCanary) << "written past a buffer of " << size;
            }
            // Bounded by the documented size, so an unterminated text stops at the buffer's end
            // instead of running into the guard bytes; it then has length == size and fails the
            // next check.
            const size_t length = strnlen(data(), size);
            EXPECT_LT(length, size) << "text not terminated inside its buffer";
            return std::string(data(), length);
        }
        std::vector<uint8_t> bytes;
        size_t size;
    };
    Texts texts;
    Guarded manufacturer(kEdidManufacturerTextSize);
    edidManufacturerText(edid, manufacturer.data());
    texts.manufacturer = manufacturer.text();
    Guarded preferred(kEdidPreferredResolutionTextSize);
    edidPreferredResolutionText(edid, preferred.data());
    texts.preferred = preferred.text();
    Guarded audio(kEdidAudioInfoTextSize);
    edidAudioInfoText(edid, audio.data());
    texts.audio = audio.text();
    Guarded name(kEdidMonitorNameTextSize);
    edidMonitorNameText(edid, name.data());
    texts.name = name.text();
    Guarded info(kEdidInfoTextSize);
    // Only the info text takes an explicit size and returns a result; the other four writers get
    // buffers of their fixed documented sizes.
    texts.valid = edidInfoText(edid, info.data(), kEdidInfoTextSize);
    texts.info = info.text();
    return texts;
}

// Synthesises each built-in EDID under the manufacturer letters QXR and checks all five texts, so
// the name must come back as the monitor name.
TEST(EdidTexts, BuiltInEdids)
{
    struct Case {
        const char* name;
        const char* info;
        const char* preferred;
        const char* audio;
    };
    const Case cases[] = {
        {"D640x480p60", "DVI;", "640x480p60.00Hz", ""},
        {"A640x480p60", "VGA;", "640x480p60.00Hz", ""},
        {"Univ_Analog", "VGA;", "1920x1200p59.56Hz", ""},
        {"Univ_HDMI_DC", "HDMI;YUV444;YUV422;DC30;DC36;YUVDC;8CH_AUD;", "1920x1080p60.00Hz",
         "2chLPCM,8chLPCM,DD,DTS,AAC,DD+,DTS-HD,MLP,DST,WMAPro"},
        {"H720p60_3D", "HDMI;YUV444;YUV422;2CH_AUD;3D;", "1280x720p60.00Hz", "2chLPCM"},
        {"H1920x1080i60", "HDMI;YUV444;YUV422;2CH_AUD;", "1920x1080i60.05Hz", "2chLPCM"},
        {"H3840x2160p24", "HDMI;YUV444;YUV422;2CH_AUD;", "3840x2160p24.00Hz", "2chLPCM"},
        {"H2_UHD_ALL", "HDMI;HDMI2;YUV444;YUV422;YUV420;8CH_AUD;", "3840x2160p60.00Hz",
         "2chLPCM,8chLPCM,DD,DTS,AAC,DD+,DTS-HD,MLP,DST,WMAPro"},
        {"H2_UHD_HDR", "HDMI;HDMI2;YUV420;DC30;DC36;YUVDC;YUV420_DC30;YUV420_DC36;2CH_AUD;HDR;",
         "3840x2160p60.00Hz", "2chLPCM"},
        {"5K_VIC123_PCM", "HDMI;HDMI2;YUV444;YUV422;DC30;DC36;YUVDC;YUV420_DC30;YUV420_DC36;2CH_AUD;HDR;",
         "5120x2160p30.00Hz", "2chLPCM"},
        // The DisplayID block's preferred timing comes first.
        {"H5120x1440p30", "HDMI;HDMI2;8CH_AUD;HDR;", "5120x1440p29.97Hz",
         "2chLPCM,8chLPCM,DD,DTS,AAC,DD+,DTS-HD,MLP,DST,WMAPro"},
    };
    // A fresh EdidBuffer per case, so no byte of the previous EDID can leak into the next one's
    // texts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EdidBuffer buffer;
        ASSERT_EQ(synthesizeFactoryEdid(FactoryEdidParams("QXR", 1), buffer.edid(), builtInIndex(c.name)),
                  1u);
        const Texts texts = allTexts(buffer.edid());
        EXPECT_TRUE(texts.valid);
        EXPECT_EQ(texts.manufacturer, "QXR");
        EXPECT_EQ(texts.name, c.name);
        EXPECT_EQ(texts.info, c.info);
        EXPECT_EQ(texts.preferred, c.preferred);
        EXPECT_EQ(texts.audio, c.audio);
    }
    // DisplayPort shows in the base block of an EDID 1.4.
    const FactoryTimingEntry timings[] = {{19, TimingNormal}, {kFactoryTimingEnd, 0}};
    EdidBuffer dp;
    // A one-entry timing list closed by kFactoryTimingEnd, built with DisplayPort signal caps;
    // unlike the built-ins, it tests the DP token in an EDID 1.4 base block.
    ASSERT_EQ(synthesizeEdid(FactoryEdidParams("QXR", 1), dp.edid(), timings, capsWord(EdidSignalDp, 0, 1, 0),
                             "DP", 1),
              1u);
    EXPECT_EQ(allTexts(dp.edid()).info, "DP;2CH_AUD;");
}

// A display's EDID: a compliant EDID 1.3 base block with the 1080i60 timing as its first DTD.
class DisplayEdid : public testing::Test {
protected:
    // Overwrites the first descriptor slot (offset 54) with timing record 4, the 1080i60 timing,
    // and fixes the checksums that change breaks. The tests call SetUp again to restart from this
    // base.
    void SetUp() override
    {
        buildCompliantBase13(edid());
        std::memset(buffer_.bytes() + 54, 0, kEdidDescriptorSize);
        // dtdFromTiming must report 1, or the slot holds no usable DTD and every later expectation
        // is meaningless.
        ASSERT_EQ(dtdFromTiming(DetailedTimingView(buffer_.bytes() + 54), 4), 1u);
        edidFixChecksums(edid());
    }

    EdidHandle edid() { return buffer_.edid(); }

    // A counted CEA extension with the data blocks (hex) and one 1080p60 DTD behind them.
    void withCea(const std::vector<std::string>& blocks, unsigned native = 0, uint8_t flags = 0)
    {
        // addCeaExtension fixes its own checksums, but byte 3 is rewritten afterwards, so they are
        // fixed again.
        addCeaExtension(edid(), blocks);
        // Byte 3 of a CTA-861 block holds support flags in its upper bits and the native DTD count
        // in its low four; flags 0x30 with native 0 gives 0x30, the two bits behind YUV444 and
        // YUV422.
        buffer_.block(1)[3] = static_cast<uint8_t>(flags | native);
        edidFixChecksums(edid());
    }

    std::string preferred()
    {
        // Exactly the documented size with no guard bytes; bounds are checked separately by
        // allTexts.
        char text[kEdidPreferredResolutionTextSize];
        edidPreferredResolutionText(edid(), text);
        return text;
    }

    // One 'X' sentinel past the given size shows whether edidInfoText writes beyond it. With size
    // 8 the text keeps at most 7 characters plus the terminator.
    std::string info(size_t size = kEdidInfoTextSize)
    {
        std::vector<char> text(size + 1, 'X');
        edidInfoText(edid(), text.data(), size);
        EXPECT_EQ(text[size], 'X');
        // With size 0 nothing was written, so no terminator exists and reading data() as a C
        // string would run past the vector.
        return size == 0 ? std::string() : std::string(text.data());
    }

    EdidBuffer buffer_;
};

// The base-block DTD is 1080i, whose text counts field lines (1920x540i), while VIC 5 reads by
// frame lines (1920x1080i); each case names the step of the preference rule that picks the timing.
TEST_F(DisplayEdid, InterlacedTimingReadsByFieldAsDtdAndByFrameAsVic)
{
    struct Case {
        const char* rule;
        std::vector<std::string> blocks;
        unsigned native;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"preference block names the first DTD", {"41 05", "E2 0D 81"}, 0, "1920x540i60.05Hz"},
        {"preference block names VIC 5", {"41 04", "E2 0D 05"}, 1, "1920x1080i60.05Hz"},
        {"preference of 145-192 passes to the native DTD", {"41 04", "E2 0D 96"}, 1, "1920x540i60.05Hz"},
        {"native DTD", {"41 05"}, 1, "1920x540i60.05Hz"},
        {"first SVD", {"41 05"}, 0, "1920x1080i60.05Hz"},
        {"first SVD with the native bit", {"42 85 04"}, 0, "1920x1080i60.05Hz"},
        {"empty preference block passes on", {"41 04", "E1 0D"}, 0, "1280x720p60.00Hz"},
        {"no video data block: first DTD", {"23 09 07 07"}, 0, "1920x540i60.05Hz"},
        {"VIC without a timing", {"41 6E"}, 0, "0x0p0.00Hz"},
        {"SVD 128 is no native VIC", {"41 80"}, 0, "0x0p0.00Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // Rebuilds the base block before each case; withCea then rewrites block 1 entirely.
        SetUp();
        withCea(c.blocks, c.native);
        EXPECT_EQ(preferred(), c.expected);
    }
    // With no extension counted, only the base block's first DTD is left.
    SetUp();
    EXPECT_EQ(preferred(), "1920x540i60.05Hz") << "without extension";
}

// A preference for DTD 3 when only two DTDs exist falls back to DTD 1, the base block's 1080i.
TEST_F(DisplayEdid, PreferenceForAMissingDtdFallsBackToTheFirst)
{
    withCea({"41 04", "E2 0D 83"}); // DTD 3: there are two, 1080i in the base block and 1080p in the CEA
    EXPECT_EQ(preferred(), "1920x540i60.05Hz");
    // A third DTD in the last base-block slot comes before the CEA one.
    std::memset(buffer_.bytes() + 54 + 3 * 18, 0, kEdidDescriptorSize);
    ASSERT_EQ(dtdFromTiming(DetailedTimingView(buffer_.bytes() + 54 + 3 * 18), 3), 1u);
    edidFixChecksums(edid());
    EXPECT_EQ(preferred(), "1920x1080p60.00Hz");
    // Byte 8 of block 1 is the last byte of the second data block: the 4-byte header, then "41 04"
    // in bytes 4-5 and "E2 0D 83" in bytes 6-8.
    buffer_.block(1)[8] = 0x82; // DTD 2: the one in slot 3
    edidFixChecksums(edid());
    EXPECT_EQ(preferred(), "1280x720p60.00Hz");
}

TEST_F(DisplayEdid, DisplayIdTimingWinsOnlyWhenMarkedPreferred)
{
    withCea({"41 04"}, 0);
    DisplayIdHandle displayId;
    displayIdInit(displayId, buffer_.block(2));
    displayIdInitBlock(displayId);
    uint8_t bytes[DisplayIdDataBlockView::kMaxRoom] = {};
    DisplayIdDataBlockView timings;
    displayIdBlockBind(timings, bytes);
    displayIdTimingBlockInit(timings);
    DisplayIdTiming timing;
    displayIdTimingFromRecord(timing, lookupTiming(4)); // 1080i60
    ASSERT_FALSE(displayIdTimingBlockAppend(timings, timing).failed());
    ASSERT_FALSE(displayIdAppendBlock(displayId, timings).failed());
    // Not yet marked preferred, so the CEA rule decides and the first SVD, VIC 4, gives 720p.
    EXPECT_EQ(preferred(), "1280x720p60.00Hz");
    // Sets the top bit of the fourth byte of the first timing record, behind the block's
    // three-byte header. The section is initialised again before the changed block is appended a
    // second time.
    bytes[3 + 3] |= 0x80;
    displayIdInitBlock(displayId);
    ASSERT_FALSE(displayIdAppendBlock(displayId, timings).failed());
    EXPECT_EQ(preferred(), "1920x1080i60.05Hz");
}

// Byte 20 of the base block is the video input definition and byte 19 the revision, so these edits
// switch between the analog, digital 1.3 and 1.4 readings.
TEST_F(DisplayEdid, CapabilityListTokens)
{
    EXPECT_EQ(info(), "DVI;");
    buffer_[20] = 0x0A; // analog input
    edidFixChecksums(edid());
    EXPECT_EQ(info(), "VGA;");
    buffer_[20] = 0x85; // digital, DisplayPort, but only EDID 1.3
    edidFixChecksums(edid());
    EXPECT_EQ(info(), "DVI;");
    // Revision 4 makes the EDID 1.4, where the digital interface bits count, so the same input
    // byte now reads as DisplayPort.
    buffer_[19] = 4;
    edidFixChecksums(edid());
    EXPECT_EQ(info(), "DP;");

    SetUp();
    withCea({"66 03 0C 00 10 00 30", "67 D8 5D C4 01 78 80 00", "23 0F 7F 07", "E3 06 05 01"}, 0, 0x30);
    EXPECT_EQ(info(), "HDMI;HDMI2;YUV444;YUV422;DC30;DC36;8CH_AUD;HDR;");
    // A cut keeps size - 1 characters: size 5 keeps "HDMI", and size 6 is the first size that
    // keeps the ';'.
    EXPECT_EQ(info(8), "HDMI;HD") << "cut inside a token, no trailing ';'";
    EXPECT_EQ(info(5), "HDMI");
    EXPECT_EQ(info(6), "HDMI;");
    EXPECT_EQ(info(0), "");

    // A malformed audio block gives no channel count; an HDMI Forum block alone is no HDMI.
    SetUp();
    withCea({"67 D8 5D C4 01 78 80 07", "24 0F 7F 07 00", "E2 0F 01"});
    EXPECT_EQ(info(), "DVI;YUV420;YUV420_DC30;YUV420_DC36;YUV420_DC48;");

    // Flipping a bit of block 1's checksum byte makes the EDID invalid. edidInfoText then returns
    // false and overwrites earlier content with an empty string.
    buffer_.block(1)[127] ^= 1;
    char text[8] = "garbage";
    EXPECT_FALSE(edidInfoText(edid(), text, sizeof(text)));
    EXPECT_STREQ(text, "");
    // Size 0 also reports false, and the call is given no room to write.
    EXPECT_FALSE(edidInfoText(edid(), text, 0));
}

TEST_F(DisplayEdid, AudioFormatsWithoutANameLeaveAnEmptyEntry)
{
    // The second audio format has no name, so its entry stays empty between the commas. The name
    // and letters come from buildCompliantBase13's base block.
    withCea({"29 09 07 07 79 07 00 11 07 00"});
    char text[kEdidAudioInfoTextSize];
    edidAudioInfoText(edid(), text);
    EXPECT_STREQ(text, "2chLPCM,,DD");
    char name[kEdidMonitorNameTextSize];
    edidMonitorNameText(edid(), name);
    EXPECT_STREQ(name, "ZR2S TEST");
    char letters[kEdidManufacturerTextSize];
    edidManufacturerText(edid(), letters);
    EXPECT_STREQ(letters, "ZRS");
}

// What the decoder's reading says the preferred timing is, step by step as the rule goes.
struct Expected {
    // The step's name, used as the tally key and in failure messages.
    const char* rule = "";
    std::optional<DecoderReading::Timing> timing; // none: the rule finds nothing (0x0)
    bool fieldLines = false;                      // a DTD: the text counts the lines of one field
};

// The VICs the codec's timing database is expected to know; for any other VIC the rule is expected
// to yield 0x0.
bool knownVic(unsigned vic)
{
    return (vic >= 1 && vic <= 107) || vic == 123 || vic == 126;
}

// Follows the preference rule on the decoder's reading: first a DisplayID preferred timing in
// block 1 or 2, then the first counted CTA block's preference, native DTD or first SVD, and
// otherwise DTD 1.
Expected expectFromReading(const DecoderReading& reading, const EdidBuffer& buffer, size_t fileSize)
{
    // A block counts only if the file holds it: a 256-byte file has blocks 0 and 1, so block 2
    // gives an empty kind even if the reading lists one.
    const auto kindOf = [&](unsigned block) {
        const auto it = reading.blockKinds.find(block);
        return block * kEdidBlockSize < fileSize && it != reading.blockKinds.end() ? it->second
                                                                                   : std::string();
    };
    // A missing DTD number falls back to DTD 1, as the codec does. fieldLines is set because DTD
    // texts give interlaced heights per field.
    const auto dtd = [&](unsigned number, const char* rule) {
        Expected e;
        e.rule = rule;
        e.fieldLines = true;
        auto it = reading.dtds.find(number);
        if (it == reading.dtds.end()) {
            it = reading.dtds.find(1);
        }
        if (it != reading.dtds.end()) {
            e.timing = it->second;
        }
        return e;
    };
    const auto vic = [](unsigned value, const std::optional<DecoderReading::Timing>& timing,
                        const char* rule) {
        Expected e;
        e.rule = knownVic(value) ? rule : "VIC outside the timing database";
        if (knownVic(value)) {
            e.timing = timing;
        }
        return e;
    };
    // Checks block 1 and then block 2, and consults only the first DisplayID block found; break
    // ends the search even when that block has no preferred timing.
    for (unsigned block = 1; block <= 2; ++block) {
        if (kindOf(block) == "DisplayID Extension Block") {
            const auto it = reading.displayIdBlocks.find(block);
            if (it != reading.displayIdBlocks.end() && it->second.preferred) {
                Expected e;
                e.rule = "DisplayID preferred timing";
                e.timing = it->second.preferred;
                return e;
            }
            break;
        }
    }
    // Byte 126 capped at 2, since the 384-byte buffer holds at most extension blocks 1 and 2.
    const unsigned counted = std::min<unsigned>(buffer.bytes()[126], 2);
    // Non-CTA blocks are skipped. The first CTA block found always decides, through a return or
    // the break.
    for (unsigned block = 1; block <= counted; ++block) {
        if (kindOf(block) != "CTA-861 Extension Block") {
            continue;
        }
        const DecoderReading::CtaBlock& cta = reading.ctaBlocks.at(block);
        if (cta.preference) {
            if (cta.preference->isDtd) {
                return dtd(cta.preference->value, "preference: DTD");
            }
            return vic(cta.preference->value, cta.preference->timing, "preference: VIC");
        }
        if (cta.nativeDetailedModes.value_or(0) >= 1) {
            return dtd(1, "native DTD");
        }
        if (!cta.svds.empty()) {
            return vic(cta.svds.front().vic, cta.firstSvdTiming, "first SVD");
        }
        break;
    }
    return dtd(1, "first DTD");
}

// The rate the codec gives a timing the decoder read: the pixel clock in whole 10 kHz units
// over whole field lines (an interlaced field drops the decoder's half line). The decoder's
// own rate keeps the exact clock and the half line. 0 when the decoder printed no line rate.
double codecRefreshHz(const DecoderReading::Timing& timing)
{
    // A non-positive line rate is how a timing without a printed line rate is recognised; the 0
    // result makes the caller's ASSERT_GT fail.
    if (timing.horizontalKhz <= 0 || timing.refreshHz <= 0) {
        return 0;
    }
    const long clock = std::lround(timing.pixelClockMhz * 100);
    const long horizontalTotal = std::lround(timing.pixelClockMhz * 1000 / timing.horizontalKhz);
    const double decoderLines =
        timing.pixelClockMhz * 1e6 / (static_cast<double>(horizontalTotal) * timing.refreshHz);
    // floor with 0.01 of slack drops the interlaced half line yet keeps a whole count that reads
    // slightly low, such as 261.999 giving 262. Progressive counts are rounded.
    const long fieldLines =
        timing.interlaced ? static_cast<long>(std::floor(decoderLines + 0.01)) : std::lround(decoderLines);
    if (horizontalTotal <= 0 || fieldLines <= 0) {
        return 0;
    }
    // For 640x480 the clock becomes 2518 units: 25 180 000 / (800 * 525) gives 59.95, where the
    // decoder prints 59.94. The quotient is taken in float.
    return static_cast<float>(static_cast<uint32_t>(clock) * 10000u) /
           static_cast<float>(static_cast<uint32_t>(horizontalTotal * fieldLines));
}

// The two timings on which the codec and the decoder differ in the second decimal.
TEST(EdidTextsRate, TheCodecsRateFollowsWholeFieldLinesAndTheClockIn10kHzUnits)
{
    struct Case {
        const char* what;
        uint32_t vic;
        DecoderReading::Timing decoder; // as the decoder prints it
        const char* codecText;
    };
    const std::vector<Case> cases = {
        {"preferred timing is the first SVD, VIC 6", 6, {1440, 480, true, 59.940060, 27.0, 15.734}, "60.05"},
        {"640x480 with the clock in 10 kHz units", 1, {640, 480, false, 59.940476, 25.175, 31.469}, "59.95"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Checks both ways: the codec's own rate and codecRefreshHz agree to two decimals, and the
        // decoder's printed rate differs from them.
        const VideoTimingInfo info = timingInfoFromVic(c.vic);
        char codec[16];
        std::snprintf(codec, sizeof codec, "%.2f", static_cast<double>(info.refreshRate));
        EXPECT_STREQ(codec, c.codecText);
        char derived[16];
        std::snprintf(derived, sizeof derived, "%.2f", codecRefreshHz(c.decoder));
        EXPECT_STREQ(derived, c.codecText);
        char decoder[16];
        std::snprintf(decoder, sizeof decoder, "%.2f", c.decoder.refreshHz);
        EXPECT_STRNE(decoder, c.codecText) << "the decoder's own rate differs";
    }
}

TEST(EdidTextsOnRealEdids, BoundedAndPreferredResolutionAgreesWithTheDecoder)
{
    // An empty list means the shared test data is absent, so the test is skipped rather than
    // failed.
    const std::vector<RealEdid> edids = loadRealEdids();
    if (edids.empty()) {
        GTEST_SKIP()
            << "no real EDIDs: no edid-real/ in ZR2S_TESTDATA or ../shared/testdata beside the checkout";
    }
    std::map<std::string, unsigned> agreed;
    for (const RealEdid& real : edids) {
        SCOPED_TRACE(real.name);
        // EdidBuffer keeps at most 384 bytes, so longer files are cut and shorter ones end in
        // zeros.
        const EdidBuffer buffer(real.bytes);
        const Texts texts = allTexts(buffer.edid());
        EXPECT_EQ(texts.valid, edidIsValid(buffer.edid()));
        // A valid EDID's info text must hold at least one ';'-terminated token.
        EXPECT_TRUE(!texts.valid || texts.info.find(';') != std::string::npos) << texts.info;

        const std::optional<DecoderReading> reading = parseDecoderReading(real.reading);
        ASSERT_TRUE(reading.has_value());
        EXPECT_EQ(texts.manufacturer, reading->manufacturer);
        EXPECT_EQ(texts.name, reading->monitorName.value_or(""));

        // The real file size is passed so that blocks beyond the file, zero in the buffer, take no
        // part in the expectation.
        const Expected expected = expectFromReading(*reading, buffer, real.bytes.size());
        unsigned width = 0;
        unsigned height = 0;
        char scan = 0;
        float hz = 0;
        // All four fields must parse: "1920x540i60.05Hz" gives 1920, 540, 'i' and 60.05.
        ASSERT_EQ(std::sscanf(texts.preferred.c_str(), "%ux%u%c%fHz", &width, &height, &scan, &hz), 4)
            << texts.preferred;
        if (!expected.timing) {
            EXPECT_EQ(texts.preferred, "0x0p0.00Hz") << expected.rule;
        } else {
            const DecoderReading::Timing& t = *expected.timing;
            const bool interlaced = scan == 'i';
            EXPECT_EQ(width, t.horizontal) << expected.rule << ": " << texts.preferred;
            // Only a DTD's interlaced text gives field lines, so 540 doubles to the decoder's
            // 1080; a VIC's text already gives frame lines.
            EXPECT_EQ(height * (interlaced && expected.fieldLines ? 2 : 1), t.vertical)
                << expected.rule << ": " << texts.preferred;
            EXPECT_EQ(interlaced, t.interlaced) << expected.rule;
            // Two decimals of the rate the codec's rule gives the decoder's timing.
            const double codecHz = codecRefreshHz(t);
            ASSERT_GT(codecHz, 0) << expected.rule << ": the decoder printed no line rate";
            // 0.006 is just above half of the last printed decimal, leaving room for the text's
            // rounding plus float error.
            EXPECT_NEAR(hz, codecHz, 0.006)
                << expected.rule << ": " << texts.preferred << ", decoder " << t.refreshHz << " Hz";
        }
        // The count per rule step is printed after the loop to show which steps the real EDIDs
        // exercised.
        ++agreed[expected.rule];
    }
    std::printf("\n  preferred resolution of %zu real EDIDs, by the step of the rule that gave it:\n",
                edids.size());
    for (const auto& [rule, count] : agreed) {
        std::printf("  %4u  %s\n", count, rule.c_str());
    }
}

} // namespace

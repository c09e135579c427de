// The timing database: its data check themselves (the stated refresh of every display timing
// recomputes from the other columns, every CEA timing matches what an independent decoder lists
// for its VIC), and the lookups, VIC mappings and DTD conversion behave at their edges.
#include "edid/TimingDatabase.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "DecoderTool.hpp"
#include "edid/DetailedTiming.hpp"

namespace {

// A record counts as empty only when its bytes equal a value-initialized record. The lookups below
// hand back such a record for any index they do not hold, so this doubles as the "not found" test.
bool isZero(const TimingRecord& r)
{
    const TimingRecord zero = {};
    return std::memcmp(&r, &zero, sizeof(r)) == 0;
}

// The pixel clock is held in 10 kHz steps, so multiplying by 10000 gives Hz, and dividing by total
// pixels per frame gives the rate. Example: 14850 → 148,500,000 Hz over 2200 × 1125 = 2,475,000
// pixels gives 60.000 Hz. The double cast keeps the product out of integer arithmetic.
double refreshOf(const TimingRecord& r)
{
    return r.pixelClock * 10000.0 /
           ((r.horizontalActive + r.horizontalBlanking) * double(r.verticalActive + r.verticalBlanking));
}

// The refresh rate each display timing is known by, to three decimals.
const std::map<uint32_t, double> kStatedRefresh = {
    {119, 60.000}, {120, 75.000}, {121, 60.000}, {122, 50.000}, {123, 60.317}, {124, 75.000}, {125, 49.991},
    {126, 60.004}, {127, 75.029}, {128, 75.000}, {129, 50.000}, {130, 59.935}, {131, 75.000}, {132, 60.015},
    {133, 50.000}, {134, 59.938}, {135, 74.992}, {136, 50.001}, {137, 60.020}, {138, 75.025}, {139, 59.998},
    {140, 49.999}, {141, 59.996}, {142, 75.000}, {143, 59.999}, {144, 50.000}, {145, 60.000}, {146, 59.557},
    {147, 50.004}, {148, 49.997}, {149, 49.996}, {150, 50.000}, {151, 59.996}, {152, 59.860}, {153, 59.983},
    {154, 59.974}, {155, 59.988}, {156, 59.959}, {157, 60.014}, {158, 74.997}, {159, 60.009}, {160, 75.000},
    {161, 60.000}, {162, 75.000}, {163, 60.000}, {164, 75.001}, {165, 23.997}, {166, 59.939}, {167, 59.997},
    {168, 30.027}, {169, 25.040}, {170, 60.014}, {171, 59.951}, {172, 59.912}, {173, 59.980}, {174, 59.910},
    {175, 59.901}, {176, 60.000}, {177, 59.978}, {178, 24.989}, {179, 29.993}, {180, 23.989}, {181, 29.992},
    {182, 49.966}, {183, 59.997}, {184, 29.969}, {185, 29.970}, {186, 29.970}, {187, 59.939}, {188, 30.000},
    {189, 60.000},
};

// The timings a detailed timing descriptor cannot carry.
const std::set<uint32_t> kSecondTable = {71,  72,  73,  76,  77,  78,  90,  91,  104, 105, 107, 109, 110,
                                         111, 112, 113, 114, 115, 117, 184, 185, 186, 187, 188, 189};

TEST(TimingDatabase, StatedRefreshOfEveryDisplayTimingRecomputes)
{
    // The stated-refresh map must cover every index from 119 to the end of the table, so a display
    // timing added without a stated rate fails here. The 0.0005 tolerance matches the three
    // decimals it is stated to.
    ASSERT_EQ(kStatedRefresh.size(), kTimingCount - 119);
    for (const auto& [index, hz] : kStatedRefresh) {
        EXPECT_NEAR(refreshOf(*lookupTiming(static_cast<int32_t>(index))), hz, 0.0005) << "timing " << index;
    }
}

TEST(TimingDatabase, EveryRecordIsWellFormed)
{
    // Every index in the table must hold a usable record: a nonzero clock, a back porch of at
    // least one pixel or line, digital separate sync, and the top three flag bits clear.
    for (uint32_t index = 0; index < kTimingCount; ++index) {
        SCOPED_TRACE(index);
        const TimingRecord& r = *lookupTiming(static_cast<int32_t>(index));
        EXPECT_NE(r.pixelClock, 0u);
        // Front porch and sync leave a back porch.
        EXPECT_LT(r.horizontalFrontPorch + r.horizontalSyncWidth, r.horizontalBlanking);
        EXPECT_LT(r.verticalFrontPorch + r.verticalSyncWidth, r.verticalBlanking);
        EXPECT_NE(r.flags & TimingDigitalSeparateSync, 0);
        EXPECT_EQ(r.flags & 0xE0, 0);
    }
}

TEST(TimingDatabase, BaseLookupSeesOnlyTheBaseTable)
{
    unsigned base = 0;
    // Indexes in the second table read as empty through the base lookup but not through the full
    // lookup. Base indexes read byte for byte alike through both, and their clock fits the 16-bit
    // DTD field.
    for (uint32_t index = 0; index < kTimingCount; ++index) {
        const bool second = kSecondTable.count(index) != 0;
        EXPECT_EQ(isZero(*lookupTimingBase(index)), second) << index;
        EXPECT_FALSE(isZero(*lookupTiming(static_cast<int32_t>(index)))) << index;
        if (!second) {
            EXPECT_EQ(std::memcmp(lookupTimingBase(index), lookupTiming(static_cast<int32_t>(index)),
                                  sizeof(TimingRecord)),
                      0);
            EXPECT_LE(lookupTimingBase(index)->pixelClock, 0xFFFFu) << index;
        }
        base += second ? 0 : 1;
    }
    // 165 base records plus the 25 entries of the second table give the 190 indexes the full
    // lookup holds.
    EXPECT_EQ(base, 165u);
    // Both lookups must return an empty record past the end and for negative indexes; -1 reaches
    // the base lookup as 4294967295.
    for (int32_t index : {190, 191, 255, 256, 1000, -1, -190}) {
        EXPECT_TRUE(isZero(*lookupTiming(index))) << index;
        EXPECT_TRUE(isZero(*lookupTimingBase(static_cast<uint32_t>(index)))) << index;
    }
    // 3840x2160 at 24 Hz only exists for the lookup that sees both tables.
    EXPECT_EQ(lookupTiming(104)->horizontalActive, 3840);
    // 29700 in 10 kHz steps is 297 MHz, above the 0xFFFF a DTD can carry, which is why this timing
    // lives only in the second table.
    EXPECT_EQ(lookupTiming(104)->pixelClock, 29700u);
    EXPECT_TRUE(isZero(*lookupTimingBase(104)));
}

TEST(TimingDatabase, VicMappingsRoundTripAndPickTheLastVariant)
{
    // Several timing indexes share one VIC. Mapping a VIC to an index and back must give the same
    // VIC, and the index picked is the last variant, e.g. VIC 9 → index 10, while index 9 and 10
    // both map back to VIC 9.
    for (uint32_t vic = 1; vic <= 107; ++vic) {
        EXPECT_EQ(vicFromTimingIndex(timingIndexFromVic(vic)), vic) << vic;
    }
    const std::map<uint32_t, uint32_t> lastVariant = {{8, 8},   {9, 10},    {12, 14},   {13, 16},  {23, 28},
                                                      {24, 31}, {27, 36},   {28, 39},   {1, 0},    {22, 25},
                                                      {29, 40}, {107, 118}, {123, 188}, {126, 189}};
    for (const auto& [vic, index] : lastVariant) {
        EXPECT_EQ(timingIndexFromVic(vic), index) << vic;
    }
    // VIC 0, VICs the table has no timing for, and anything past 255 map to kNoTimingIndex.
    for (uint32_t vic : {0u, 108u, 110u, 122u, 124u, 125u, 127u, 255u, 256u, 100000u}) {
        EXPECT_EQ(timingIndexFromVic(vic), kNoTimingIndex) << vic;
    }
    const std::map<uint32_t, uint32_t> vics = {{7, 8},   {8, 8},     {9, 9},     {10, 9},  {13, 12},
                                               {26, 23}, {28, 23},   {39, 28},   {167, 5}, {166, 0},
                                               {119, 0}, {188, 123}, {189, 126}, {190, 0}, {1000, 0}};
    // Indexes with no VIC, such as 119 or 166, and indexes past the table map to 0.
    for (const auto& [index, vic] : vics) {
        EXPECT_EQ(vicFromTimingIndex(index), vic) << index;
    }
}

TEST(TimingDatabase, HdmiVicsOnlyForUhdAt24To30Hz)
{
    const std::map<uint32_t, uint32_t> expected = {{104, 3}, {114, 3}, {105, 2},
                                                   {115, 2}, {106, 1}, {116, 1}};
    // Only these six indexes carry an HDMI VIC; the loop runs past the end of the table to show
    // out-of-range indexes give 0.
    for (uint32_t index = 0; index < 300; ++index) {
        const auto it = expected.find(index);
        EXPECT_EQ(hdmiVicFromTimingIndex(index), it == expected.end() ? 0u : it->second) << index;
    }
}

TEST(TimingDatabase, DtdOf1080p60)
{
    uint8_t bytes[kEdidDescriptorSize] = {};
    const DetailedTimingView dtd(bytes);
    // Timing 19 is 1080p60; a return of 1 means the descriptor was written. The blanking of 280 is
    // 2200 − 1920, and the image size fields read back as the active pixel counts.
    ASSERT_EQ(dtdFromTiming(dtd, 19), 1u);
    EXPECT_EQ(dtdPixelClock(dtd), 14850);
    EXPECT_EQ(dtdHorizontalActive(dtd), 1920u);
    EXPECT_EQ(dtdHorizontalBlanking(dtd), 280u);
    EXPECT_EQ(dtdHorizontalFrontPorch(dtd), 88u);
    EXPECT_EQ(dtdHorizontalSyncWidth(dtd), 44u);
    EXPECT_EQ(dtdVerticalActive(dtd), 1080u);
    EXPECT_EQ(dtdVerticalBlanking(dtd), 45u);
    EXPECT_EQ(dtdVerticalFrontPorch(dtd), 4u);
    EXPECT_EQ(dtdVerticalSyncWidth(dtd), 5u);
    EXPECT_EQ(dtdHorizontalImageSize(dtd), 1920u);
    EXPECT_EQ(dtdVerticalImageSize(dtd), 1080u);
    EXPECT_FALSE(dtdIsInterlaced(dtd));
    EXPECT_TRUE(dtdIsDigitalSeparate(dtd));
    EXPECT_TRUE(dtdHorizontalSyncPositive(dtd));
    EXPECT_TRUE(dtdVerticalSyncPositive(dtd));
}

TEST(TimingDatabase, DtdOfInterlacedAndOddPolarityTimings)
{
    uint8_t bytes[kEdidDescriptorSize] = {};
    const DetailedTimingView dtd(bytes);
    ASSERT_EQ(dtdFromTiming(dtd, 4), 1u); // 1080i60
    // For an interlaced timing the descriptor holds one field, so 1080 lines read back as 540.
    EXPECT_EQ(dtdVerticalActive(dtd), 540u);
    EXPECT_EQ(dtdVerticalBlanking(dtd), 22u);
    EXPECT_TRUE(dtdIsInterlaced(dtd));

    // Clearing the bytes between conversions makes each one start from the same blank descriptor
    // as the first.
    std::memset(bytes, 0, sizeof(bytes));
    ASSERT_EQ(dtdFromTiming(dtd, 50), 1u); // 1080i50 with 1250 lines
    EXPECT_TRUE(dtdHorizontalSyncPositive(dtd));
    EXPECT_FALSE(dtdVerticalSyncPositive(dtd));

    std::memset(bytes, 0, sizeof(bytes));
    ASSERT_EQ(dtdFromTiming(dtd, 0), 1u); // SD: both negative
    EXPECT_TRUE(dtdIsDigitalSeparate(dtd));
    EXPECT_FALSE(dtdHorizontalSyncPositive(dtd));
    EXPECT_FALSE(dtdVerticalSyncPositive(dtd));
}

TEST(TimingDatabase, EveryBaseTimingSurvivesTheDtdAndNoOtherIsWritten)
{
    for (uint32_t index = 0; index < 260; ++index) {
        SCOPED_TRACE(index);
        uint8_t bytes[kEdidDescriptorSize];
        // Filling with 0xA5 shows any byte the conversion touches. An index with no base record
        // must return 0 and leave all of them alone. The loop runs past the end of the table so
        // out-of-range indexes are covered too.
        std::memset(bytes, 0xA5, sizeof(bytes));
        const DetailedTimingView dtd(bytes);
        const TimingRecord& r = *lookupTimingBase(index);
        if (isZero(r)) {
            EXPECT_EQ(dtdFromTiming(dtd, index), 0u);
            for (uint8_t b : bytes) {
                ASSERT_EQ(b, 0xA5) << "nothing may be written";
            }
            continue;
        }
        // A valid record is written into zeroed bytes, and every field and flag must read back
        // unchanged.
        std::memset(bytes, 0, sizeof(bytes));
        ASSERT_EQ(dtdFromTiming(dtd, index), 1u);
        EXPECT_EQ(dtdPixelClock(dtd), r.pixelClock);
        EXPECT_EQ(dtdHorizontalActive(dtd), r.horizontalActive);
        EXPECT_EQ(dtdHorizontalBlanking(dtd), r.horizontalBlanking);
        EXPECT_EQ(dtdHorizontalFrontPorch(dtd), r.horizontalFrontPorch);
        EXPECT_EQ(dtdHorizontalSyncWidth(dtd), r.horizontalSyncWidth);
        EXPECT_EQ(dtdVerticalActive(dtd), r.verticalActive);
        EXPECT_EQ(dtdVerticalBlanking(dtd), r.verticalBlanking);
        EXPECT_EQ(dtdVerticalFrontPorch(dtd), r.verticalFrontPorch);
        EXPECT_EQ(dtdVerticalSyncWidth(dtd), r.verticalSyncWidth);
        EXPECT_EQ(dtdIsInterlaced(dtd), (r.flags & TimingInterlaced) != 0);
        EXPECT_EQ(dtdHorizontalSyncPositive(dtd), (r.flags & TimingHorizontalSyncPositive) != 0);
        EXPECT_EQ(dtdVerticalSyncPositive(dtd), (r.flags & TimingVerticalSyncPositive) != 0);
    }
}

// One VIC as the decoder lists it (--list-vics with long timings).
struct DecoderVic {
    unsigned width = 0;
    // Whole frame lines, so an interlaced VIC lists twice the per-field count the database holds.
    unsigned height = 0; // frame lines
    bool interlaced = false;
    double pixelClockMhz = 0;
    unsigned hFront = 0, hSync = 0, hBack = 0;
    unsigned vFront = 0, vSync = 0, vBack = 0; // of the first field
    bool hPositive = false, vPositive = false;
};

// A "VIC n: WxH…" line starts a record, keyed by VIC; the Hfront and Vfront lines after it fill
// that record. Lines before the first header are ignored.
std::map<unsigned, DecoderVic> parseVicList(const std::string& text)
{
    std::map<unsigned, DecoderVic> vics;
    std::istringstream in(text);
    std::string line;
    DecoderVic* current = nullptr;
    bool haveVertical = false;
    while (std::getline(in, line)) {
        unsigned vic = 0;
        unsigned width = 0;
        unsigned height = 0;
        char scan = 0;
        // %c takes the character right after the height, so 'i' marks an interlaced VIC.
        if (std::sscanf(line.c_str(), "VIC %u: %ux%u%c", &vic, &width, &height, &scan) == 4) {
            current = &vics[vic];
            current->width = width;
            current->height = height;
            current->interlaced = scan == 'i';
            const size_t mhz = line.rfind(" MHz");
            // The clock is the word before the last " MHz": the search for a space starts one
            // character before it, e.g. "… 148.500000 MHz" yields "148.500000".
            const size_t start = line.rfind(' ', mhz - 1);
            current->pixelClockMhz = std::stod(line.substr(start + 1, mhz - start - 1));
            haveVertical = false;
            continue;
        }
        char polarity = 0;
        unsigned a = 0, b = 0, c = 0;
        if (current != nullptr &&
            std::sscanf(line.c_str(), " Hfront %u Hsync %u Hback %u Hpol %c", &a, &b, &c, &polarity) == 4) {
            current->hFront = a;
            current->hSync = b;
            current->hBack = c;
            current->hPositive = polarity == 'P';
        } else if (current != nullptr && !haveVertical &&
                   std::sscanf(line.c_str(), " Vfront %u Vsync %u Vback %u Vpol %c", &a, &b, &c, &polarity) ==
                       4) {
            current->vFront = a;
            current->vSync = b;
            current->vBack = c;
            current->vPositive = polarity == 'P';
            haveVertical = true;
        }
    }
    return vics;
}

TEST(TimingDatabase, CeaTimingsAgreeWithTheDecodersVicList)
{
    // Without the decoder tool this comparison cannot run, so the test is skipped rather than
    // failed.
    if (const std::string missing = decoderMissing(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    const DecoderRun run = runDecoder({"--list-vics", "--long-timings"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::map<unsigned, DecoderVic> vics = parseVicList(run.output);
    // At least VICs 1 to 107 must be listed for every CEA index below to find its VIC.
    ASSERT_GE(vics.size(), 107u);

    // The decoder lists one line count per VIC; the other variants have one or two blanking
    // lines more, taken from the front porch.
    const std::map<uint32_t, unsigned> extraLines = {{8, 1},  {10, 1}, {14, 1}, {16, 1}, {27, 1}, {28, 2},
                                                     {30, 1}, {31, 2}, {35, 1}, {36, 2}, {38, 1}, {39, 2}};
    // Indexes 0 to 118 are the CEA timings; each one's VIC must appear exactly once in the
    // decoder's list.
    for (uint32_t index = 0; index <= 118; ++index) {
        const uint32_t vic = vicFromTimingIndex(index);
        SCOPED_TRACE("timing " + std::to_string(index) + ", VIC " + std::to_string(vic));
        ASSERT_EQ(vics.count(vic), 1u);
        const DecoderVic& theirs = vics.at(vic);
        const TimingRecord& ours = *lookupTiming(static_cast<int32_t>(index));
        const auto extra = extraLines.find(index);
        const unsigned lines = extra == extraLines.end() ? 0 : extra->second;
        const bool interlaced = (ours.flags & TimingInterlaced) != 0;

        EXPECT_EQ(ours.horizontalActive, theirs.width);
        EXPECT_EQ(ours.horizontalBlanking, theirs.hFront + theirs.hSync + theirs.hBack);
        EXPECT_EQ(ours.horizontalFrontPorch, theirs.hFront);
        EXPECT_EQ(ours.horizontalSyncWidth, theirs.hSync);
        EXPECT_EQ(interlaced, theirs.interlaced);
        EXPECT_EQ(ours.verticalActive * (interlaced ? 2u : 1u), theirs.height);
        // Horizontal and vertical blanking are the sum of the three porches. For the listed
        // variants the extra lines go into both the blanking and the front porch, e.g. index 28
        // has two lines more than the decoder's Vfront.
        EXPECT_EQ(ours.verticalBlanking, theirs.vFront + theirs.vSync + theirs.vBack + lines);
        EXPECT_EQ(ours.verticalFrontPorch, theirs.vFront + lines);
        EXPECT_EQ(ours.verticalSyncWidth, theirs.vSync);
        EXPECT_EQ((ours.flags & TimingHorizontalSyncPositive) != 0, theirs.hPositive);
        EXPECT_EQ((ours.flags & TimingVerticalSyncPositive) != 0, theirs.vPositive);
        // Clocks are held in 10 kHz: 25.175 and 185.625 MHz round to the nearest step.
        EXPECT_LE(std::fabs(ours.pixelClock - theirs.pixelClockMhz * 100.0), 0.5);
    }
}

} // namespace

/*
 * Checks the 18-byte EDID descriptor helpers by writing through views onto local byte arrays and
 * comparing the raw bytes with the values read back. Parameterised tables cover kind
 * classification and compliance, every packed detailed-timing field, standard-timing codes and
 * gamma bytes. Other tests drive one descriptor type at a time through its init, setters and
 * getters. Each test builds its own `Descriptor`, whose views alias its array, so a write through
 * a view shows up directly in `bytes`.
 */
#include "edid/EdidDescriptor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "EdidTestSupport.hpp"
#include "edid/DetailedTiming.hpp"
#include "edid/EdidDisplayDescriptors.hpp"
#include "edid/RangeLimits.hpp"
#include "edid/TimingCodes.hpp"

namespace {

// An 18-byte descriptor from hex; missing bytes are zero.
struct Descriptor {
    // Parses the whitespace-separated hex string into the array. The default empty string leaves
    // all 18 bytes zero, and any byte past the eighteenth is dropped.
    explicit Descriptor(const std::string& hex = "")
    {
        const std::vector<uint8_t> data = hexBytes(hex);
        // The `std::min` keeps a long hex string from writing past `bytes`; a short one only fills
        // the leading bytes.
        std::memcpy(bytes, data.data(), std::min(data.size(), sizeof(bytes)));
    }
    // Both views point into `bytes` rather than copying it, so they are only usable while this
    // `Descriptor` lives.
    DescriptorView view() { return DescriptorView(bytes); }
    DetailedTimingView timing() { return DetailedTimingView(bytes); }
    uint8_t bytes[kEdidDescriptorSize] = {};
};

// One classification row: the expected tag validity, kind and compliance for the descriptor given
// as hex. `name` becomes the gtest case name.
struct KindCase {
    const char* name;
    const char* hex;
    bool tagValid;
    EdidDescriptorKind kind;
    bool compliant;
};

class DescriptorClassification : public testing::TestWithParam<KindCase> {};

// Checks all three classifiers on the same bytes, so a row pins how they agree or differ, for
// example a detailed timing reporting an invalid tag yet a valid kind.
TEST_P(DescriptorClassification, KindAndCheck)
{
    const KindCase& c = GetParam();
    Descriptor d(c.hex);
    EXPECT_EQ(descriptorTagIsValid(d.view()), c.tagValid);
    EXPECT_EQ(descriptorKind(d.view()), c.kind);
    EXPECT_EQ(descriptorIsCompliant(d.view()), c.compliant);
}

using K = EdidDescriptorKind;
// The rows show the rules the classifiers keep. A non-zero byte 0 or 1 makes a detailed timing,
// even "00 01" with nothing else. A manufacturer tag (05) is a valid tag of Unknown kind, while an
// unlisted tag (F6) or a non-zero byte 2 invalidates the tag. Compliance then depends on per-kind
// reserved bytes, version bytes, padding and a zero rate. A range-limits row with kind 07 is
// compliant whatever follows it.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, DescriptorClassification,
    testing::Values(
        KindCase{"DummyEmpty", "00 00 00 10", true, K::Dummy, true},
        KindCase{"DummyWithData", "00 00 00 10 00 00 00 00 00 07", true, K::Dummy, false},
        KindCase{"ManufacturerTag", "00 00 00 05", true, K::Unknown, false},
        KindCase{"UnlistedTag", "00 00 00 F6", false, K::Unknown, false},
        KindCase{"NonZeroByteTwo", "00 00 01 FC", false, K::Unknown, false},
        KindCase{"DetailedTiming", "02 3a 80 18 71 38 2d 40 58 2c 45 00 dd 0c 11 00 00 1e", false,
                 K::DetailedTiming, true},
        KindCase{"PixelClockHighByteOnly", "00 01", false, K::DetailedTiming, true},
        KindCase{"ProductName", "00 00 00 fc 00 32 32 42 32 57 47 35 0a 20 20 20 20 20", true, K::Text, true},
        KindCase{"SerialNumber", "00 00 00 ff 00 41", true, K::Text, true},
        KindCase{"TextWithByteFourSet", "00 00 00 fe 01 41", true, K::Text, false},
        KindCase{"EstablishedIII", "00 00 00 f7 00 0a 00 00 00 00 00 f0", true, K::EstablishedTimings3, true},
        KindCase{"EstablishedIIIReservedBits", "00 00 00 f7 00 0a 00 00 00 00 00 01", true,
                 K::EstablishedTimings3, false},
        KindCase{"EstablishedIIIWrongRevision", "00 00 00 f7 00 0b", true, K::EstablishedTimings3, false},
        KindCase{"CvtCodes", "00 00 00 f8 00 01 00 00 00 00 00 00 00 00 00 ff ff ff", true, K::Cvt3ByteCodes,
                 true},
        KindCase{"CvtCodesReservedBitInCodeTwo", "00 00 00 f8 00 01 00 00 00 00 01", true, K::Cvt3ByteCodes,
                 false},
        KindCase{"CvtCodesReservedBitInCodeThree", "00 00 00 f8 00 01 00 00 00 00 00 00 00 00 80", true,
                 K::Cvt3ByteCodes, false},
        KindCase{"CvtCodesWrongVersion", "00 00 00 f8 00 02", true, K::Cvt3ByteCodes, false},
        KindCase{"ColorManagement", "00 00 00 f9 00 03 11 22", true, K::ColorManagement, true},
        KindCase{"ColorManagementWrongVersion", "00 00 00 f9 00 02", true, K::ColorManagement, false},
        KindCase{"StandardTimings", "00 00 00 fa 00 01 01 01 01 01 01 01 01 01 01 01 01 0a", true,
                 K::StandardTimings, true},
        KindCase{"StandardTimingsNoLineFeed", "00 00 00 fa 00 01 01", true, K::StandardTimings, false},
        KindCase{"ColorPoint", "00 00 00 fb 00 01 00 00 00 ff 00 00 00 00 ff 0a 20 20", true, K::ColorPoint,
                 true},
        KindCase{"ColorPointBadPadding", "00 00 00 fb 00 01 00 00 00 ff 00 00 00 00 ff 0a 20 00", true,
                 K::ColorPoint, false},
        KindCase{"RangeLimitsGtf", "00 00 00 fd 00 32 4b 1e 53 11 00 0a 20 20 20 20 20 20", true,
                 K::RangeLimits, true},
        KindCase{"RangeLimitsBadPadding", "00 00 00 fd 00 32 4b 1e 53 11 01 0a 20 20 20 20 20 00", true,
                 K::RangeLimits, false},
        KindCase{"RangeLimitsZeroRate", "00 00 00 fd 00 32 4b 00 53 11 00 0a 20 20 20 20 20 20", true,
                 K::RangeLimits, false},
        KindCase{"RangeLimitsMinOffsetAlone", "00 00 00 fd 01 32 4b 1e 53 11 00 0a 20 20 20 20 20 20", true,
                 K::RangeLimits, false},
        KindCase{"RangeLimitsSecondaryGtf", "00 00 00 fd 00 32 4b 1e 53 11 02 00 08 10 20 30 40 50", true,
                 K::RangeLimits, true},
        KindCase{"RangeLimitsSecondaryGtfByte11", "00 00 00 fd 00 32 4b 1e 53 11 02 01", true, K::RangeLimits,
                 false},
        KindCase{"RangeLimitsCvt", "00 00 00 fd 00 32 4b 1e 53 11 04 11 00 f0 c8 08 f0 3c", true,
                 K::RangeLimits, true},
        KindCase{"RangeLimitsCvtBadAspect", "00 00 00 fd 00 32 4b 1e 53 11 04 11 00 f0 c8 a8 f0 3c", true,
                 K::RangeLimits, false},
        KindCase{"RangeLimitsOtherKind", "00 00 00 fd 00 32 4b 1e 53 11 07 ff ff", true, K::RangeLimits,
                 true}),
    [](const testing::TestParamInfo<KindCase>& testInfo) { return std::string(testInfo.param.name); });

// A default-constructed view holds no bytes. Every reader must treat it as Unknown, non-compliant
// and zero rather than dereference it, which includes a refresh rate of 0.0 instead of a division.
TEST(DescriptorClassification, EmptyViewIsAnUnknownDescriptorReadingZero)
{
    const DescriptorView empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(descriptorKind(empty), EdidDescriptorKind::Unknown);
    EXPECT_FALSE(descriptorIsCompliant(empty));
    EXPECT_EQ(textDescriptorType(empty), TextDescriptorNone);
    EXPECT_EQ(dtdPixelClock(DetailedTimingView()), 0);
    EXPECT_EQ(dtdRefreshRate(DetailedTimingView()), 0.0f);
}

// Thirteen characters are the text field's capacity, bytes 5 to 17. A full field carries no line
// feed, and fourteen characters are refused.
TEST(TextDescriptor, ThirteenCharactersFillTheFieldWithoutLineFeed)
{
    Descriptor d;
    textDescriptorInit(d.view(), TextDescriptorProductName);
    ASSERT_TRUE(textDescriptorSetText(d.view(), "ABCDEFGHIJKLM"));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(d.bytes + 5), 13), "ABCDEFGHIJKLM");
    char text[14];
    // The destination holds 14 bytes, so all 13 characters fit with the terminator, and the return
    // value counts characters without the NUL.
    EXPECT_EQ(textDescriptorText(d.view(), text, sizeof(text)), 13u);
    EXPECT_STREQ(text, "ABCDEFGHIJKLM");
    EXPECT_FALSE(textDescriptorSetText(d.view(), "ABCDEFGHIJKLMN"));
    EXPECT_STREQ(text, "ABCDEFGHIJKLM");
    EXPECT_TRUE(descriptorIsCompliant(d.view()));
}

TEST(TextDescriptor, ShortTextEndsWithLineFeedAndSpaces)
{
    // Starts from non-zero garbage so the test shows that init clears bytes 0, 1, 2 and 4 and sets
    // the tag, here FF for a serial number.
    Descriptor d("11 22 33 00 44 55 66");
    textDescriptorInit(d.view(), TextDescriptorSerialNumber);
    EXPECT_EQ(d.bytes[0] | d.bytes[1] | d.bytes[2] | d.bytes[4], 0);
    EXPECT_EQ(d.bytes[3], 0xFF);
    ASSERT_TRUE(textDescriptorSetText(d.view(), "SN1"));
    // Three characters "SN1" are followed by one 0x0A and then spaces up to the field's thirteenth
    // byte.
    const std::vector<uint8_t> expected = hexBytes("53 4e 31 0a 20 20 20 20 20 20 20 20 20");
    EXPECT_EQ(std::vector<uint8_t>(d.bytes + 5, d.bytes + 18), expected);
    char text[14];
    EXPECT_EQ(textDescriptorText(d.view(), text, sizeof(text)), 3u);
    EXPECT_STREQ(text, "SN1");
    EXPECT_EQ(textDescriptorType(d.view()), TextDescriptorSerialNumber);
    // Changing the type rewrites only tag byte 3, from FF to FE, and the reader then reports the
    // new type.
    textDescriptorSetType(d.view(), TextDescriptorAlphanumeric);
    EXPECT_EQ(d.bytes[3], 0xFE);
    // A value that is no known text type leaves the previous tag in place.
    textDescriptorSetType(d.view(), 7);
    EXPECT_EQ(d.bytes[3], 0xFE) << "an unknown type leaves the tag";
}

// With a 4-byte destination, three characters and the terminator fit. Byte 4 is left alone, and
// size 0 writes nothing, not even a NUL.
TEST(TextDescriptor, SmallDestinationIsCutAndTerminated)
{
    Descriptor d;
    textDescriptorInit(d.view(), TextDescriptorProductName);
    ASSERT_TRUE(textDescriptorSetText(d.view(), "MONITOR"));
    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(textDescriptorText(d.view(), small, 4), 3u);
    EXPECT_STREQ(small, "MON");
    EXPECT_EQ(small[4], 'x');
    EXPECT_EQ(textDescriptorText(d.view(), small, 0), 0u);
    EXPECT_EQ(small[0], 'M');
}

// A rate above 255 is stored minus 255 with a flag in byte 4. A maximum vertical rate of 300 is
// stored as 45 with bit 0x02. Horizontal 256 and 510 are stored as 1 and 255 with bits 0x04 and
// 0x08, giving 0x0E.
TEST(RangeLimits, RatesAboveTwoFiftyFiveUseTheOffsetFlags)
{
    Descriptor d;
    rangeLimitsInit(d.view());
    ASSERT_TRUE(rangeLimitsSetVerticalRates(d.view(), 48, 300));
    EXPECT_EQ(d.bytes[5], 48);
    EXPECT_EQ(d.bytes[6], 45);
    EXPECT_EQ(d.bytes[4], 0x02);
    EXPECT_EQ(rangeLimitsMinVerticalRate(d.view()), 48u);
    EXPECT_EQ(rangeLimitsMaxVerticalRate(d.view()), 300u);
    ASSERT_TRUE(rangeLimitsSetHorizontalRates(d.view(), 256, 510));
    EXPECT_EQ(d.bytes[4], 0x0E);
    EXPECT_EQ(rangeLimitsMinHorizontalRate(d.view()), 256u);
    EXPECT_EQ(rangeLimitsMaxHorizontalRate(d.view()), 510u);
    // Rewriting vertical rates that fit in a byte clears only the vertical max flag, taking 0x0E
    // to 0x0C and leaving the horizontal flags alone.
    ASSERT_TRUE(rangeLimitsSetVerticalRates(d.view(), 50, 75));
    EXPECT_EQ(d.bytes[4], 0x0C) << "smaller rates clear their flags";

    // A zero minimum, a maximum above 510 and a minimum above the maximum are each refused. The
    // last check shows a refused write leaves the stored rates untouched.
    EXPECT_FALSE(rangeLimitsSetVerticalRates(d.view(), 0, 60));
    EXPECT_FALSE(rangeLimitsSetVerticalRates(d.view(), 60, 511));
    EXPECT_FALSE(rangeLimitsSetHorizontalRates(d.view(), 90, 80));
    EXPECT_EQ(rangeLimitsMinVerticalRate(d.view()), 50u);
}

// Byte 4 = 0x01 sets the minimum vertical offset without the maximum one, which cannot form a
// valid range. The readers then return 0 for all four rates, not only the vertical ones.
TEST(RangeLimits, MinimumOffsetWithoutMaximumReadsEveryRateAsZero)
{
    Descriptor d("00 00 00 fd 01 32 4b 1e 53 11 00 0a 20 20 20 20 20 20");
    EXPECT_FALSE(rangeLimitsOffsetFlagsValid(d.view()));
    EXPECT_EQ(rangeLimitsMinVerticalRate(d.view()), 0u);
    EXPECT_EQ(rangeLimitsMaxVerticalRate(d.view()), 0u);
    EXPECT_EQ(rangeLimitsMinHorizontalRate(d.view()), 0u);
    EXPECT_EQ(rangeLimitsMaxHorizontalRate(d.view()), 0u);
    // Bit 0x10 lies outside the four offset flags and also makes them invalid, while all four
    // flags together (0x0F) are accepted.
    d.bytes[4] = 0x10;
    EXPECT_FALSE(rangeLimitsOffsetFlagsValid(d.view()));
    d.bytes[4] = 0x0F;
    EXPECT_TRUE(rangeLimitsOffsetFlagsValid(d.view()));
}

// The maximum pixel clock is stored in tens, rounded up: 165 becomes 17 and 2550 becomes 255. 2551
// would need 256 and is refused, as is 4. A refused write keeps the earlier 255.
TEST(RangeLimits, PixelClockAndKind)
{
    Descriptor d;
    rangeLimitsInit(d.view());
    EXPECT_TRUE(rangeLimitsSetMaxPixelClock(d.view(), 165));
    EXPECT_EQ(d.bytes[9], 17);
    EXPECT_TRUE(rangeLimitsSetMaxPixelClock(d.view(), 2550));
    EXPECT_EQ(d.bytes[9], 255);
    EXPECT_FALSE(rangeLimitsSetMaxPixelClock(d.view(), 4));
    EXPECT_FALSE(rangeLimitsSetMaxPixelClock(d.view(), 2551));
    EXPECT_EQ(d.bytes[9], 255);

    // The high bits F8 are set first so the loop shows that setting a kind touches only the low
    // three bits. Kinds 0 to 3 are stored as 0x00, 0x01, 0x02 and 0x04.
    d.bytes[10] = 0xF8;
    const uint8_t stored[] = {0x00, 0x01, 0x02, 0x04};
    for (unsigned kind = 0; kind < 4; ++kind) {
        ASSERT_TRUE(rangeLimitsSetKind(d.view(), kind));
        EXPECT_EQ(d.bytes[10], 0xF8 | stored[kind]);
        EXPECT_EQ(rangeLimitsKind(d.view()), kind);
    }
    // `RangeLimitsOther` is only a reading: it cannot be written, and the unlisted encodings 03,
    // 05, 06 and 07 all read back as it.
    EXPECT_FALSE(rangeLimitsSetKind(d.view(), RangeLimitsOther));
    for (uint8_t other : {0x03, 0x05, 0x06, 0x07}) {
        d.bytes[10] = other;
        EXPECT_EQ(rangeLimitsKind(d.view()), RangeLimitsOther);
    }
}

// The CVT support view covers bytes 11 to 17 of a range-limits descriptor. Init writes version
// byte 0x11 but leaves the preferred refresh at zero, which the validity check rejects.
TEST(RangeLimits, CvtSupportFields)
{
    Descriptor d;
    rangeLimitsInit(d.view());
    const CvtSupportView cvt = rangeLimitsCvtSupport(d.view());
    cvtSupportInit(cvt);
    EXPECT_EQ(d.bytes[11], 0x11);
    EXPECT_FALSE(cvtSupportIsValid(cvt)) << "no preferred refresh yet";
    // Precision is a 6-bit field, so 63 is accepted and 64 refused.
    EXPECT_TRUE(cvtSupportSetPixelClockPrecision(cvt, 63));
    EXPECT_FALSE(cvtSupportSetPixelClockPrecision(cvt, 64));
    EXPECT_TRUE(cvtSupportSetMaxActivePixels(cvt, 3840));
    EXPECT_EQ(d.bytes[12], 0xFD); // precision 63, 3840 / 2048 = 1
    EXPECT_EQ(d.bytes[13], 0xE0); // 480 & 0xFF
    // 3841 is refused although below the 8191 limit, so the width must also fit the field's step,
    // while 8192 is simply too large.
    EXPECT_FALSE(cvtSupportSetMaxActivePixels(cvt, 3841));
    EXPECT_FALSE(cvtSupportSetMaxActivePixels(cvt, 8192));
    // Each supported aspect is a bit in byte 14: 16:9 and 15:9 together give 0x48. Setting
    // `CvtAspectInvalid` changes nothing.
    cvtSupportSetAspectSupported(cvt, CvtAspect16x9, true);
    cvtSupportSetAspectSupported(cvt, CvtAspect15x9, true);
    cvtSupportSetAspectSupported(cvt, CvtAspectInvalid, true);
    EXPECT_EQ(d.bytes[14], 0x48);
    EXPECT_TRUE(cvtSupportSetPreferredAspect(cvt, CvtAspect16x10));
    EXPECT_FALSE(cvtSupportSetPreferredAspect(cvt, CvtAspectInvalid));
    EXPECT_EQ(cvtSupportPreferredAspect(cvt), CvtAspect16x10);
    // Byte 15 packs the preferred aspect in its top three bits with the blanking flags below:
    // 16:10 gives 0x40, and the reduced and standard blanking flags add 0x10 and 0x08, for 0x58.
    cvtSupportSetReducedBlanking(cvt, true);
    cvtSupportSetStandardBlanking(cvt, true);
    EXPECT_EQ(d.bytes[15], 0x58);
    cvtSupportSetHorizontalShrink(cvt, true);
    cvtSupportSetVerticalStretch(cvt, true);
    EXPECT_EQ(d.bytes[16], 0x90);
    EXPECT_FALSE(cvtSupportSetPreferredRefresh(cvt, 0));
    EXPECT_TRUE(cvtSupportSetPreferredRefresh(cvt, 60));
    EXPECT_TRUE(cvtSupportIsValid(cvt));
    // Top-bit codes 5, 6 and 7 in byte 15 name no aspect. The reader maps them to Invalid, which
    // also makes the whole CVT block invalid.
    for (uint8_t code : {5, 6, 7}) {
        d.bytes[15] = static_cast<uint8_t>(code << 5);
        EXPECT_EQ(cvtSupportPreferredAspect(cvt), CvtAspectInvalid);
        EXPECT_FALSE(cvtSupportIsValid(cvt));
    }
}

// Starts from zeroed secondary-GTF bytes, which fail the check. Init writes values that pass and
// leaves the last byte, 17, at zero.
TEST(SecondaryGtf, InitAndCheck)
{
    Descriptor d("00 00 00 fd 00 00 00 00 00 00 02 0a 20 20 20 20 20 20");
    const SecondaryGtfView gtf = rangeLimitsSecondaryGtf(d.view());
    EXPECT_FALSE(secondaryGtfIsValid(gtf));
    secondaryGtfInit(gtf);
    EXPECT_TRUE(secondaryGtfIsValid(gtf));
    EXPECT_EQ(d.bytes[17], 0);
}

// One 12-, 10- or 6-bit timing field: its accessors and its first refused value.
struct FieldCase {
    // Field name used as the gtest case name.
    const char* name;
    unsigned (*read)(DetailedTimingView);
    bool (*write)(DetailedTimingView, unsigned);
    // The first value the setter must refuse: 4096 for 12-bit fields, 1024 for 10-bit and 64 for
    // 6-bit.
    unsigned limit;
};

class DtdField : public testing::TestWithParam<FieldCase> {};

// The descriptor starts as all FF so every neighbouring nibble or bit pair shared with the field
// is set. A setter that masked its shared byte wrongly would then fail the read-back of some other
// test row.
TEST_P(DtdField, RoundTripsEveryBitAndRefusesOverflow)
{
    const FieldCase& c = GetParam();
    Descriptor d("ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff");
    // Zero, one, just above half and the maximum exercise the lowest bit, the top bit and the
    // split between the low byte and the packed high bits.
    for (unsigned value : {0u, 1u, c.limit / 2 + 1, c.limit - 1}) {
        ASSERT_TRUE(c.write(d.timing(), value)) << value;
        EXPECT_EQ(c.read(d.timing()), value);
    }
    // A refused value must leave all 18 bytes as they were, so the range check has to happen
    // before any byte is written.
    const std::vector<uint8_t> before(d.bytes, d.bytes + kEdidDescriptorSize);
    EXPECT_FALSE(c.write(d.timing(), c.limit));
    EXPECT_EQ(std::vector<uint8_t>(d.bytes, d.bytes + kEdidDescriptorSize), before);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, DtdField,
    testing::Values(FieldCase{"HorizontalActive", dtdHorizontalActive, dtdSetHorizontalActive, 4096},
                    FieldCase{"HorizontalBlanking", dtdHorizontalBlanking, dtdSetHorizontalBlanking, 4096},
                    FieldCase{"VerticalActive", dtdVerticalActive, dtdSetVerticalActive, 4096},
                    FieldCase{"VerticalBlanking", dtdVerticalBlanking, dtdSetVerticalBlanking, 4096},
                    FieldCase{"HorizontalFrontPorch", dtdHorizontalFrontPorch, dtdSetHorizontalFrontPorch,
                              1024},
                    FieldCase{"HorizontalSyncWidth", dtdHorizontalSyncWidth, dtdSetHorizontalSyncWidth, 1024},
                    FieldCase{"VerticalFrontPorch", dtdVerticalFrontPorch, dtdSetVerticalFrontPorch, 64},
                    FieldCase{"VerticalSyncWidth", dtdVerticalSyncWidth, dtdSetVerticalSyncWidth, 64},
                    FieldCase{"HorizontalImageSize", dtdHorizontalImageSize, dtdSetHorizontalImageSize, 4096},
                    FieldCase{"VerticalImageSize", dtdVerticalImageSize, dtdSetVerticalImageSize, 4096}),
    [](const testing::TestParamInfo<FieldCase>& testInfo) { return std::string(testInfo.param.name); });

// After `fillDtd1080p60` the bytes must equal a known encoding, so any setter spilling into a
// neighbour's shared byte changes this vector. The refresh rate is clock / (h total × v total):
// 148 500 000 / (2200 × 1125) = 60.
TEST(DetailedTiming, FieldsDoNotDisturbTheirNeighbours)
{
    Descriptor d;
    fillDtd1080p60(d.bytes);
    // The reference bytes of this timing as displays send it.
    const std::vector<uint8_t> expected = hexBytes("02 3a 80 18 71 38 2d 40 58 2c 45 00 0f 28 21 00 00 1e");
    EXPECT_EQ(std::vector<uint8_t>(d.bytes, d.bytes + kEdidDescriptorSize), expected);
    EXPECT_FLOAT_EQ(dtdRefreshRate(d.timing()), 60.0f);
    EXPECT_TRUE(dtdIsValid(d.timing()));
}

TEST(DetailedTiming, RefreshRateZeroWithoutTotals)
{
    // The pixel clock is non-zero but both totals are zero, and the rate must come back as 0.0
    // instead of dividing by zero.
    Descriptor d("01 00");
    EXPECT_EQ(dtdRefreshRate(d.timing()), 0.0f);
}

TEST(DetailedTiming, SyncDefinitionReads)
{
    Descriptor d;
    fillDtd1080p60(d.bytes);
    d.bytes[17] = 0x0E; // analog: bipolar, serrations, on all RGB lines
    EXPECT_TRUE(dtdIsAnalogSync(d.timing()));
    EXPECT_TRUE(dtdIsBipolar(d.timing()));
    EXPECT_TRUE(dtdHasSerrations(d.timing()));
    EXPECT_TRUE(dtdSyncOnAllRgb(d.timing()));
    EXPECT_FALSE(dtdIsDigitalSync(d.timing()));
    EXPECT_FALSE(dtdVerticalSyncPositive(d.timing()));

    // The sync setters rewrite the whole sync field, so the meaning of bits 0x04 and 0x02 depends
    // on the sync kind. After switching to digital composite (0x16), serrations still read true,
    // while bipolar and all-RGB read false.
    dtdSetDigitalCompositeSync(d.timing(), true);
    EXPECT_EQ(d.bytes[17], 0x16);
    EXPECT_TRUE(dtdIsDigitalComposite(d.timing()));
    EXPECT_TRUE(dtdHasSerrations(d.timing()));
    EXPECT_FALSE(dtdIsBipolar(d.timing()));
    EXPECT_FALSE(dtdSyncOnAllRgb(d.timing()));

    // Separate sync with only horizontal positive gives 0x1A. Bit 0x04 now means vertical
    // polarity, so serrations read false.
    dtdSetDigitalSeparateSync(d.timing(), false, true);
    EXPECT_EQ(d.bytes[17], 0x1A);
    EXPECT_TRUE(dtdIsDigitalSeparate(d.timing()));
    EXPECT_FALSE(dtdVerticalSyncPositive(d.timing()));
    EXPECT_TRUE(dtdHorizontalSyncPositive(d.timing()));
    EXPECT_FALSE(dtdHasSerrations(d.timing()));
}

// Stereo modes 0 to 6 map to combinations of bits 0x20, 0x40 and 0x01. Starting from 0x9E shows
// that each mode leaves the interlace and sync bits as they were.
TEST(DetailedTiming, StereoModesKeepTheOtherFlags)
{
    const uint8_t expected[] = {0x00, 0x20, 0x40, 0x21, 0x41, 0x60, 0x61};
    Descriptor d;
    d.bytes[17] = 0x9E; // interlaced, digital separate sync, both positive
    for (unsigned mode = 0; mode < 7; ++mode) {
        dtdSetStereoMode(d.timing(), mode);
        EXPECT_EQ(d.bytes[17], 0x9E | expected[mode]) << "mode " << mode;
    }
    // Mode 7 is not one of the seven listed and leaves the stereo bits clear.
    dtdSetStereoMode(d.timing(), 7);
    EXPECT_EQ(d.bytes[17], 0x9E);
    EXPECT_TRUE(dtdIsInterlaced(d.timing()));
    // Clearing interlace drops only bit 0x80 (0x9E to 0x1E). The border setters write bytes 15 and
    // 16 whole.
    dtdSetInterlaced(d.timing(), false);
    EXPECT_EQ(d.bytes[17], 0x1E);
    dtdSetHorizontalBorder(d.timing(), 3);
    dtdSetVerticalBorder(d.timing(), 4);
    EXPECT_EQ(d.bytes[15], 3);
    EXPECT_EQ(d.bytes[16], 4);
}

// One standard-timing row: the inputs, whether they are accepted, and the two bytes expected when
// they are.
struct StandardTimingCase {
    unsigned width;
    unsigned aspect;
    unsigned refresh;
    bool accepted;
    uint8_t byte0;
    uint8_t byte1;
};

class StandardTimingCode : public testing::TestWithParam<StandardTimingCase> {};

TEST_P(StandardTimingCode, WriteThenRead)
{
    const StandardTimingCase& c = GetParam();
    // Starts from 01 01 so a refused write shows it leaves the unused marker. An unused code reads
    // as zero width and zero refresh.
    uint8_t code[2] = {0x01, 0x01};
    const StandardTimingView view(code);
    EXPECT_EQ(standardTimingSet(view, c.width, c.aspect, c.refresh), c.accepted);
    if (!c.accepted) {
        EXPECT_TRUE(standardTimingIsUnused(view));
        EXPECT_EQ(standardTimingHorizontalActive(view), 0u);
        EXPECT_EQ(standardTimingRefreshRate(view), 0u);
        return;
    }
    EXPECT_EQ(code[0], c.byte0);
    EXPECT_EQ(code[1], c.byte1);
    EXPECT_EQ(standardTimingHorizontalActive(view), c.width);
    EXPECT_EQ(standardTimingRefreshRate(view), c.refresh);
}

// Byte 0 is width / 8 − 31, so 1920 gives 209 (0xD1), and 248 and 2296 would give 0 and 256 and
// are refused. Byte 1 is aspect << 6 plus refresh − 60: 3 and 60 give 0xC0, and 1 and 75 give
// 0x4F. Aspect 4 and refresh outside 60 to 123 are refused.
INSTANTIATE_TEST_SUITE_P(Codes, StandardTimingCode,
                         testing::Values(StandardTimingCase{1920, 3, 60, true, 0xD1, 0xC0},
                                         StandardTimingCase{256, 0, 123, true, 0x01, 0x3F},
                                         StandardTimingCase{2288, 1, 75, true, 0xFF, 0x4F},
                                         StandardTimingCase{248, 1, 60, false, 0, 0},
                                         StandardTimingCase{2296, 1, 60, false, 0, 0},
                                         StandardTimingCase{1280, 4, 60, false, 0, 0},
                                         StandardTimingCase{1280, 1, 59, false, 0, 0},
                                         StandardTimingCase{1280, 1, 124, false, 0, 0}));

struct GammaCase {
    float gamma;
    bool accepted;
    uint8_t stored;
};

class GammaByte : public testing::TestWithParam<GammaCase> {};

// A refused gamma must leave the starting byte 0x42 untouched.
TEST_P(GammaByte, StoresGammaTimesHundredMinusHundred)
{
    const GammaCase& c = GetParam();
    uint8_t byte = 0x42;
    EXPECT_EQ(gammaSet(GammaView(&byte), c.gamma), c.accepted);
    EXPECT_EQ(byte, c.accepted ? c.stored : 0x42);
}

// 2.2 is stored as 220 − 100 = 120, and 3.54 as 254. 3.6 would need 260 and 0.99 would go below
// zero, so both are refused, as is NaN.
INSTANTIATE_TEST_SUITE_P(Values, GammaByte,
                         testing::Values(GammaCase{2.2f, true, 120}, GammaCase{1.0f, true, 0},
                                         GammaCase{3.54f, true, 254}, GammaCase{3.6f, false, 0},
                                         GammaCase{0.99f, false, 0},
                                         GammaCase{std::numeric_limits<float>::quiet_NaN(), false, 0}));

// `gammaSetUndefined` writes FF, a value the 1.00 to 3.54 range never produces.
TEST(GammaByte, UndefinedIsFF)
{
    uint8_t byte = 0;
    gammaSetUndefined(GammaView(&byte));
    EXPECT_EQ(byte, 0xFF);
}

// Init must overwrite the FF bytes so that all six codes read unused. Code index i sits at byte 5
// + 2 × (i mod 6), so index 7 lands on byte 7, the second code.
TEST(StandardTimingsDescriptor, SixUnusedCodesReachedModuloSix)
{
    Descriptor d("ff ff ff ff");
    standardTimingsDescriptorInit(d.view());
    EXPECT_TRUE(descriptorIsCompliant(d.view()));
    for (unsigned i = 0; i < 6; ++i) {
        EXPECT_TRUE(standardTimingIsUnused(standardTimingsDescriptorCode(d.view(), i)));
    }
    EXPECT_EQ(standardTimingsDescriptorCode(d.view(), 7).bytes(), d.bytes + 7);
}

// Init marks both white-point gammas, bytes 9 and 14, as undefined. Index 3 reaches the second
// white point at byte 10, so indices wrap modulo two.
TEST(ColorPointDescriptor, WhitePointsTruncateAndKeepTheirGamma)
{
    Descriptor d;
    colorPointDescriptorInit(d.view());
    EXPECT_TRUE(descriptorIsCompliant(d.view()));
    EXPECT_EQ(d.bytes[9], 0xFF);
    EXPECT_EQ(d.bytes[14], 0xFF);
    const WhitePointView second = colorPointWhitePoint(d.view(), 3);
    EXPECT_EQ(second.bytes(), d.bytes + 10);
    // The 10-bit raw values are the fraction times 1024, truncated: 0.3134 × 1024 = 320.9 gives
    // 320.
    ASSERT_TRUE(whitePointSetValue(second, 0.3134f, 0.3291f));
    EXPECT_EQ(whitePointRawX(second), 320); // 320.9 truncated
    EXPECT_EQ(whitePointRawY(second), 336); // 336.9 truncated
    EXPECT_NEAR(whitePointX(second), 320 / 1024.0, 1e-6);
    // Values below zero or at 1.0 are refused, as is a raw value of 1024, which needs 11 bits.
    EXPECT_FALSE(whitePointSetValue(second, -0.1f, 0.3f));
    EXPECT_FALSE(whitePointSetValue(second, 1.0f, 0.3f));
    EXPECT_FALSE(whitePointSetRaw(second, 100, 1024));
    // Byte 11 holds the low two bits of x and y: 3 << 2 | 1 = 0x0D. Bytes 12 and 13 hold the upper
    // eight bits, 0x3FF >> 2 = 0xFF and 1 >> 2 = 0.
    ASSERT_TRUE(whitePointSetRaw(second, 0x3FF, 0x001));
    EXPECT_EQ(d.bytes[11], 0x0D);
    EXPECT_EQ(d.bytes[12], 0xFF);
    EXPECT_EQ(d.bytes[13], 0x00);
    EXPECT_TRUE(gammaSet(whitePointGamma(second), 2.2f));
    EXPECT_EQ(d.bytes[14], 120);
}

// Coefficients are little-endian pairs from byte 6, so index 2, the first green value, is at bytes
// 10 and 11. Colour 3 is refused, index 0 is still zero after init, and index 6 lies past the six
// pairs and reads zero.
TEST(ColorManagementDescriptor, CoefficientsByColour)
{
    Descriptor d;
    colorManagementInit(d.view());
    EXPECT_TRUE(descriptorIsCompliant(d.view()));
    ASSERT_TRUE(colorManagementSet(d.view(), ColorManagementGreen, 0x1234, 0xABCD));
    EXPECT_FALSE(colorManagementSet(d.view(), 3, 1, 1));
    EXPECT_EQ(d.bytes[10], 0x34);
    EXPECT_EQ(d.bytes[11], 0x12);
    EXPECT_EQ(colorManagementCoefficient(d.view(), 2), 0x1234);
    EXPECT_EQ(colorManagementCoefficient(d.view(), 3), 0xABCD);
    EXPECT_EQ(colorManagementCoefficient(d.view(), 0), 0);
    EXPECT_EQ(colorManagementCoefficient(d.view(), 6), 0);
}

// Code index i sits at byte 6 + 3 × (i mod 3), so index 4 gives byte 9. Bytes 15 to 17 belong to
// no reachable code, and the compliance check ignores them.
TEST(CvtCodesDescriptor, ThreeReachableCodes)
{
    Descriptor d("ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff");
    cvt3ByteDescriptorInit(d.view());
    EXPECT_TRUE(descriptorIsCompliant(d.view()));
    EXPECT_EQ(cvt3ByteDescriptorCode(d.view(), 4).bytes(), d.bytes + 9);
    d.bytes[16] = 0x03; // a fourth code's reserved bits are outside the check
    EXPECT_TRUE(descriptorIsCompliant(d.view()));
    // Bit 0x02 of byte 7 lies among code 0's reserved bits and makes it invalid. `cvtCodeSetZero`
    // clears the whole code, which counts as valid.
    d.bytes[7] = 0x02;
    EXPECT_FALSE(cvtCodeIsValid(cvt3ByteDescriptorCode(d.view(), 0)));
    cvtCodeSetZero(cvt3ByteDescriptorCode(d.view(), 0));
    EXPECT_TRUE(cvtCodeIsValid(cvt3ByteDescriptorCode(d.view(), 0)));
}

// Both inits start from FF bytes, so they have to write every byte that the kind check and the
// compliance check look at.
TEST(SmallDescriptors, DummyAndEstablishedIIIInit)
{
    Descriptor d("ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff");
    dummyDescriptorInit(d.view());
    EXPECT_EQ(descriptorKind(d.view()), EdidDescriptorKind::Dummy);
    EXPECT_TRUE(descriptorIsCompliant(d.view()));
    establishedTimings3Init(d.view());
    EXPECT_EQ(descriptorKind(d.view()), EdidDescriptorKind::EstablishedTimings3);
    EXPECT_TRUE(descriptorIsCompliant(d.view()));
}

} // namespace

/*
 * Tests the base block's field views by calling their setters on an EdidBuffer, checking the raw
 * bytes at their fixed offsets, and reading the values back through the getters. Refused writes
 * are caught by filling the target bytes with marker values first, which must then survive.
 * Table-driven cases go through parameterized suites, with one struct of inputs and expected bytes
 * per case.
 */
#include "edid/EdidBaseBlock.hpp"

#include <gtest/gtest.h>

#include <string>

#include "EdidTestSupport.hpp"

namespace {

// One letter string, whether packing it is accepted, and if so the two bytes expected at offsets 8
// and 9.
struct ManufacturerCase {
    const char* letters;
    bool accepted;
    uint8_t byte8;
    uint8_t byte9;
};

class Manufacturer : public testing::TestWithParam<ManufacturerCase> {};

TEST_P(Manufacturer, PacksThreeLettersOrRefuses)
{
    const ManufacturerCase& c = GetParam();
    EdidBuffer buffer;
    // Markers that a refused set must leave untouched.
    buffer[8] = 0x11;
    buffer[9] = 0x22;
    const EdidVendorView vendor = edidVendorView(buffer.edid());
    EXPECT_EQ(vendorSetManufacturerId(vendor, c.letters), c.accepted);
    EXPECT_EQ(buffer[8], c.accepted ? c.byte8 : 0x11);
    EXPECT_EQ(buffer[9], c.accepted ? c.byte9 : 0x22);
    if (c.accepted) {
        char read[4];
        vendorManufacturerId(vendor, read);
        // The reader writes a terminated string, which is compared with the first three letters of
        // the input.
        EXPECT_STREQ(read, std::string(c.letters, 3).c_str());
    }
}

// Each letter takes five bits, with A as 1: ABC packs 1, 2 and 3 into 0x0443, which is stored high
// byte first as 0x04 and then 0x43. Lower case, short strings and characters outside A to Z are
// refused.
INSTANTIATE_TEST_SUITE_P(
    Letters, Manufacturer,
    testing::Values(ManufacturerCase{"ABC", true, 0x04, 0x43}, ManufacturerCase{"AOC", true, 0x05, 0xE3},
                    ManufacturerCase{"ZZZ", true, 0x6B, 0x5A}, ManufacturerCase{"abc", false, 0, 0},
                    ManufacturerCase{"AbC", false, 0, 0}, ManufacturerCase{"AB", false, 0, 0},
                    ManufacturerCase{"A@C", false, 0, 0}, ManufacturerCase{"", false, 0, 0}));

TEST(Vendor, ProductCodeAndSerialAreLittleEndian)
{
    EdidBuffer buffer;
    const EdidVendorView vendor = edidVendorView(buffer.edid());
    // Both values are stored low byte first: 0x2202 becomes 02 22, and the serial's lowest byte
    // 0x04 sits at 12 and its highest byte 0x01 at 15.
    vendorSetProductCode(vendor, 0x2202);
    vendorSetSerialNumber(vendor, 0x01020304);
    EXPECT_EQ(buffer[10], 0x02);
    EXPECT_EQ(buffer[11], 0x22);
    EXPECT_EQ(vendorProductCode(vendor), 0x2202);
    EXPECT_EQ(buffer[12], 0x04);
    EXPECT_EQ(buffer[15], 0x01);
}

// A year and a week to write, whether the write is accepted, and the bytes expected at 16 (week)
// and 17 (year).
struct DateCase {
    unsigned year;
    unsigned week;
    bool accepted;
    uint8_t byte16;
    uint8_t byte17;
};

class VendorDate : public testing::TestWithParam<DateCase> {};

TEST_P(VendorDate, WritesYearAndWeekOrRefuses)
{
    const DateCase& c = GetParam();
    EdidBuffer buffer;
    buffer[16] = 7;
    buffer[17] = 9;
    const EdidVendorView vendor = edidVendorView(buffer.edid());
    EXPECT_EQ(vendorSetDate(vendor, c.year, c.week), c.accepted);
    EXPECT_EQ(buffer[16], c.accepted ? c.byte16 : 7);
    EXPECT_EQ(buffer[17], c.accepted ? c.byte17 : 9);
    if (c.accepted) {
        EXPECT_EQ(vendorYearOfManufacture(vendor), c.year);
        EXPECT_EQ(vendorWeek(vendor), c.week);
        // An accepted date is a manufacture date, so the model year reads 0.
        EXPECT_EQ(vendorModelYear(vendor), 0u);
        EXPECT_FALSE(vendorIsModelYear(vendor));
    }
}

// Byte 17 counts years from 1990, so 2010 is stored as 20 and 2245 as the largest value, 255,
// while 2246 would need 256. Weeks run up to 54 in byte 16, and week 0 is accepted.
INSTANTIATE_TEST_SUITE_P(Dates, VendorDate,
                         testing::Values(DateCase{2010, 0, true, 0, 20}, DateCase{1990, 1, true, 1, 0},
                                         DateCase{2245, 54, true, 54, 255}, DateCase{2246, 1, false, 0, 0},
                                         DateCase{2020, 55, false, 0, 0},
                                         // Would wrap around to 2235.
                                         DateCase{1989, 1, false, 0, 0}));

TEST(Vendor, WeekFFMarksAModelYear)
{
    EdidBuffer buffer;
    // Week 0xFF turns byte 17 into a model year: 30 gives 1990 + 30 = 2020, and the manufacture
    // year and the week then read 0.
    buffer[16] = 0xFF;
    buffer[17] = 30;
    const EdidVendorView vendor = edidVendorView(buffer.edid());
    EXPECT_TRUE(vendorIsModelYear(vendor));
    EXPECT_EQ(vendorModelYear(vendor), 2020u);
    EXPECT_EQ(vendorYearOfManufacture(vendor), 0u);
    EXPECT_EQ(vendorWeek(vendor), 0u);
    buffer[16] = 55;
    EXPECT_EQ(vendorWeek(vendor), 0u) << "weeks past 54 are not weeks";
}

TEST(Version, OnlyEdidOnePointZeroToFour)
{
    EdidBuffer buffer;
    const EdidVersionView version = edidVersionView(buffer.edid());
    // The refused sets leave the earlier 1.4 in place.
    EXPECT_TRUE(versionSet(version, 1, 4));
    EXPECT_FALSE(versionSet(version, 1, 5));
    EXPECT_FALSE(versionSet(version, 2, 0));
    EXPECT_EQ(versionNumber(version), 1);
    EXPECT_EQ(versionRevision(version), 4);
}

TEST(DisplayParams, AnalogDefinitionReplacesTheInputByte)
{
    EdidBuffer buffer;
    buffer[20] = 0xFF;
    const EdidDisplayParamsView params = edidDisplayParamsView(buffer.edid());
    EdidAnalogDefinition analog;
    // Signal level 4 is out of range, so it is refused without touching byte 20.
    analog.signalLevel = 4;
    EXPECT_FALSE(displaySetAnalog(params, analog));
    EXPECT_EQ(buffer[20], 0xFF);
    analog.signalLevel = 2;
    analog.separateSync = true;
    analog.serrations = true;
    EXPECT_TRUE(displaySetAnalog(params, analog));
    // 0x49 is bit 7 clear for analog, signal level 2 in bits 6 and 5, separate sync in bit 3 and
    // serrations in bit 0; the earlier 0xFF is replaced entirely.
    EXPECT_EQ(buffer[20], 0x49);
    EXPECT_TRUE(displayIsAnalog(params));
    EXPECT_TRUE(displaySeparateSync(params));
    EXPECT_TRUE(displaySerrations(params));
    EXPECT_FALSE(displaySyncOnGreen(params));
    // Depth and interface only apply to a digital input, so an analog byte reads them as 0 and
    // undefined.
    EXPECT_EQ(displayColorBitDepth(params), 0);
    EXPECT_EQ(displayInterface(params), EdidInterfaceUndefined);
}

TEST(DisplayParams, DigitalDepthAndInterface)
{
    EdidBuffer buffer;
    buffer[20] = 0x0F; // analog with every sync bit
    const EdidDisplayParamsView params = edidDisplayParamsView(buffer.edid());
    EXPECT_TRUE(displaySetColorBitDepth(params, 2));
    EXPECT_FALSE(displayIsAnalog(params));
    EXPECT_FALSE(displaySeparateSync(params)) << "sync bits mean nothing on a digital input";
    EXPECT_EQ(displayColorBitDepth(params), 2);
    EXPECT_TRUE(displaySetInterface(params, EdidInterfaceDisplayPort));
    // 0xA5 is bit 7 set for digital, depth code 2 in bits 6 to 4, and DisplayPort as 5 in the low
    // four bits.
    EXPECT_EQ(buffer[20], 0xA5);
    EXPECT_EQ(displayInterface(params), EdidInterfaceDisplayPort);
    EXPECT_TRUE(displaySetInterface(params, EdidInterfaceOther));
    EXPECT_EQ(buffer[20], 0xA0) << "other is stored as undefined";
    // Interface 7 and depth 8 lie past the accepted codes and are refused.
    EXPECT_FALSE(displaySetInterface(params, 7));
    EXPECT_FALSE(displaySetColorBitDepth(params, 8));
    buffer[20] = 0x8B;
    // The low nibble 0xB is not a known interface and reads back as Other.
    EXPECT_EQ(displayInterface(params), EdidInterfaceOther);
}

struct SizeCase {
    uint8_t width;
    uint8_t height;
    bool known;
    bool landscape;
    bool portrait;
    uint8_t vertical;
};

class ScreenSize : public testing::TestWithParam<SizeCase> {};

TEST_P(ScreenSize, OrientationFromTheTwoBytes)
{
    const SizeCase& c = GetParam();
    EdidBuffer buffer;
    buffer[21] = c.width;
    buffer[22] = c.height;
    const EdidDisplayParamsView params = edidDisplayParamsView(buffer.edid());
    EXPECT_EQ(displayScreenSizeKnown(params), c.known);
    EXPECT_EQ(displayIsLandscape(params), c.landscape);
    EXPECT_EQ(displayIsPortrait(params), c.portrait);
    EXPECT_EQ(displayVerticalSizeCm(params), c.vertical);
}

// When both bytes are zero there is no size at all. When only one is zero, the other is an aspect
// ratio: the size counts as unknown and the vertical size reads 0, while the orientation still
// follows the non-zero byte. Equal sides count as neither orientation, and both bytes zero counts
// as both.
INSTANTIATE_TEST_SUITE_P(Sizes, ScreenSize,
                         testing::Values(SizeCase{53, 30, true, true, false, 30},
                                         SizeCase{30, 53, true, false, true, 53},
                                         SizeCase{40, 40, true, false, false, 40},
                                         SizeCase{79, 0, false, true, false, 0}, // landscape aspect ratio
                                         SizeCase{0, 79, false, false, true, 0}, // portrait aspect ratio
                                         SizeCase{0, 0, false, true, true, 0}));

TEST(DisplayParams, FeatureBits)
{
    EdidBuffer buffer;
    const EdidDisplayParamsView params = edidDisplayParamsView(buffer.edid());
    EXPECT_TRUE(displaySetColorType(params, 3));
    EXPECT_FALSE(displaySetColorType(params, 4));
    displaySetSrgbDefault(params, true);
    displaySetPreferredTimingNative(params, true);
    displaySetContinuousFrequency(params, true);
    // 0x1F is color type 3 in bits 4 and 3, then sRGB default, preferred timing native and
    // continuous frequency in bits 2, 1 and 0; clearing native drops bit 1, which gives 0x1D.
    EXPECT_EQ(buffer[24], 0x1F);
    displaySetPreferredTimingNative(params, false);
    EXPECT_EQ(buffer[24], 0x1D);
    buffer[21] = 10;
    buffer[22] = 20;
    displaySetScreenSizeUnknown(params);
    EXPECT_EQ(buffer[21], 0);
    EXPECT_EQ(buffer[22], 0);
}

TEST(Chromaticity, FloatWriteRoundsToTheNearest1024th)
{
    EdidBuffer buffer;
    const EdidChromaView chroma = edidChromaView(buffer.edid());
    // The write scales by 1024 and rounds: 0.64 gives 655.36, stored as 655, and 0.33 gives
    // 337.92, stored as 338.
    ASSERT_TRUE(chromaSetValue(chroma, ChromaRed, 0.64f, 0.33f));
    EXPECT_EQ(chromaRaw(chroma, ChromaRedX), 655);
    EXPECT_EQ(chromaRaw(chroma, ChromaRedY), 338);
    EXPECT_NEAR(chromaValue(chroma, ChromaRedX), 655 / 1024.0, 1e-6);
    EXPECT_FALSE(chromaSetValue(chroma, ChromaGreen, 1.0f, 0.5f)) << "1024 does not fit 10 bits";
    EXPECT_FALSE(chromaSetValue(chroma, ChromaGreen, -0.6f, 0.5f));
    EXPECT_FALSE(chromaSetValue(chroma, ChromaGreen, 64.0f, 0.5f)) << "must not wrap to 0";
    // Green x stays 0 because none of the three refused writes changed anything.
    EXPECT_EQ(chromaRaw(chroma, ChromaGreenX), 0);
}

TEST(Chromaticity, EachCoordinateKeepsItsOwnLowBits)
{
    EdidBuffer buffer;
    const EdidChromaView chroma = edidChromaView(buffer.edid());
    const uint16_t values[8] = {0x3FF, 0x001, 0x002, 0x3FE, 0x155, 0x2AA, 0x140, 0x151};
    // Color c writes values 2c and 2c+1, so coordinate i reads back values[i].
    for (unsigned color = 0; color < 4; ++color) {
        ASSERT_TRUE(chromaSetRaw(chroma, color, values[2 * color], values[2 * color + 1]));
    }
    for (unsigned i = 0; i < 8; ++i) {
        EXPECT_EQ(chromaRaw(chroma, i), values[i]) << "coordinate " << i;
    }
    EXPECT_EQ(buffer[25], 0xDA); // red x 11, red y 01, green x 10, green y 10
    // Byte 27 holds red x's upper eight bits: 0x3FF shifted right by two is 0xFF.
    EXPECT_EQ(buffer[27], 0xFF);
    // 1024 needs eleven bits, and color 4 and coordinate 8 lie past the four colors and eight
    // coordinates, so reading coordinate 8 gives 0.
    EXPECT_FALSE(chromaSetRaw(chroma, ChromaWhite, 1024, 0));
    EXPECT_FALSE(chromaSetRaw(chroma, 4, 1, 1));
    EXPECT_EQ(chromaRaw(chroma, 8), 0);
}

TEST(EstablishedTimings, BitNumberingAndPatterns)
{
    EdidBuffer buffer;
    const EdidEstablishedView established = edidEstablishedView(buffer.edid());
    // Bit numbers run across bytes 35 to 37 from the most significant end: bit 0 is the top bit of
    // byte 35 and bit 23 the lowest bit of byte 37.
    establishedSet(established, 0, true);
    establishedSet(established, 23, true);
    establishedSet(established, 24, true);
    EXPECT_EQ(buffer[35], 0x80);
    EXPECT_EQ(buffer[36], 0x00);
    EXPECT_EQ(buffer[37], 0x01);
    EXPECT_EQ(buffer[38], 0x00) << "bit 24 is ignored";
    establishedSet(established, 0, false);
    EXPECT_EQ(buffer[35], 0x00);
    // The standard pattern sets all of bytes 35 and 36 and only the top bit of byte 37.
    establishedSetStandard(established);
    EXPECT_EQ(buffer[35], 0xFF);
    EXPECT_EQ(buffer[36], 0xFF);
    EXPECT_EQ(buffer[37], 0x80);
    establishedClearAll(established);
    EXPECT_EQ(buffer[35] | buffer[36] | buffer[37], 0);
    establishedSetAll(established);
    EXPECT_EQ(buffer[35] & buffer[36] & buffer[37], 0xFF);
}

} // namespace

// The built-in EDIDs: two of them byte for byte, and the outcomes that follow from the timing
// tables (timings a DTD cannot carry, 4:2:0-only timings, DisplayID blocks, naming).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "EdidTestSupport.hpp"
#include "edid/CeaLookups.hpp"
#include "edid/DetailedTiming.hpp"
#include "edid/DisplayId.hpp"
#include "edid/EdidBaseBlock.hpp"
#include "edid/EdidDescriptor.hpp"
#include "edid/FactoryEdidSynthesis.hpp"
#include "edid/RangeLimits.hpp"
#include "edid/TimingDatabase.hpp"

namespace {

// A synthesized built-in EDID in its own heap buffer.
struct Synthesized {
    // Every EDID built here carries the name "QXR". With keepTableName 1 the name descriptor holds
    // the table's own name. With 0 the synthesizer builds one from the signal type and entry
    // number, as the naming test shows (H720x480i59 becomes "QXRHDMI_F30"). result holds the
    // synthesizer's return, 1 on success.
    explicit Synthesized(uint32_t index, uint8_t keepTableName = 1)
    {
        const FactoryEdidParams params("QXR", keepTableName);
        result = synthesizeFactoryEdid(params, buffer.edid(), index);
    }

    // Opens block 1 as a CEA extension and returns the handle by value.
    CeaHandle cea() const
    {
        CeaHandle handle;
        ceaInit(handle, buffer.block(1));
        return handle;
    }
    // Reads the 18 bytes of a base-block descriptor slot as a detailed timing. Slot 0 is the first
    // descriptor, which every entry is expected to fill with a DTD.
    DetailedTimingView dtd(unsigned slot) const
    {
        return DetailedTimingView(edidDescriptorView(buffer.edid(), slot).bytes());
    }
    DescriptorView descriptor(unsigned slot) const { return edidDescriptorView(buffer.edid(), slot); }
    // The display name sits in descriptor slot 3. The local buffer holds the longest text plus a
    // terminating NUL, and its size is passed so the copy stays inside it.
    std::string name() const
    {
        char text[kTextDescriptorLength + 1];
        textDescriptorText(descriptor(3), text, sizeof(text));
        return text;
    }

    EdidBuffer buffer;
    uint32_t result = 0;
};

// Copies only the payload, without the header byte, so results compare directly against SVD lists
// or hexBytes strings.
std::vector<uint8_t> payload(CeaDataBlockView block)
{
    const uint8_t* p = dataBlockPayload(block);
    return std::vector<uint8_t>(p, p + dataBlockPayloadLength(block));
}

// An absent video block becomes an empty list instead of being read, so a test can compare it
// against an expected list in one step.
std::vector<uint8_t> svds(CeaDataBlockView block)
{
    return block.isEmpty() ? std::vector<uint8_t>() : payload(block);
}

// A DTD in a descriptor slot or CEA timing slot is the given base-table timing.
void expectTiming(DetailedTimingView dtd, uint32_t timingIndex)
{
    // Builds the reference 18 bytes from the same timing table the synthesizer uses. A failing
    // ASSERT here only leaves this helper, and the calling test keeps running.
    uint8_t expected[kEdidDescriptorSize] = {};
    ASSERT_EQ(dtdFromTiming(DetailedTimingView(expected), timingIndex), 1u);
    EXPECT_EQ(std::memcmp(dtd.bytes(), expected, sizeof(expected)), 0) << "not timing " << timingIndex;
}

void expectDummy(DescriptorView descriptor)
{
    EXPECT_EQ(descriptorKind(descriptor), EdidDescriptorKind::Dummy);
}

// Byte 9 of the range-limits descriptor is compared raw, in steps of 10 MHz as the parameter name
// says. For example, 30 pairs with the 300 MHz TMDS limit of H3840x2160p24.
void expectRanges(DescriptorView range, unsigned minV, unsigned maxV, unsigned minH, unsigned maxH,
                  unsigned clockTenMhz)
{
    EXPECT_EQ(rangeLimitsMinVerticalRate(range), minV);
    EXPECT_EQ(rangeLimitsMaxVerticalRate(range), maxV);
    EXPECT_EQ(rangeLimitsMinHorizontalRate(range), minH);
    EXPECT_EQ(rangeLimitsMaxHorizontalRate(range), maxH);
    EXPECT_EQ(range.bytes()[9], clockTenMhz);
}

TEST(FactoryEdid, D640x480p60IsByteExact)
{
    // The whole buffer of kEdidBufferSize bytes is compared. Past the single listed block every
    // byte must therefore be zero, which also shows that no extension was written.
    const Synthesized f(builtInIndex("D640x480p60"));
    ASSERT_EQ(f.result, 1u);
    const std::vector<uint8_t> expected = hexBytes("00 FF FF FF FF FF FF 00 47 12 00 00 00 00 00 00 "
                                                   "00 14 01 03 80 00 00 78 06 EE 91 A3 54 4C 99 26 "
                                                   "0F 50 54 00 00 00 01 01 01 01 01 01 01 01 01 01 "
                                                   "01 01 01 01 01 01 D8 09 80 A0 20 E0 2D 10 08 60 "
                                                   "22 01 80 E0 21 00 00 18 00 00 00 10 00 00 00 00 "
                                                   "00 00 00 00 00 00 00 00 00 00 00 00 00 FD 00 3B "
                                                   "3D 1E 20 03 01 0A 20 20 20 20 20 20 00 00 00 FC "
                                                   "00 44 36 34 30 78 34 38 30 70 36 30 0A 20 00 72");
    ASSERT_EQ(expected.size(), kEdidBlockSize);
    std::vector<uint8_t> all(expected);
    all.resize(kEdidBufferSize, 0);
    EXPECT_EQ(std::vector<uint8_t>(f.buffer.bytes(), f.buffer.bytes() + kEdidBufferSize), all);
}

TEST(FactoryEdid, UnivHdmiAllIsByteExact)
{
    // Base block and CEA extension (block 1 starts with 0x02, as in the DisplayID test) must match
    // byte for byte, and everything after them must be zero.
    const Synthesized f(builtInIndex("Univ_HDMI_ALL"));
    ASSERT_EQ(f.result, 1u);
    const std::vector<uint8_t> expected = hexBytes("00 FF FF FF FF FF FF 00 47 12 00 00 00 00 00 00 "
                                                   "00 14 01 04 82 00 00 78 0F EE 91 A3 54 4C 99 26 "
                                                   "0F 50 54 FF FF 80 61 40 81 C0 81 00 81 80 81 8F "
                                                   "A9 40 D1 C0 D1 00 02 3A 80 18 71 38 2D 40 58 2C "
                                                   "45 00 80 38 74 00 00 1E 02 3A 80 D0 72 38 2D 40 "
                                                   "10 2C 45 80 80 38 74 00 00 1E 00 00 00 FD 00 0F "
                                                   "78 0F FF 11 04 11 50 00 F8 38 F0 3C 00 00 00 FC "
                                                   "00 55 6E 69 76 5F 48 44 4D 49 5F 41 4C 4C 01 73 "
                                                   "02 03 52 F1 5C 90 84 83 01 12 13 07 14 05 20 21 "
                                                   "22 1F 09 0B 0D 0F 16 18 1A 1C 1E 24 26 2E 2F 31 "
                                                   "33 3E 09 7F 07 0F 7F 07 17 7F FF 3F 7F FF 37 7F "
                                                   "FF 57 7F 00 5F 7F 01 67 7F 00 6F 7F 00 77 7F 00 "
                                                   "83 7F 00 00 68 03 0C 00 10 00 80 21 00 E4 0D 10 "
                                                   "1F 04 01 1D 00 72 51 D0 1E 20 6E 28 55 00 00 D0 "
                                                   "52 00 00 1E 00 00 00 00 00 00 00 00 00 00 00 00 "
                                                   "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 F0");
    ASSERT_EQ(expected.size(), 2 * kEdidBlockSize);
    std::vector<uint8_t> all(expected);
    all.resize(kEdidBufferSize, 0);
    EXPECT_EQ(std::vector<uint8_t>(f.buffer.bytes(), f.buffer.bytes() + kEdidBufferSize), all);
}

TEST(FactoryEdid, IndexZeroClearsTheSlot)
{
    EdidBuffer buffer;
    // The 0xA5 fill makes any byte that index 0 failed to clear stand out. Index 0 names no entry,
    // yet the call still returns 1 and zeroes the whole slot.
    std::memset(buffer.bytes(), 0xA5, kEdidBufferSize);
    EXPECT_EQ(synthesizeFactoryEdid(FactoryEdidParams("QXR", 1), buffer.edid(), 0), 1u);
    EXPECT_EQ(std::vector<uint8_t>(buffer.bytes(), buffer.bytes() + kEdidBufferSize),
              std::vector<uint8_t>(kEdidBufferSize, 0));
}

TEST(FactoryEdid, ListsWithoutADtdTimingMakeNoEdid)
{
    const FactoryEdidParams params("QXR", 1);
    // A list holding only the end marker has no timing at all. Synthesis returns 0 and, as the
    // next check shows, writes nothing.
    const FactoryTimingEntry empty[] = {{kFactoryTimingEnd, TimingNormal}};
    EdidBuffer buffer;
    std::memset(buffer.bytes(), 0xA5, kEdidBufferSize);
    EXPECT_EQ(synthesizeEdid(params, buffer.edid(), empty, capsWord(EdidSignalHdmi, 0, 1, 0), "X", 1), 0u);
    EXPECT_EQ(buffer[0], 0xA5) << "an empty list leaves the slot untouched";
    // Index 147 lies past the table (its number is -1 in the table test), so synthesis fails and
    // the last buffer byte keeps its fill.
    EXPECT_EQ(synthesizeFactoryEdid(params, buffer.edid(), 147), 0u);
    EXPECT_EQ(buffer[383], 0xA5);

    // Only timings a DTD cannot carry (or 4:2:0-only ones): the base block up to the standard
    // timings, no checksum, no extension, no name.
    const FactoryTimingEntry noDtd[] = {{104, TimingNormal}, {108, Timing420Only}, {kFactoryTimingEnd, 0}};
    // Although 0 is returned, the header and the version byte at 0x12 are written. Callers must
    // therefore judge by the return value and not by the buffer contents.
    EXPECT_EQ(
        synthesizeEdid(params, buffer.edid(), noDtd, capsWord(EdidSignalHdmi, 0, 1, CapsDisplayId), "X", 1),
        0u);
    EXPECT_TRUE(edidHasValidHeader(buffer.edid()));
    EXPECT_EQ(buffer[0x12], 1);
    EXPECT_EQ(edidExtensionCount(buffer.edid()), 0);
    EXPECT_EQ(buffer[127], 0);
    // Offset 54 is where the first descriptor starts. From there to the end, descriptors and
    // extension blocks must be zero, so the failed synthesis also cleared the earlier 0xA5 fill.
    for (size_t i = 54; i < kEdidBufferSize; ++i) {
        ASSERT_EQ(buffer[i], 0) << "byte " << i;
    }
}

TEST(FactoryEdid, UhdAt24HzFallsBackToVgaTimingInTheBaseBlock)
{
    // Slot 0 falls back to base timing 119. The 3840x2160 24 Hz timing appears only as SVD 93 and
    // as HDMI VIC 3, and no CEA timing is marked native.
    const Synthesized f(builtInIndex("H3840x2160p24"));
    ASSERT_EQ(f.result, 1u);
    expectTiming(f.dtd(0), 119);
    expectDummy(f.descriptor(1));
    EXPECT_EQ(ceaNativeTimingCount(f.cea()), 0);
    EXPECT_EQ(svds(ceaFindVideoBlock(f.cea(), 0)), std::vector<uint8_t>{93});
    const HdmiVsdbView hdmi = ceaFindHdmiVsdb(f.cea(), 0);
    EXPECT_EQ(hdmiVsdbVicCount(hdmi), 1u);
    EXPECT_EQ(hdmiVsdbVic(hdmi, 0), 3);
    EXPECT_EQ(hdmiVsdbMaxTmdsClock(hdmi), 300u);
    // Range limits from the timing the base block could not carry.
    expectRanges(f.descriptor(2), 23, 25, 53, 55, 30);
    EXPECT_EQ(rangeLimitsKind(f.descriptor(2)), RangeLimitsOnly);
}

TEST(FactoryEdid, Vic123EntryCountsOnlyBaseTableTimingsAsDtds)
{
    // Slot 0 is timing 101 and slot 1 is timing 0. VIC 123 has no base-table timing, so the CEA
    // block holds exactly one DTD, timing 0, and 123 appears only in the SVD and preference lists.
    const Synthesized f(builtInIndex("5K_VIC123_PCM"));
    ASSERT_EQ(f.result, 1u);
    expectTiming(f.dtd(0), 101);
    expectTiming(f.dtd(1), 0);
    EXPECT_EQ(ceaNativeTimingCount(f.cea()), 0);
    EXPECT_EQ(ceaValidTimingCount(f.cea()), 1u);
    expectTiming(ceaTiming(f.cea(), 0), 0);
    // The preference block and the video block list the same three VICs in the same order, with
    // 123 first.
    uint8_t* preference = ceaFindExtendedBlock(f.cea(), CeaExtVideoFormatPreference, 0);
    ASSERT_NE(preference, nullptr);
    EXPECT_EQ(payload(CeaDataBlockView(preference)), (std::vector<uint8_t>{123, 90, 1}));
    EXPECT_EQ(svds(ceaFindVideoBlock(f.cea(), 0)), (std::vector<uint8_t>{123, 90, 1}));
}

TEST(FactoryEdid, DisplayIdBlockLiesBehindTheCountedCeaBlock)
{
    // The extension count covers only the CEA block in block 1. The DisplayID block in block 2 is
    // not counted, yet the EDID validates, and edidHasDisplayIdBlock finds it while
    // edidHasDisplayIdExtension does not.
    const Synthesized f(builtInIndex("H5120x1440p30"));
    ASSERT_EQ(f.result, 1u);
    EXPECT_EQ(edidExtensionCount(f.buffer.edid()), 1);
    EXPECT_EQ(f.buffer.block(1)[0], 0x02);
    ASSERT_EQ(f.buffer.block(2)[0], 0x70);
    EXPECT_TRUE(edidIsValid(f.buffer.edid()));
    EXPECT_TRUE(edidHasDisplayIdBlock(f.buffer.edid()));
    EXPECT_FALSE(edidHasDisplayIdExtension(f.buffer.edid()));
    expectTiming(f.dtd(0), 0);
    expectDummy(f.descriptor(1));

    DisplayIdHandle displayId;
    displayIdInit(displayId, f.buffer.block(2));
    EXPECT_TRUE(displayIdIsValid(displayId));
    EXPECT_TRUE(edidBlockChecksumValid(f.buffer.block(2)));
    // Byte 3 of the DisplayID block is expected to be 3. The product block (tag 0x00, 15-byte
    // payload) carries "QXR", the name given to the synthesizer, as its product name.
    EXPECT_EQ(f.buffer.block(2)[3], 3) << "product type";
    const DisplayIdDataBlockView product = displayIdProductBlock(displayId);
    EXPECT_EQ(displayIdBlockTag(product), 0x00);
    EXPECT_EQ(displayIdBlockPayloadLength(product), 15);
    // Eight bytes leave room for the three-character name. length receives the count actually
    // copied, so the name is compared without a terminator.
    char name[8];
    size_t length = 0;
    ASSERT_FALSE(displayIdProductName(product, name, length, sizeof(name)).failed());
    EXPECT_EQ(std::string(name, length), "QXR");
    const DisplayIdDataBlockView timings = displayIdTimingBlock(displayId);
    ASSERT_EQ(displayIdBlockTag(timings), 0x03);
    // Exactly two timings are expected: the preferred 5120-wide one for this entry and a
    // non-preferred 640-wide one.
    ASSERT_EQ(displayIdTimingBlockCount(timings), 2u);
    const DisplayIdTiming first = displayIdTimingBlockTiming(timings, 0);
    const DisplayIdTiming second = displayIdTimingBlockTiming(timings, 1);
    EXPECT_TRUE(displayIdTimingIsPreferred(first));
    EXPECT_FALSE(displayIdTimingIsPreferred(second));
    EXPECT_EQ(displayIdTimingHorizontalActive(first), 5120u);
    EXPECT_EQ(displayIdTimingPixelClock(first), 22768u);
    EXPECT_EQ(displayIdTimingHorizontalActive(second), 640u);
}

TEST(FactoryEdid, DisplayIdBlockIsBlock1WithoutCea)
{
    // Timing 19 with a DVI caps word and no CEA: the DisplayID block moves up to block 1, the
    // count stays 0, block 2 stays empty, and the EDID still validates.
    const FactoryTimingEntry timings[] = {{19, TimingNormal}, {kFactoryTimingEnd, 0}};
    EdidBuffer buffer;
    ASSERT_EQ(synthesizeEdid(FactoryEdidParams("QXR", 1), buffer.edid(), timings,
                             capsWord(EdidSignalDvi, 0, 0, CapsDisplayId), "DVI DID", 1),
              1u);
    EXPECT_EQ(edidExtensionCount(buffer.edid()), 0);
    EXPECT_EQ(buffer.block(1)[0], 0x70);
    EXPECT_EQ(buffer.block(2)[0], 0x00);
    EXPECT_TRUE(edidIsValid(buffer.edid()));
}

TEST(FactoryEdid, FramePacking3dInTheHdmiBlock)
{
    const Synthesized f(builtInIndex("H720p60_3D"));
    ASSERT_EQ(f.result, 1u);
    // The only SVD is 0x84 and the HDMI block lists no VICs. The 3D length of 5 is the four
    // structure and mask bytes plus one further entry, which reads 0.
    EXPECT_EQ(svds(ceaFindVideoBlock(f.cea(), 0)), std::vector<uint8_t>{0x84});
    const HdmiVsdbView hdmi = ceaFindHdmiVsdb(f.cea(), 0);
    EXPECT_TRUE(hdmiVsdbHdmiVideoPresent(hdmi));
    EXPECT_TRUE(hdmiVsdb3dPresent(hdmi));
    EXPECT_EQ(hdmiVsdb3dMultiPresent(hdmi), 2u);
    EXPECT_EQ(hdmiVsdbVicCount(hdmi), 0u);
    EXPECT_EQ(hdmiVsdb3dLength(hdmi), 5u);
    EXPECT_TRUE(hdmiVsdb3dStructure(hdmi, Hdmi3dFramePacking));
    EXPECT_FALSE(hdmiVsdb3dStructure(hdmi, Hdmi3dTopAndBottom));
    EXPECT_TRUE(hdmiVsdb3dMaskBit(hdmi, 0));
    EXPECT_FALSE(hdmiVsdb3dMaskBit(hdmi, 1));
    ASSERT_NE(hdmiVsdbFurther3dEntries(hdmi), nullptr);
    EXPECT_EQ(*hdmiVsdbFurther3dEntries(hdmi), 0);
}

TEST(FactoryEdid, NamesFromTheTableOrFromTypeAndNumber)
{
    struct Case {
        const char* tableName;
        uint8_t keep;
        const char* expected;
    };
    // With keep 0, an HDMI entry's name becomes "QXR", its signal type, "_F" and its entry number,
    // as in "QXRHDMI2_F161". Univ_HDMI_PCM keeps its table name even with keep 0.
    const Case cases[] = {
        {"H720x480i59", 0, "QXRHDMI_F30"}, {"4K_VIC107_ALL", 0, "QXRHDMI2_F161"},
        {"D640x480p60", 0, "QXRDVI_F1"},   {"Univ_HDMI_PCM", 0, "Univ_HDMI_PCM"},
        {"H720x480i59", 1, "H720x480i59"}, {"4K_VIC107_ALL", 1, "4K_VIC107_ALL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const Synthesized f(builtInIndex(c.tableName), c.keep);
        EXPECT_EQ(f.name(), c.expected);
    }
    // Indices 33 and 34 share a table name but not their first timing, so the name alone does not
    // identify an entry.
    EXPECT_STREQ(factoryEdidName(33), "H1920x1080i50");
    EXPECT_STREQ(factoryEdidName(34), "H1920x1080i50");
    EXPECT_NE(factoryEdidTimings(33)[0].timingIndex, factoryEdidTimings(34)[0].timingIndex);

    // A name longer than the descriptor leaves the empty text.
    const FactoryTimingEntry timings[] = {{19, TimingNormal}, {kFactoryTimingEnd, 0}};
    EdidBuffer buffer;
    // "FourteenChars!" has 14 characters, one more than the 13 bytes from 108 + 5 (descriptor 3's
    // start plus its 5-byte header) to 126. Such a name is not written, and only the empty padding
    // remains.
    synthesizeEdid(FactoryEdidParams("QXR", 1), buffer.edid(), timings, capsWord(EdidSignalDvi, 0, 0, 0),
                   "FourteenChars!", 1);
    EXPECT_EQ(std::vector<uint8_t>(buffer.bytes() + 108 + 5, buffer.bytes() + 126),
              hexBytes("0A 20 20 20 20 20 20 20 20 20 20 20 20"));
}

TEST(FactoryEdid, Hdmi2UhdWithFourTwoZeroCapability)
{
    const Synthesized f(builtInIndex("H2_UHD_ALL"));
    ASSERT_EQ(f.result, 1u);
    // The base block holds two DTDs, timing 108 then 119. Range byte 9 of 60 allows 600 MHz, and
    // the top six bits of byte 12 give 24.
    expectTiming(f.dtd(0), 108);
    expectTiming(f.dtd(1), 119);
    EXPECT_EQ(f.descriptor(2).bytes()[9], 60);
    EXPECT_EQ(f.descriptor(2).bytes()[12] >> 2, 24) << "CVT clock precision";
    EXPECT_EQ(ceaNativeTimingCount(f.cea()), 1);
    EXPECT_EQ(svds(ceaFindVideoBlock(f.cea(), 0)),
              (std::vector<uint8_t>{97, 96, 95, 94, 93, 92, 91, 107, 106, 105, 104, 103, 22}));
    EXPECT_EQ(hdmiVsdbMaxTmdsClock(ceaFindHdmiVsdb(f.cea(), 0)), 300u);
    EXPECT_EQ(payload(ceaFindHfVsdb(f.cea())), hexBytes("D8 5D C4 01 78 80 00"));
    uint8_t* map = ceaFindExtendedBlock(f.cea(), CeaExtY420CapabilityMap, 0);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(payload(CeaDataBlockView(map)), std::vector<uint8_t>{0x03});
    uint8_t* preference = ceaFindExtendedBlock(f.cea(), CeaExtVideoFormatPreference, 0);
    ASSERT_NE(preference, nullptr);
    EXPECT_EQ(payload(CeaDataBlockView(preference)), (std::vector<uint8_t>{97, 96, 130}));
    // The single CEA DTD is timing 119, the same timing as the second base-block DTD.
    ASSERT_EQ(ceaValidTimingCount(f.cea()), 1u);
    expectTiming(ceaTiming(f.cea(), 0), 119);
}

TEST(FactoryEdid, FourTwoZeroOnlyTimingGoesIntoItsOwnBlock)
{
    const Synthesized f(builtInIndex("H_UHDp60_420"));
    ASSERT_EQ(f.result, 1u);
    expectTiming(f.dtd(0), 119);
    EXPECT_EQ(ceaNativeTimingCount(f.cea()), 0);
    // Only SVD 1 is in the video block. VIC 97 appears in the separate 4:2:0 video block and in
    // the preference list, and no 4:2:0 capability map is written.
    EXPECT_EQ(svds(ceaFindVideoBlock(f.cea(), 0)), std::vector<uint8_t>{1});
    uint8_t* y420 = ceaFindExtendedBlock(f.cea(), CeaExtY420Video, 0);
    ASSERT_NE(y420, nullptr);
    EXPECT_EQ(payload(CeaDataBlockView(y420)), std::vector<uint8_t>{97});
    EXPECT_EQ(ceaFindExtendedBlock(f.cea(), CeaExtY420CapabilityMap, 0), nullptr);
    uint8_t* preference = ceaFindExtendedBlock(f.cea(), CeaExtVideoFormatPreference, 0);
    ASSERT_NE(preference, nullptr);
    EXPECT_EQ(payload(CeaDataBlockView(preference)), (std::vector<uint8_t>{97, 129}));
    // Each range is a window of one either side (59-61 Hz, 134-136 kHz), with 590 MHz as the clock
    // limit.
    expectRanges(f.descriptor(2), 59, 61, 134, 136, 59);
}

TEST(FactoryEdid, Hdmi2FourKWithoutDtdCapableTimings)
{
    const Synthesized f(builtInIndex("H2_4K_PCM"));
    ASSERT_EQ(f.result, 1u);
    // This entry has no DTD-capable timing, so slot 0 again falls back to 119 and descriptor 1 is
    // a dummy. The HDMI block states 165 MHz while the HDMI Forum block states 600.
    expectTiming(f.dtd(0), 119);
    expectDummy(f.descriptor(1));
    EXPECT_EQ(ceaNativeTimingCount(f.cea()), 0);
    EXPECT_EQ(hdmiVsdbMaxTmdsClock(ceaFindHdmiVsdb(f.cea(), 0)), 165u);
    EXPECT_EQ(hfVsdbMaxTmdsRate(ceaFindHfVsdb(f.cea())), 600u);
    EXPECT_EQ(videoBlockSvdCount(ceaFindVideoBlock(f.cea(), 0)), 18u);
    uint8_t* preference = ceaFindExtendedBlock(f.cea(), CeaExtVideoFormatPreference, 0);
    ASSERT_NE(preference, nullptr);
    EXPECT_EQ(payload(CeaDataBlockView(preference)), (std::vector<uint8_t>{102, 101, 129}));
}

TEST(FactoryEdid, UniversalAnalog)
{
    const Synthesized f(builtInIndex("Univ_Analog"));
    ASSERT_EQ(f.result, 1u);
    // Byte 20 (video input definition) and byte 24 are checked raw. This entry writes no
    // extension, and blocks 1 and 2 must stay all zero.
    EXPECT_EQ(f.buffer.bytes()[20], 0x0A);
    EXPECT_EQ(f.buffer.bytes()[24], 0x0F);
    EXPECT_EQ(edidExtensionCount(f.buffer.edid()), 0);
    expectTiming(f.dtd(0), 146);
    expectTiming(f.dtd(1), 145);
    // DTD 0 (timing 146) has negative horizontal sync and DTD 1 (timing 145) positive, and the
    // range descriptor prefers the CVT 16:10 aspect.
    EXPECT_EQ(dtdPixelClock(f.dtd(0)), 15299);
    EXPECT_TRUE(dtdIsDigitalSeparate(f.dtd(0)));
    EXPECT_FALSE(dtdHorizontalSyncPositive(f.dtd(0)));
    EXPECT_TRUE(dtdHorizontalSyncPositive(f.dtd(1)));
    EXPECT_EQ(cvtSupportPreferredAspect(rangeLimitsCvtSupport(f.descriptor(2))), CvtAspect16x10);
    EXPECT_EQ(std::vector<uint8_t>(f.buffer.block(1), f.buffer.block(1) + 2 * kEdidBlockSize),
              std::vector<uint8_t>(2 * kEdidBlockSize, 0));
}

TEST(FactoryEdid, Universal4kAdvertisesTheFourHdmiVics)
{
    const Synthesized f(builtInIndex("Univ_4k_PCM"));
    ASSERT_EQ(f.result, 1u);
    const HdmiVsdbView hdmi = ceaFindHdmiVsdb(f.cea(), 0);
    // The HDMI block's 14-byte payload holds HDMI VICs 1 to 4. The range descriptor carries 300
    // MHz, 12 in the top six bits of byte 12, and a preferred refresh of 30 in byte 17.
    EXPECT_EQ(dataBlockPayloadLength(hdmi), 14);
    EXPECT_EQ(hdmiVsdbVicCount(hdmi), 4u);
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(hdmiVsdbVic(hdmi, i), i + 1);
    }
    EXPECT_EQ(hdmiVsdbMaxTmdsClock(hdmi), 300u);
    const DescriptorView range = f.descriptor(2);
    EXPECT_EQ(range.bytes()[9], 30);
    EXPECT_EQ(range.bytes()[12] >> 2, 12);
    EXPECT_EQ(range.bytes()[17], 30) << "preferred refresh";
}

TEST(FactoryEdid, DeepColourSetsTheTmdsClockAndEstablished640x480IsOptional)
{
    const Synthesized dc(builtInIndex("Univ_HDMI_DC"));
    // The deep-colour entry sets deep-colour bits 0 and 1 and the Y444 flag in the HDMI block,
    // with a 225 MHz TMDS limit.
    const HdmiVsdbView hdmi = ceaFindHdmiVsdb(dc.cea(), 0);
    EXPECT_TRUE(hdmiVsdbDeepColor(hdmi, 0));
    EXPECT_TRUE(hdmiVsdbDeepColor(hdmi, 1));
    EXPECT_TRUE(hdmiVsdbFlag(hdmi, HdmiDcY444));
    EXPECT_EQ(hdmiVsdbMaxTmdsClock(hdmi), 225u);

    FactoryEdidParams params("QXR", 1);
    // addEstablished640x480 leaves byte 35 of a non-universal EDID at exactly 0x20. Universal
    // entries fill the whole byte anyway, so the option makes no difference there.
    params.addEstablished640x480 = 1;
    EdidBuffer buffer;
    ASSERT_EQ(synthesizeFactoryEdid(params, buffer.edid(), builtInIndex("D1920x1080p60")), 1u);
    EXPECT_EQ(buffer[35], 0x20);
    ASSERT_EQ(synthesizeFactoryEdid(params, buffer.edid(), builtInIndex("Univ_DVI")), 1u);
    EXPECT_EQ(buffer[35], 0xFF) << "universal EDIDs set all of them anyway";
}

TEST(FactoryEdidTable, NumbersAndProductList)
{
    // Valid indices run from 1 to kFactoryEdidCount. Each has a name and at least one timing, and
    // all except 137 and 138 carry a distinct number from 1 to 161; those two carry -1.
    std::set<int32_t> numbers;
    for (uint32_t index = 1; index <= kFactoryEdidCount; ++index) {
        const int32_t number = factoryEdidNumber(index);
        EXPECT_NE(std::strlen(factoryEdidName(index)), 0u) << index;
        EXPECT_NE(factoryEdidTimings(index)[0].timingIndex, kFactoryTimingEnd) << index;
        if (index == 137 || index == 138) {
            EXPECT_EQ(number, -1);
            continue;
        }
        EXPECT_GE(number, 1);
        EXPECT_LE(number, 161);
        EXPECT_TRUE(numbers.insert(number).second) << "number " << number << " twice";
    }
    // These numbers are skipped, so numbers and indices drift apart: index 25 has number 29, index
    // 77 has 89, up to index 146 with 161.
    for (int32_t unused : {25, 28, 81, 88, 113, 117}) {
        EXPECT_EQ(numbers.count(unused), 0u) << unused;
    }
    // Index 0 maps to 0 and indices past the table map to -1. For 0 and out-of-range indices
    // alike, the name is empty, the caps are 0 and the timing list is a bare end marker.
    const std::map<uint32_t, int32_t> spots = {{0, 0},     {1, 1},     {24, 24},   {25, 29},   {76, 80},
                                               {77, 89},   {100, 112}, {101, 118}, {136, 153}, {139, 154},
                                               {146, 161}, {147, -1},  {1000, -1}};
    for (const auto& [index, number] : spots) {
        EXPECT_EQ(factoryEdidNumber(index), number) << index;
    }
    for (uint32_t index : {0u, 147u, 5000u}) {
        EXPECT_STREQ(factoryEdidName(index), "");
        EXPECT_EQ(factoryEdidCaps(index), 0);
        EXPECT_EQ(factoryEdidTimings(index)[0].timingIndex, kFactoryTimingEnd);
    }
    // Entries 141 and 142 share one timing list, compared by address.
    EXPECT_EQ(factoryEdidTimings(141), factoryEdidTimings(142));
    // The product list has no duplicates and leaves out these indices. Some entries, among them
    // 137 and 138, can therefore be synthesized but are not offered.
    std::set<uint8_t> offered(std::begin(kFactoryEdidProducts), std::end(kFactoryEdidProducts));
    EXPECT_EQ(offered.size(), kFactoryEdidProductCount);
    for (uint32_t withheld : {46u, 85u, 128u, 132u, 137u, 138u, 139u, 140u}) {
        EXPECT_EQ(offered.count(static_cast<uint8_t>(withheld)), 0u) << withheld;
    }
    // Signal type values 0 and 7 both give "UNKN".
    EXPECT_STREQ(signalTypeName(7), "UNKN");
    EXPECT_STREQ(signalTypeName(0), "UNKN");
}

// Every entry of the library, offered or not, gives a valid EDID whose parts agree with its
// capability word.
TEST(FactoryEdidTable, EveryEntrySynthesizesAValidEdid)
{
    // Each entry is built with its table name kept, so the name descriptor must equal
    // factoryEdidName. Only the CEA block counts as an extension, and DisplayID presence is
    // checked on its own.
    for (uint32_t index = 1; index <= kFactoryEdidCount; ++index) {
        SCOPED_TRACE(factoryEdidName(index));
        const Synthesized f(index);
        ASSERT_EQ(f.result, 1u);
        const FactoryEdidCaps caps = factoryEdidCaps(index);
        EXPECT_TRUE(edidIsValid(f.buffer.edid()));
        EXPECT_EQ(f.name(), factoryEdidName(index));
        EXPECT_EQ(versionRevision(edidVersionView(f.buffer.edid())), capsEdidRevision(caps));
        EXPECT_EQ(edidHasCeaExtension(f.buffer.edid()), capsHasCea(caps));
        EXPECT_EQ(edidHasDisplayIdBlock(f.buffer.edid()), capsHasDisplayId(caps));
        EXPECT_EQ(edidExtensionCount(f.buffer.edid()), capsHasCea(caps) ? 1 : 0);
        EXPECT_TRUE(dtdIsValid(f.dtd(0)));
        EXPECT_TRUE(rangeLimitsIsCompliant(f.descriptor(2)));
        if (capsHasCea(caps)) {
            EXPECT_TRUE(ceaBlockChecksumValid(f.cea()));
            EXPECT_FALSE(ceaFindVideoBlock(f.cea(), 0).isEmpty());
            EXPECT_FALSE(ceaFindSpeakerBlock(f.cea(), 0).isEmpty());
            // Among CEA entries, the HDMI block is missing exactly for DP signals, the HDMI Forum
            // block is present exactly for HDMI 2 signals, and HDR static metadata follows
            // CapsHdr.
            EXPECT_EQ(ceaFindHdmiVsdb(f.cea(), 0).isEmpty(), capsSignalType(caps) == EdidSignalDp);
            EXPECT_EQ(ceaFindHfVsdb(f.cea()).isEmpty(), capsSignalType(caps) != EdidSignalHdmi2);
            EXPECT_EQ(ceaHasExtendedBlock(f.cea(), CeaExtHdrStaticMetadata), capsHas(caps, CapsHdr));
        }
        if (capsHasDisplayId(caps)) {
            DisplayIdHandle displayId;
            displayIdInit(displayId, edidDisplayIdBlock(f.buffer.edid()));
            EXPECT_TRUE(displayIdIsValid(displayId));
        }
    }
}

} // namespace

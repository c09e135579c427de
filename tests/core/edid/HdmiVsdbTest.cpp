/*
 * Checks the readers, setters and builders for HDMI vendor-specific data blocks and HDMI Forum
 * blocks, then the CEA lookups that find them and the CEA compliance check. Each block sits at the
 * start of a heap buffer sized to the block plus an optional tail, so the tests can tell a read
 * bounded by the payload from one that strays into the next block. Throughout, a field lying past
 * the payload length must read as absent or zero. A setter aimed past the payload, or given an
 * out-of-range value, must return false and touch no byte. Most writes are checked twice, through
 * the raw byte and through the matching reader, since both use the same offsets.
 */
#include "edid/HdmiVsdb.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EdidTestSupport.hpp"
#include "edid/CeaLookups.hpp"
#include "edid/HfVsdb.hpp"

namespace {

// A block copied to the very end of a heap buffer of its own size plus a tail: reads past the
// payload either hit the tail (and are caught by the assertions) or leave the buffer (and are
// caught by AddressSanitizer).
class TailedBlock {
public:
    // The tail follows the block bytes, so a test can place known values where an over-read would
    // land, such as 0xFF or the next block's header. The array is exactly as long as block plus
    // tail.
    explicit TailedBlock(const std::string& hex, const std::string& tail = "")
    {
        std::vector<uint8_t> data = hexBytes(hex);
        const std::vector<uint8_t> after = hexBytes(tail);
        data.insert(data.end(), after.begin(), after.end());
        size_ = data.size();
        bytes_.reset(new uint8_t[size_]);
        std::memcpy(bytes_.get(), data.data(), size_);
    }
    // Both views point at the same bytes; the view chosen decides which block layout is read.
    HdmiVsdbView hdmi() const { return HdmiVsdbView(bytes_.get()); }
    HfVsdbView hf() const { return HfVsdbView(bytes_.get()); }
    std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(bytes_.get(), bytes_.get() + size_); }
    // Gives raw access, used to corrupt a byte after setup or to check that a refused setter left
    // a byte alone.
    uint8_t& operator[](size_t i) { return bytes_[i]; }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_ = 0;
};

TEST(HdmiVsdb, MinimalBlockGivesThePhysicalAddress)
{
    // A payload of 5 holds only the identifier and the physical address. Every later field reads 0
    // or absent and setters for those fields return false, while the address can still be
    // rewritten in place.
    TailedBlock b("65 03 0c 00 10 00");
    EXPECT_TRUE(hdmiVsdbIsHdmi(b.hdmi()));
    EXPECT_TRUE(hdmiVsdbIsCompliant(b.hdmi()));
    EXPECT_EQ(hdmiVsdbPhysicalAddress(b.hdmi()), 0x1000);
    EXPECT_FALSE(hdmiVsdbFlag(b.hdmi(), HdmiSupportsAi));
    EXPECT_EQ(hdmiVsdbMaxTmdsClock(b.hdmi()), 0u);
    EXPECT_EQ(hdmiVsdbLatencyKind(b.hdmi()), HdmiLatencyNone);
    EXPECT_FALSE(hdmiVsdbHdmiVideoPresent(b.hdmi()));
    EXPECT_FALSE(hdmiVsdbSetDeepColor(b.hdmi(), 0, true)) << "byte 5 lies past this payload";
    EXPECT_FALSE(hdmiVsdbSetMaxTmdsClock(b.hdmi(), 300));
    EXPECT_TRUE(hdmiVsdbSetPhysicalAddress(b.hdmi(), 0x2100));
    EXPECT_EQ(b.bytes(), hexBytes("65 03 0c 00 21 00"));
}

TEST(HdmiVsdb, NextBlockHeaderIsNotPartOfAShortPayload)
{
    // Payload of 6: the bytes behind it (the next block, 0x50) would put the reserved bit 4 into
    // payload byte 7 if it were read.
    TailedBlock b("66 03 0c 00 10 00 80", "50 50 01 02");
    EXPECT_TRUE(hdmiVsdbIsCompliant(b.hdmi()));
    EXPECT_TRUE(hdmiVsdbFlag(b.hdmi(), HdmiSupportsAi));
    EXPECT_EQ(hdmiVsdbLatencyKind(b.hdmi()), HdmiLatencyNone);
    EXPECT_FALSE(hdmiVsdbContentType(b.hdmi(), 1));
    EXPECT_FALSE(hdmiVsdbSetHdmiVideoPresent(b.hdmi(), true));
    EXPECT_EQ(b[7], 0x50);
    EXPECT_EQ(b[8], 0x50);
}

TEST(HdmiVsdb, TooShortForTheIdentifierOrAddress)
{
    // With payload 0, the identifier lies outside the payload even though the tail holds it, so
    // the block is not HDMI. With payload 4, the identifier fits but the address does not, and the
    // address write is refused without touching byte 5.
    TailedBlock empty("60", "03 0c 00 10 00");
    EXPECT_FALSE(hdmiVsdbIsHdmi(empty.hdmi()));
    EXPECT_EQ(hdmiVsdbPhysicalAddress(empty.hdmi()), 0);
    EXPECT_FALSE(hdmiVsdbSetIdentifier(empty.hdmi()));
    TailedBlock four("64 03 0c 00 10", "20");
    EXPECT_TRUE(hdmiVsdbIsHdmi(four.hdmi()));
    EXPECT_EQ(hdmiVsdbPhysicalAddress(four.hdmi()), 0);
    EXPECT_FALSE(hdmiVsdbSetPhysicalAddress(four.hdmi(), 0x1000));
    EXPECT_EQ(four[5], 0x20);
    EXPECT_EQ(hdmiVsdbPhysicalAddress(HdmiVsdbView()), 0) << "no HDMI block reads 0.0.0.0";
}

TEST(HdmiVsdb, MaxTmdsClockRoundsUpToFiveMegahertz)
{
    // The clock is stored in 5 MHz steps, rounded up: 297 / 5 = 59.4 becomes 60, which reads back
    // as 300. 1275 fills the byte at 255; 1276 would need 256 and is refused, leaving 255 in
    // place.
    TailedBlock b("67 03 0c 00 10 00 00 00");
    EXPECT_TRUE(hdmiVsdbSetMaxTmdsClock(b.hdmi(), 297));
    EXPECT_EQ(b[7], 60);
    EXPECT_EQ(hdmiVsdbMaxTmdsClock(b.hdmi()), 300u);
    EXPECT_TRUE(hdmiVsdbSetMaxTmdsClock(b.hdmi(), 1275));
    EXPECT_EQ(b[7], 255);
    EXPECT_FALSE(hdmiVsdbSetMaxTmdsClock(b.hdmi(), 1276));
    EXPECT_EQ(b[7], 255);
}

TEST(HdmiVsdb, FlagsAndDeepColour)
{
    // Two flags plus deep-colour bits 0 and 2 make byte 6 equal 0xD1, and deep-colour index 3 is
    // out of range. The reserved bit 0x02 is refused by the setter, and writing it directly makes
    // the block non-compliant.
    TailedBlock b("66 03 0c 00 10 00 00");
    EXPECT_TRUE(hdmiVsdbSetFlag(b.hdmi(), HdmiSupportsAi, true));
    EXPECT_TRUE(hdmiVsdbSetFlag(b.hdmi(), HdmiDviDual, true));
    EXPECT_FALSE(hdmiVsdbSetFlag(b.hdmi(), 0x02, true)) << "reserved bit";
    EXPECT_TRUE(hdmiVsdbSetDeepColor(b.hdmi(), 0, true));
    EXPECT_TRUE(hdmiVsdbSetDeepColor(b.hdmi(), 2, true));
    EXPECT_FALSE(hdmiVsdbSetDeepColor(b.hdmi(), 3, true));
    EXPECT_EQ(b[6], 0xD1);
    EXPECT_TRUE(hdmiVsdbDeepColor(b.hdmi(), 2));
    EXPECT_FALSE(hdmiVsdbDeepColor(b.hdmi(), 1));
    EXPECT_TRUE(hdmiVsdbFlag(b.hdmi(), HdmiDviDual));
    EXPECT_FALSE(hdmiVsdbFlag(b.hdmi(), HdmiDcY444));
    EXPECT_TRUE(hdmiVsdbIsCompliant(b.hdmi()));
    b[6] = 0x02;
    EXPECT_FALSE(hdmiVsdbIsCompliant(b.hdmi()));
}

TEST(HdmiVsdb, LatencyValues)
{
    // Each latency byte holds ms / 2 + 1. So 0x01 reads 0 ms (present and available), 0xfb = 251
    // reads 500 ms, 255 means not supported and 0 means unknown. 500 ms writes 251, and 501 is
    // refused.
    TailedBlock b("6c 03 0c 00 10 00 00 00 c0 01 fb ff 00");
    EXPECT_EQ(hdmiVsdbLatencyKind(b.hdmi()), HdmiLatencyInterlaced);
    EXPECT_EQ(hdmiVsdbLatencyMs(b.hdmi(), HdmiLatencyVideo), 0u);
    EXPECT_TRUE(hdmiVsdbLatencyPresent(b.hdmi(), HdmiLatencyVideo));
    EXPECT_TRUE(hdmiVsdbLatencyAvailable(b.hdmi(), HdmiLatencyVideo));
    EXPECT_EQ(hdmiVsdbLatencyMs(b.hdmi(), HdmiLatencyAudio), 500u);
    EXPECT_FALSE(hdmiVsdbLatencyPresent(b.hdmi(), HdmiLatencyInterlacedVideo)) << "255: not supported";
    EXPECT_TRUE(hdmiVsdbLatencyPresent(b.hdmi(), HdmiLatencyInterlacedAudio));
    EXPECT_FALSE(hdmiVsdbLatencyAvailable(b.hdmi(), HdmiLatencyInterlacedAudio)) << "0: unknown";
    EXPECT_TRUE(hdmiVsdbSetLatencyMs(b.hdmi(), HdmiLatencyVideo, 500));
    EXPECT_EQ(b[9], 251);
    EXPECT_FALSE(hdmiVsdbSetLatencyMs(b.hdmi(), HdmiLatencyVideo, 501));
    EXPECT_TRUE(hdmiVsdbSetLatencyNotSupported(b.hdmi(), HdmiLatencyAudio));
    EXPECT_EQ(b[10], 255);
    EXPECT_TRUE(hdmiVsdbSetLatencyUnknown(b.hdmi(), HdmiLatencyInterlacedVideo));
    EXPECT_EQ(b[11], 0);
    // Only fields 0 to 3 exist, so field 4 is refused.
    EXPECT_FALSE(hdmiVsdbSetLatencyUnknown(b.hdmi(), 4));
}

TEST(HdmiVsdb, ProgressiveOnlyLatencyAnswersForInterlaced)
{
    // With progressive latency only, the interlaced fields answer with the progressive bytes. 0x15
    // = 21 reads (21 - 1) * 2 = 40 ms and 0x0b reads 20 ms. Writing interlaced video lands in byte
    // 9, so 10 ms stores 6.
    TailedBlock b("6a 03 0c 00 10 00 00 00 80 15 0b");
    EXPECT_EQ(hdmiVsdbLatencyKind(b.hdmi()), HdmiLatencyProgressive);
    EXPECT_EQ(hdmiVsdbLatencyMs(b.hdmi(), HdmiLatencyInterlacedVideo), 40u);
    EXPECT_EQ(hdmiVsdbLatencyMs(b.hdmi(), HdmiLatencyInterlacedAudio), 20u);
    EXPECT_TRUE(hdmiVsdbSetLatencyMs(b.hdmi(), HdmiLatencyInterlacedVideo, 10));
    EXPECT_EQ(b[9], 6);
    // Setting the kind to none clears byte 8. From then on the latency bytes count as absent for
    // reads and writes alike, and kind 3 is refused.
    EXPECT_TRUE(hdmiVsdbSetLatencyKind(b.hdmi(), HdmiLatencyNone));
    EXPECT_EQ(b[8], 0x00);
    EXPECT_FALSE(hdmiVsdbSetLatencyMs(b.hdmi(), HdmiLatencyVideo, 10)) << "no latency fields any more";
    EXPECT_FALSE(hdmiVsdbLatencyPresent(b.hdmi(), HdmiLatencyVideo));
    EXPECT_EQ(hdmiVsdbLatencyMs(b.hdmi(), HdmiLatencyVideo), 0u);
    EXPECT_FALSE(hdmiVsdbSetLatencyKind(b.hdmi(), 3));
}

// Flags that announce more than the payload holds: every field behind the end reads absent and
// nothing is written there, whatever lies behind the block.
struct TruncatedCase {
    // Expected reader results for one block whose flags announce more than its payload holds. name
    // becomes the suffix of the generated test name.
    const char* name;
    const char* block;
    HdmiLatencyKind latencyKind;
    bool hdmiVideo;
    unsigned vicCount;
    uint8_t firstVic;
    bool present3d;
    bool compliant;
};

class HdmiVsdbTruncated : public testing::TestWithParam<TruncatedCase> {};

TEST_P(HdmiVsdbTruncated, FieldsPastThePayloadReadAsAbsent)
{
    const TruncatedCase& c = GetParam();
    // The tail is all 0xFF, so an over-read would see every flag set, and a stray write would show
    // up as a difference from the saved copy.
    TailedBlock b(c.block, "ff ff ff ff ff ff ff ff");
    const std::vector<uint8_t> before = b.bytes();
    const HdmiVsdbView v = b.hdmi();
    EXPECT_EQ(hdmiVsdbLatencyKind(v), c.latencyKind);
    EXPECT_EQ(hdmiVsdbHdmiVideoPresent(v), c.hdmiVideo);
    EXPECT_EQ(hdmiVsdbVicCount(v), c.vicCount);
    EXPECT_EQ(hdmiVsdbVic(v, 0), c.firstVic);
    EXPECT_EQ(hdmiVsdb3dPresent(v), c.present3d);
    EXPECT_EQ(hdmiVsdbIsCompliant(v), c.compliant);
    // These results are not compared. The calls run so that AddressSanitizer can catch any access
    // beyond the buffer.
    for (unsigned field = 0; field < 4; ++field) {
        hdmiVsdbLatencyMs(v, field);
        hdmiVsdbLatencyPresent(v, field);
    }
    for (unsigned i = 0; i < 8; ++i) {
        hdmiVsdbVic(v, i);
    }
    for (unsigned s = 0; s < 3; ++s) {
        // A 3D structure bit may read as set only when 3D is present.
        EXPECT_FALSE(hdmiVsdb3dStructure(v, s) && !c.present3d);
    }
    for (unsigned bit = 0; bit < 16; ++bit) {
        hdmiVsdb3dMaskBit(v, bit);
    }
    // Writes on the tail would show up here.
    hdmiVsdbSetLatencyMs(v, HdmiLatencyInterlacedAudio, 20);
    hdmiVsdbSetVic(v, 6, 1);
    hdmiVsdbSet3dMaskBit(v, 0, true);
    hdmiVsdbSet3dStructure(v, Hdmi3dFramePacking, true);
    const std::vector<uint8_t> after = b.bytes();
    // dataBlockSize counts header and payload, so the comparison covers everything from the first
    // tail byte onwards.
    const size_t blockSize = dataBlockSize(v);
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + blockSize, after.end()),
              std::vector<uint8_t>(before.begin() + blockSize, before.end()));
    uint8_t* further = hdmiVsdbFurther3dEntries(v);
    // A further-3D-entries pointer, if one is returned, must point inside the block.
    EXPECT_TRUE(further == nullptr || further < b.hdmi().bytes() + blockSize);
}

// Readers fall back to what the payload holds. A latency flag with no room leaves HdmiLatencyNone,
// interlaced latency without its bytes reads as progressive, and an HDMI-video flag without the
// byte after it reads as no HDMI video. ThreeVicsOneHeld keeps the count of 3 but is not
// compliant.
INSTANTIATE_TEST_SUITE_P(
    Blocks, HdmiVsdbTruncated,
    testing::Values(TruncatedCase{"LatencyAnnouncedPayloadEight", "68 03 0c 00 10 00 00 00 80",
                                  HdmiLatencyNone, false, 0, 0, false, true},
                    TruncatedCase{"InterlacedLatencyMissing", "6a 03 0c 00 10 00 00 00 c0 01 01",
                                  HdmiLatencyProgressive, false, 0, 0, false, true},
                    TruncatedCase{"VideoFlagsWithoutVicByte", "69 03 0c 00 10 00 00 00 20 80",
                                  HdmiLatencyNone, false, 0, 0, false, true},
                    TruncatedCase{"VideoAfterMissingLatency", "6b 03 0c 00 10 00 00 00 e0 01 01 80",
                                  HdmiLatencyProgressive, false, 0, 0, false, true},
                    TruncatedCase{"ThreeVicsOneHeld", "6b 03 0c 00 10 00 00 00 20 00 60 01", HdmiLatencyNone,
                                  true, 3, 1, false, false},
                    TruncatedCase{"ThreeDAnnouncedNothingHeld", "6a 03 0c 00 10 00 00 00 20 c0 04",
                                  HdmiLatencyNone, true, 0, 0, true, true},
                    TruncatedCase{"ThreeDOneStructureByte", "6b 03 0c 00 10 00 00 00 20 c0 04 01",
                                  HdmiLatencyNone, true, 0, 0, true, true}),
    [](const testing::TestParamInfo<TruncatedCase>& testInfo) { return std::string(testInfo.param.name); });

TEST(HdmiVsdb, VicCountAndThreeDWritesNeedHdmiVideo)
{
    // The 16-byte payload has every optional byte zero. VIC count and 3D writes are refused until
    // the HDMI-video flag is set.
    TailedBlock b("70 03 0c 00 10 00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_FALSE(hdmiVsdbSetVicCount(b.hdmi(), 1));
    EXPECT_FALSE(hdmiVsdbSet3dPresent(b.hdmi(), true));
    ASSERT_TRUE(hdmiVsdbSetHdmiVideoPresent(b.hdmi(), true));
    ASSERT_TRUE(hdmiVsdbSetVicCount(b.hdmi(), 2));
    // The two-VIC count is recorded in byte 10. A count of 8 and VIC index 2 are both refused.
    EXPECT_EQ(b[10], 0x44);
    EXPECT_FALSE(hdmiVsdbSetVicCount(b.hdmi(), 8));
    EXPECT_TRUE(hdmiVsdbSetVic(b.hdmi(), 1, 3));
    EXPECT_FALSE(hdmiVsdbSetVic(b.hdmi(), 2, 3));
    EXPECT_EQ(hdmiVsdbVic(b.hdmi(), 1), 3);
    ASSERT_TRUE(hdmiVsdbSet3dPresent(b.hdmi(), true));
    // Turning 3D on sets byte 9 to 0xC0 and gives a 3D length of 4: two structure bytes and two
    // mask bytes, placed after the two VICs.
    EXPECT_EQ(b[9], 0xC0);
    EXPECT_EQ(hdmiVsdb3dMultiPresent(b.hdmi()), 2u);
    EXPECT_EQ(hdmiVsdb3dLength(b.hdmi()), 4u);
    ASSERT_TRUE(hdmiVsdbSet3dStructure(b.hdmi(), Hdmi3dTopAndBottom, true));
    ASSERT_TRUE(hdmiVsdbSet3dStructure(b.hdmi(), Hdmi3dSideBySideHalf, true));
    ASSERT_TRUE(hdmiVsdbSet3dMaskBit(b.hdmi(), 0, true));
    ASSERT_TRUE(hdmiVsdbSet3dMaskBit(b.hdmi(), 15, true));
    // 10 + L + V = payload 12 (byte 13 of the block): structure 15-8, 7-0, mask 15-8, 7-0.
    const std::vector<uint8_t> bytes = b.bytes();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 13, bytes.begin() + 17), hexBytes("01 40 80 01"));
    EXPECT_TRUE(hdmiVsdb3dStructure(b.hdmi(), Hdmi3dTopAndBottom));
    EXPECT_FALSE(hdmiVsdb3dStructure(b.hdmi(), Hdmi3dFramePacking));
    EXPECT_TRUE(hdmiVsdb3dMaskBit(b.hdmi(), 15));
    EXPECT_FALSE(hdmiVsdb3dMaskBit(b.hdmi(), 8));
    EXPECT_EQ(hdmiVsdbFurther3dEntries(b.hdmi()), nullptr) << "the payload ends with the mask";
    // Turning 3D off clears byte 9 and the 3D length but keeps the VIC count.
    ASSERT_TRUE(hdmiVsdbSet3dPresent(b.hdmi(), false));
    EXPECT_EQ(b[9], 0x00);
    EXPECT_EQ(hdmiVsdb3dLength(b.hdmi()), 0u);
    EXPECT_EQ(hdmiVsdbVicCount(b.hdmi()), 2u);
}

TEST(HdmiVsdb, ContentTypes)
{
    TailedBlock b("68 03 0c 00 10 00 00 00 00");
    // Content types are single bits. 8 and 1 combine into 0x09, while 3, which sets two bits at
    // once, is refused.
    EXPECT_TRUE(hdmiVsdbSetContentType(b.hdmi(), 8, true));
    EXPECT_TRUE(hdmiVsdbSetContentType(b.hdmi(), 1, true));
    EXPECT_FALSE(hdmiVsdbSetContentType(b.hdmi(), 3, true));
    EXPECT_EQ(b[8], 0x09);
    EXPECT_TRUE(hdmiVsdbContentType(b.hdmi(), 8));
    EXPECT_FALSE(hdmiVsdbContentType(b.hdmi(), 2));
}

// One hdmiVsdbBuild call: latency kind as a raw value, the HDMI-video and 3D flags, the VIC and
// further-3D counts, and the expected payload length or -1 when the build must be refused.
struct BuildCase {
    unsigned kind;
    bool video;
    bool present3d;
    unsigned vics;
    unsigned further;
    int payload; // -1: refused
};

class HdmiVsdbBuild : public testing::TestWithParam<BuildCase> {};

TEST_P(HdmiVsdbBuild, BuiltBlocksAreCompliantOnceTheirVicsAreSet)
{
    const BuildCase& c = GetParam();
    uint8_t bytes[40];
    // The 0xEE fill shows where the builder stopped, and a refused build must leave byte 0
    // untouched.
    std::memset(bytes, 0xEE, sizeof(bytes));
    const HdmiVsdbView v(bytes);
    ASSERT_EQ(hdmiVsdbBuild(v, c.kind, c.video, c.present3d, c.vics, c.further), c.payload >= 0);
    if (c.payload < 0) {
        EXPECT_EQ(bytes[0], 0xEE);
        return;
    }
    EXPECT_EQ(dataBlockTag(v), CeaTagVendorSpecific);
    EXPECT_EQ(dataBlockPayloadLength(v), c.payload);
    EXPECT_EQ(bytes[c.payload + 1], 0xEE) << "nothing written past the block";
    EXPECT_TRUE(hdmiVsdbIsHdmi(v));
    EXPECT_EQ(hdmiVsdbLatencyKind(v), c.kind);
    EXPECT_EQ(hdmiVsdbHdmiVideoPresent(v), c.video);
    EXPECT_EQ(hdmiVsdb3dPresent(v), c.video && c.present3d);
    // More than 7 requested VICs are clamped to 7, and VICs count only when HDMI video is on.
    const unsigned vics = c.vics < 7 ? c.vics : 7;
    EXPECT_EQ(hdmiVsdbVicCount(v), c.video ? vics : 0u);
    if (c.video && c.present3d) {
        EXPECT_EQ(hdmiVsdb3dLength(v), 4 + c.further);
        EXPECT_EQ(hdmiVsdb3dMultiPresent(v), 2u);
    }
    // Built VIC slots start at 0, so the block stays non-compliant until the last slot is set.
    // VICs 1 to 4 in turn then make it pass.
    for (unsigned i = 0; i < hdmiVsdbVicCount(v); ++i) {
        EXPECT_EQ(hdmiVsdbIsCompliant(v), false) << "VIC " << i << " still 0";
        hdmiVsdbSetVic(v, i, static_cast<uint8_t>(1 + i % 4));
    }
    EXPECT_TRUE(hdmiVsdbIsCompliant(v));
}

// Kind 0 gives payload 8, with 2 more per step of latency kind. HDMI video adds 2 plus one per
// VIC, and 3D adds 4 plus the further bytes. So 12 + 2 + 4 + 4 + 3 = 25, and 9 VICs clamp to 7 for
// 8 + 2 + 7 + 4 = 21. Kind 2 with 7 VICs and 7 further would need 32 and is refused, as is kind 3.
// Without video, 3D, VICs and further bytes are ignored.
INSTANTIATE_TEST_SUITE_P(
    Shapes, HdmiVsdbBuild,
    testing::Values(BuildCase{0, false, false, 0, 0, 8}, BuildCase{1, false, false, 0, 0, 10},
                    BuildCase{2, false, true, 3, 5, 12}, BuildCase{0, true, false, 2, 0, 12},
                    BuildCase{2, true, true, 4, 3, 25}, BuildCase{0, true, true, 9, 0, 21},
                    BuildCase{2, true, true, 7, 7, -1}, BuildCase{3, false, false, 0, 0, -1}));

TEST(HfVsdb, IdentifierRateAndFlags)
{
    uint8_t bytes[16];
    std::memset(bytes, 0xEE, sizeof(bytes));
    const HfVsdbView v(bytes);
    // Builds a header and a 7-byte payload into the 16-byte 0xEE buffer, leaving byte 8 untouched.
    // The rate uses 5 MHz steps rounded down: 297 stores 59 and reads 295, unlike the HDMI block,
    // which rounds up.
    hfVsdbBuild(v, true, true, 600);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 9), hexBytes("67 d8 5d c4 01 78 88 00 ee"));
    EXPECT_TRUE(hfVsdbIsHf(v));
    EXPECT_TRUE(hfVsdbIsValid(v));
    EXPECT_TRUE(hfVsdbSetMaxTmdsRate(v, 297));
    EXPECT_EQ(bytes[5], 59);
    EXPECT_EQ(hfVsdbMaxTmdsRate(v), 295u);
    EXPECT_FALSE(hfVsdbSetMaxTmdsRate(v, 1276));
    // Clearing SCDC and setting OSD disparity leave 0x09 in byte 6, and 0x10 is not an accepted
    // flag. The set flag that still reads true comes from the build.
    EXPECT_TRUE(hfVsdbSetFlag(v, HfScdcPresent, false));
    EXPECT_TRUE(hfVsdbSetFlag(v, Hf3dOsdDisparity, true));
    EXPECT_FALSE(hfVsdbSetFlag(v, 0x10, true));
    EXPECT_EQ(bytes[6], 0x09);
    EXPECT_TRUE(hfVsdbFlag(v, HfLte340McscScramble));
    EXPECT_FALSE(hfVsdbFlag(v, HfScdcPresent));
    // The 4:2:0 deep-colour bits go into byte 7. Index 2 gives 0x04 and index 3 is refused.
    EXPECT_TRUE(hfVsdbSetDeepColor420(v, 2, true));
    EXPECT_FALSE(hfVsdbSetDeepColor420(v, 3, true));
    EXPECT_EQ(bytes[7], 0x04);
    EXPECT_TRUE(hfVsdbDeepColor420(v, 2));
    bytes[4] = 0x02;
    EXPECT_FALSE(hfVsdbIsHf(v)) << "version 2";
}

TEST(HfVsdb, ShortPayloadReadsZeroAndTakesNoWrites)
{
    // A 5-byte payload ends with the rate byte. The flag and 4:2:0 bytes would fall in the tail,
    // so they read false and their setters refuse without writing.
    TailedBlock b("65 d8 5d c4 01 78", "ff ff");
    EXPECT_TRUE(hfVsdbIsHf(b.hf()));
    EXPECT_EQ(hfVsdbMaxTmdsRate(b.hf()), 600u);
    EXPECT_FALSE(hfVsdbFlag(b.hf(), HfScdcPresent)) << "the flag byte would be the next block";
    EXPECT_FALSE(hfVsdbDeepColor420(b.hf(), 0));
    EXPECT_FALSE(hfVsdbSetFlag(b.hf(), HfScdcPresent, false));
    EXPECT_FALSE(hfVsdbSetDeepColor420(b.hf(), 0, false));
    EXPECT_EQ(b[6], 0xFF);
    EXPECT_EQ(b[7], 0xFF);
    // A 3-byte payload ends before the version byte. The block is then not an HDMI Forum block,
    // the identifier cannot be written and the rate reads 0.
    TailedBlock three("63 d8 5d c4", "01 78");
    EXPECT_FALSE(hfVsdbIsHf(three.hf())) << "the version byte is not in the payload";
    EXPECT_FALSE(hfVsdbSetIdentifier(three.hf()));
    EXPECT_EQ(hfVsdbMaxTmdsRate(three.hf()), 0u);
}

TEST(VendorLookups, HdmiBlocksCountedAmongVendorBlocksOnly)
{
    EdidBuffer buffer;
    // The HDMI index counts only HDMI blocks, so HDMI block 1 is vendor block 2, after the HDMI
    // Forum block at vendor index 0. A third HDMI lookup finds nothing, because the last vendor
    // block is not HDMI.
    buildCompliantBase13(buffer.edid());
    addCeaExtension(buffer.edid(), {"67 d8 5d c4 01 78 80 00", "65 03 0c 00 10 00", "23 09 07 07",
                                    "65 03 0c 00 20 00", "68 1a 00 00 01 01 30 4b e6"});
    CeaHandle cea;
    ceaInit(cea, edidCeaExtensionBlock(buffer.edid()));
    EXPECT_EQ(hdmiVsdbPhysicalAddress(ceaFindHdmiVsdb(cea, 0)), 0x1000);
    EXPECT_EQ(hdmiVsdbPhysicalAddress(ceaFindHdmiVsdb(cea, 1)), 0x2000);
    EXPECT_EQ(ceaFindHdmiVsdb(cea, 1).bytes(), ceaFindBlock(cea, CeaTagVendorSpecific, 2));
    EXPECT_TRUE(ceaFindHdmiVsdb(cea, 2).isEmpty());
    EXPECT_EQ(ceaFindHfVsdb(cea).bytes(), ceaFindBlock(cea, CeaTagVendorSpecific, 0));
    EXPECT_EQ(ceaFindAudioBlock(cea, 0).bytes(), ceaFindBlock(cea, CeaTagAudio, 0));
    EXPECT_TRUE(ceaFindVideoBlock(cea, 0).isEmpty());
    EXPECT_TRUE(ceaFindSpeakerBlock(cea, 0).isEmpty());
    EXPECT_TRUE(ceaIsCompliant(cea));
    EXPECT_TRUE(edidIsCompliant(buffer.edid()));
}

struct ComplianceCase {
    const char* name;
    std::vector<std::string> blocks;
    bool compliant;
};

class CeaCompliance : public testing::TestWithParam<ComplianceCase> {};

TEST_P(CeaCompliance, EveryCheckedBlockMustPass)
{
    // The CEA-level and whole-EDID compliance checks must agree for each list of blocks added
    // after buildCompliantBase13.
    const ComplianceCase& c = GetParam();
    EdidBuffer buffer;
    buildCompliantBase13(buffer.edid());
    addCeaExtension(buffer.edid(), c.blocks);
    CeaHandle cea;
    ceaInit(cea, edidCeaExtensionBlock(buffer.edid()));
    EXPECT_EQ(ceaIsCompliant(cea), c.compliant);
    EXPECT_EQ(edidIsCompliant(buffer.edid()), c.compliant);
}

// Video, audio, speaker and HDMI blocks are checked, and a bad second block of a kind fails just
// as a bad first one does. Vendor blocks of other identifiers, the HDMI Forum block and unknown
// extended tags pass.
INSTANTIATE_TEST_SUITE_P(
    Blocks, CeaCompliance,
    testing::Values(ComplianceCase{"Empty", {}, true},
                    ComplianceCase{"TypicalTv",
                                   {"4b 90 1f 05 14 04 13 03 12 02 11 01", "23 09 07 07", "83 01 00 00",
                                    "67 03 0c 00 10 00 00 3c"},
                                   true},
                    ComplianceCase{"VideoVic118", {"42 10 76"}, false},
                    ComplianceCase{"AudioSevenBytes", {"27 09 07 07 15 07 50 00"}, false},
                    ComplianceCase{"SecondAudioBad", {"23 09 07 07", "23 89 07 07"}, false},
                    ComplianceCase{"SpeakerLong", {"84 01 00 00 00"}, false},
                    ComplianceCase{"HdmiReservedBits", {"66 03 0c 00 10 00 06"}, false},
                    ComplianceCase{"SecondHdmiBad", {"65 03 0c 00 10 00", "66 03 0c 00 10 00 02"}, false},
                    ComplianceCase{"VendorBlockOfOtherOuiIgnored", {"66 1a 00 00 01 01 ff"}, true},
                    ComplianceCase{"ForumBlock", {"67 d8 5d c4 01 78 80 00"}, true},
                    ComplianceCase{"UnknownExtendedBlockIgnored", {"e3 07 00 00"}, true}),
    [](const testing::TestParamInfo<ComplianceCase>& testInfo) { return std::string(testInfo.param.name); });

TEST(CeaCompliance, HeaderRevisionAndChecksum)
{
    EdidBuffer buffer;
    buildCompliantBase13(buffer.edid());
    addCeaExtension(buffer.edid(), {"42 10 04"});
    CeaHandle cea;
    ceaInit(cea, buffer.block(1));
    ASSERT_TRUE(ceaIsCompliant(cea));
    // Byte 129 is the second byte of block 1. Value 1 fails even with a recomputed checksum, while
    // 3 fails with a stale checksum and passes once it is recomputed.
    buffer[129] = 1;
    ceaFixChecksum(cea);
    EXPECT_FALSE(ceaIsCompliant(cea));
    buffer[129] = 3;
    EXPECT_FALSE(ceaIsCompliant(cea)) << "checksum no longer holds";
    ceaFixChecksum(cea);
    EXPECT_TRUE(ceaIsCompliant(cea));
    // Byte 128 starts block 1. 0x70, the tag found at the start of the DisplayID blocks in the
    // factory tests, fails even after the checksum is recomputed.
    buffer[128] = 0x70;
    ceaFixChecksum(cea);
    EXPECT_FALSE(ceaIsCompliant(cea));
}

} // namespace

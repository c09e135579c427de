/*
 * Exercises the typed views over single CEA data blocks: short video descriptors and video blocks,
 * the 4:2:0 video block and capability map, video preference references, short audio descriptors
 * with their format names, and the audio, speaker allocation, colorimetry and HDR static metadata
 * blocks. Each test wraps a zeroed byte buffer in a view, writes a header with an init call or
 * copies hex into it, and then checks the bytes the setters write. It also checks what the readers
 * return past the stored entries and what each validity check rejects.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EdidTestSupport.hpp"
#include "edid/CeaAudioBlocks.hpp"
#include "edid/CeaColorBlocks.hpp"
#include "edid/CeaVideoBlocks.hpp"

namespace {

// A data block in a buffer with room to grow, filled from hex.
struct Block {
    // Zeroes all 40 bytes before the hex is copied to byte 0, so anything past the given bytes
    // reads 0. This leaves room past the largest block, 32 bytes with header length 31, for checks
    // that nothing was written beyond it.
    explicit Block(const std::string& hex = "")
    {
        const std::vector<uint8_t> data = hexBytes(hex);
        std::memcpy(bytes, data.data(), data.size());
    }
    uint8_t bytes[40] = {};
};

struct SvdCase {
    uint8_t svd;
    SvdKind kind;
    uint8_t vic;
    bool valid;
};

class ShortVideoDescriptor : public testing::TestWithParam<SvdCase> {};

TEST_P(ShortVideoDescriptor, KindVicAndValidity)
{
    const SvdCase& c = GetParam();
    EXPECT_EQ(svdKind(c.svd), c.kind);
    EXPECT_EQ(svdVic(c.svd), c.vic);
    EXPECT_EQ(svdIsValid(c.svd), c.valid);
}

// The cases pin how one byte reads. 0x10 and 0x40 are plain VICs 16 and 64, and 0x90 and 0xC0
// carry the native flag in bit 7 over VICs 16 and 64. 0x41, 0x6B, 0x76 and 0xC1 are read whole as
// VICs 65, 107, 118 and 193. 0x00 and 0x80 give VIC 0 and are invalid, and so are 118 and 193.
INSTANTIATE_TEST_SUITE_P(Values, ShortVideoDescriptor,
                         testing::Values(SvdCase{0x10, SvdPlain, 16, true},
                                         SvdCase{0x90, SvdNative, 16, true},
                                         SvdCase{0x80, SvdNative, 0, false},
                                         SvdCase{0x00, SvdPlain, 0, false}, SvdCase{0x40, SvdPlain, 64, true},
                                         SvdCase{0xC0, SvdNative, 64, true},
                                         SvdCase{0x41, SvdWithoutNativeFlag, 65, true},
                                         SvdCase{0x6B, SvdWithoutNativeFlag, 107, true},
                                         SvdCase{0x76, SvdWithoutNativeFlag, 118, false},
                                         SvdCase{0xC1, SvdWithoutNativeFlag, 193, false}));

// The native flag is set only where the VIC fits under it: 16 becomes 0x90 and 64 becomes 0xC0,
// but 97 stays 97 because it is read as a whole byte.
TEST(ShortVideoDescriptor, MakeSetsTheNativeFlagOnlyWhereItFits)
{
    EXPECT_EQ(svdMake(97, true), 97);
    EXPECT_EQ(svdMake(16, true), 0x90);
    EXPECT_EQ(svdMake(64, true), 0xC0);
    EXPECT_EQ(svdMake(16, false), 16);
}

TEST(VideoBlock, AppendReadAndCheck)
{
    Block b;
    const CeaVideoBlockView video(b.bytes);
    videoBlockInit(video);
    EXPECT_TRUE(videoBlockIsValid(video)) << "an empty block has no invalid SVD";
    // 0x80 decodes to VIC 0 and is refused, while 118 is accepted further down even though
    // svdIsValid rejects it.
    EXPECT_FALSE(videoBlockAppendSvd(video, 0x80)) << "VIC 0";
    ASSERT_TRUE(videoBlockAppendSvd(video, svdMake(16, true)));
    ASSERT_TRUE(videoBlockAppendSvd(video, 97));
    EXPECT_EQ(videoBlockSvdCount(video), 2u);
    EXPECT_EQ(videoBlockSvdKind(video, 0), SvdNative);
    EXPECT_EQ(videoBlockVic(video, 0), 16);
    EXPECT_EQ(videoBlockSvd(video, 1), 97);
    // Index 2 is past the two stored SVDs, and there the kind, VIC and raw byte read as plain and
    // 0.
    EXPECT_EQ(videoBlockSvdKind(video, 2), SvdPlain);
    EXPECT_EQ(videoBlockVic(video, 2), 0);
    EXPECT_EQ(videoBlockSvd(video, 2), 0);
    EXPECT_TRUE(videoBlockIsValid(video));
    ASSERT_TRUE(videoBlockAppendSvd(video, 118));
    EXPECT_EQ(videoBlockVic(video, 2), 0) << "an invalid SVD reads VIC 0";
    EXPECT_EQ(videoBlockSvd(video, 2), 118);
    EXPECT_FALSE(videoBlockIsValid(video));
    // 0x22 rewrites the header to tag 1 with length 2, which also drops the invalid 118 out of the
    // block, so this failure comes from the tag alone.
    b.bytes[0] = 0x22; // same bytes as an audio block
    EXPECT_FALSE(videoBlockIsValid(video));
}

TEST(VideoBlock, FullAtThirtyOneOrThirtyExtended)
{
    Block b;
    const CeaVideoBlockView video(b.bytes);
    videoBlockInit(video);
    for (int i = 0; i < 31; ++i) {
        ASSERT_TRUE(videoBlockAppendSvd(video, 1)) << i;
    }
    // 31 SVDs fill the five-bit length, and the refused 32nd leaves byte 32, just past the block,
    // at 0.
    EXPECT_FALSE(videoBlockAppendSvd(video, 1));
    EXPECT_EQ(b.bytes[32], 0);

    Block e;
    const CeaY420VideoBlockView y420(e.bytes);
    y420VideoBlockInit(y420);
    // The 4:2:0 block starts with tag 7, length 1 and extended tag 14. The extended tag takes one
    // of the 31 length bytes, so the block holds 30 SVDs.
    EXPECT_EQ(e.bytes[0], 0xE1);
    EXPECT_EQ(e.bytes[1], 14);
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(videoBlockAppendSvd(y420, 97)) << i;
    }
    EXPECT_FALSE(videoBlockAppendSvd(y420, 97));
    EXPECT_EQ(videoBlockSvdCount(y420), 30u);
    EXPECT_EQ(videoBlockVic(y420, 29), 97);
    EXPECT_TRUE(y420VideoBlockIsValid(y420));
    // Replacing the first SVD with 120 is enough to fail the 4:2:0 block check.
    e.bytes[2] = 120;
    EXPECT_FALSE(y420VideoBlockIsValid(y420));
}

TEST(Y420Map, EmptySupportsEverythingAndGrowsOnSet)
{
    Block b("00 00 00 00 ee");
    const CeaY420MapView map(b.bytes);
    // Init rewrites the header over the zeros but leaves the 0xEE in byte 4, which the growth
    // below has to clear.
    y420MapInit(map);
    EXPECT_TRUE(y420MapIs(map));
    EXPECT_TRUE(y420MapIsEmpty(map));
    EXPECT_TRUE(y420MapSupports(map, 0));
    EXPECT_TRUE(y420MapSupports(map, 200));
    // VIC 20 is bit 4 of bitmap byte 20 / 8 = 2. The payload therefore grows to bytes 2 to 4, and
    // byte 4 ends at 0x10 rather than keeping any of the 0xEE.
    ASSERT_TRUE(y420MapSet(map, 20, true));
    EXPECT_EQ(dataBlockPayloadLength(map), 3);
    EXPECT_EQ(b.bytes[2], 0x00);
    EXPECT_EQ(b.bytes[3], 0x00);
    EXPECT_EQ(b.bytes[4], 0x10) << "grown bytes are zero before the bit is set";
    for (unsigned i = 0; i < 40; ++i) {
        EXPECT_EQ(y420MapSupports(map, i), i == 20) << i;
    }
    ASSERT_TRUE(y420MapSet(map, 3, true));
    EXPECT_EQ(dataBlockPayloadLength(map), 3) << "no shrinking";
    // 240 would need a 31st bitmap byte and is refused. 239 is in byte 29, so even clearing it
    // grows the payload to 30 and the header length to 31.
    EXPECT_FALSE(y420MapSet(map, 240, true));
    ASSERT_TRUE(y420MapSet(map, 239, false));
    EXPECT_EQ(dataBlockPayloadLength(map), 30);
    EXPECT_EQ(dataBlockHeaderLength(map), 31);
}

TEST(VideoPreference, ReferencesToVicsAndTimings)
{
    Block b;
    const CeaVideoPreferenceBlockView pref(b.bytes);
    videoPreferenceInit(pref);
    EXPECT_TRUE(videoPreferenceIs(pref));
    // Timing references and SVRs share one list. Timing numbers 0 and 16 are refused, while 150 is
    // stored although it then reads as neither a VIC nor a timing reference.
    ASSERT_TRUE(videoPreferenceAppendTiming(pref, 3));
    ASSERT_TRUE(videoPreferenceAppendSvr(pref, 16));
    ASSERT_TRUE(videoPreferenceAppendSvr(pref, 150));
    ASSERT_TRUE(videoPreferenceAppendSvr(pref, 200));
    EXPECT_FALSE(videoPreferenceAppendTiming(pref, 0));
    EXPECT_FALSE(videoPreferenceAppendTiming(pref, 16));
    struct Expected {
        bool vic;
        bool timing;
        uint8_t vicValue;
        uint8_t timingNumber;
    };
    // Index 4 is past the four stored references. Readers there give false, VIC 0 and timing
    // number 255, the same 255 every non-timing entry reports.
    const Expected expected[] = {{false, true, 0, 3},
                                 {true, false, 16, 255},
                                 {false, false, 0, 255},
                                 {true, false, 200, 255},
                                 {false, false, 0, 255}};
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_EQ(videoPreferenceIsVicReference(pref, i), expected[i].vic) << i;
        EXPECT_EQ(videoPreferenceIsTimingReference(pref, i), expected[i].timing) << i;
        EXPECT_EQ(videoPreferenceVic(pref, i), expected[i].vicValue) << i;
        EXPECT_EQ(videoPreferenceTimingNumber(pref, i), expected[i].timingNumber) << i;
    }
    for (int i = 4; i < 30; ++i) {
        ASSERT_TRUE(videoPreferenceAppendSvr(pref, 1));
    }
    // The 30 include the four appended above, and the extended tag takes the 31st length byte.
    EXPECT_FALSE(videoPreferenceAppendSvr(pref, 1)) << "30 references fill the block";
}

struct FormatCase {
    const char* sad;
    const char* name;
};

class AudioFormatName : public testing::TestWithParam<FormatCase> {};

TEST_P(AudioFormatName, ShortTextOfTheFormat)
{
    std::vector<uint8_t> sad = hexBytes(GetParam().sad);
    char name[16];
    // The 'x' fill shows whether sadFormatName writes the terminator itself.
    std::memset(name, 'x', sizeof(name));
    const size_t length = sadFormatName(ShortAudioDescriptorView(sad.data()), name, sizeof(name));
    EXPECT_STREQ(name, GetParam().name);
    EXPECT_EQ(length, std::strlen(GetParam().name));
}

// The LPCM names carry the channel count read from the descriptor, 8 for 0x0F and 2 for 0x09.
// Format bytes 0x00 and 0x78 give an empty name of length 0.
INSTANTIATE_TEST_SUITE_P(Formats, AudioFormatName,
                         testing::Values(FormatCase{"0f 7f 07", "8chLPCM"}, FormatCase{"09 07 07", "2chLPCM"},
                                         FormatCase{"15 07 50", "DD"}, FormatCase{"18 07 00", "MPEG1"},
                                         FormatCase{"20 07 00", "MP3"}, FormatCase{"28 07 00", "MPEG2"},
                                         FormatCase{"30 07 00", "AAC"}, FormatCase{"3d 07 c0", "DTS"},
                                         FormatCase{"40 07 00", "ATRAC"}, FormatCase{"48 07 00", "DSD"},
                                         FormatCase{"57 06 00", "DD+"}, FormatCase{"5f 7e 01", "DTS-HD"},
                                         FormatCase{"67 7e 00", "MLP"}, FormatCase{"68 07 00", "DST"},
                                         FormatCase{"70 07 00", "WMAPro"}, FormatCase{"00 07 00", ""},
                                         FormatCase{"78 07 00", ""}));

TEST(AudioFormatName, CutToTheDestination)
{
    std::vector<uint8_t> sad = hexBytes("0f 7f 07");
    char name[4] = {'x', 'x', 'x', 'x'};
    // A 4-byte destination gets the first three characters plus a terminator, and the return is
    // the 3 written; a size of 0 returns 0.
    EXPECT_EQ(sadFormatName(ShortAudioDescriptorView(sad.data()), name, 4), 3u);
    EXPECT_STREQ(name, "8ch");
    EXPECT_EQ(sadFormatName(ShortAudioDescriptorView(sad.data()), name, 0), 0u);
}

TEST(ShortAudioDescriptor, Fields)
{
    std::vector<uint8_t> bytes = hexBytes("0f 7f 07");
    const ShortAudioDescriptorView sad(bytes.data());
    EXPECT_EQ(sadFormatCode(sad), SadFormatLpcm);
    EXPECT_EQ(sadChannels(sad), 8u);
    EXPECT_TRUE(sadHasSampleRates(sad, 0x07));
    EXPECT_FALSE(sadHasSampleRates(sad, 0x80));
    EXPECT_TRUE(sadIsValid(sad));
    // sadIsValid rejects bit 7 set in the second byte, and after that byte is restored, bit 7 set
    // in the first byte.
    bytes[1] = 0xFF;
    EXPECT_FALSE(sadIsValid(sad));
    bytes[1] = 0x7F;
    bytes[0] = 0x8F;
    EXPECT_FALSE(sadIsValid(sad));
    // Format codes 0 and 16 are refused. sadInit then rewrites all three bytes, clearing the 0x8F
    // and 0x7F left above.
    EXPECT_FALSE(sadSetFormat(sad, 0));
    EXPECT_FALSE(sadSetFormat(sad, 16));
    EXPECT_TRUE(sadInit(sad, SadFormatDts));
    EXPECT_EQ(bytes, hexBytes("38 00 00"));
    const uint8_t raw[3] = {0x15, 0x07, 0x50};
    sadSetRaw(sad, raw);
    EXPECT_EQ(bytes, hexBytes("15 07 50"));
}

TEST(AudioBlock, SlotsChecksAndIndexing)
{
    Block b;
    const CeaAudioBlockView audio(b.bytes);
    audioBlockInit(audio);
    EXPECT_EQ(b.bytes[0], 0x20);
    // With no SADs stored, the lookup gives an empty view.
    EXPECT_TRUE(audioBlockSad(audio, 0).isEmpty()) << "no SAD to point at";
    for (unsigned i = 0; i < 10; ++i) {
        ASSERT_TRUE(audioBlockAddSadSlot(audio)) << i;
        ASSERT_TRUE(sadInit(audioBlockSad(audio, i), SadFormatLpcm + (i % 14)));
    }
    // Ten 3-byte descriptors take 30 of the 31 length bytes, so an eleventh slot is refused; SAD 9
    // starts at 1 + 9 * 3 = 28.
    EXPECT_FALSE(audioBlockAddSadSlot(audio));
    EXPECT_EQ(audioBlockSadCount(audio), 10u);
    EXPECT_TRUE(audioBlockIsValid(audio));
    EXPECT_EQ(audioBlockSad(audio, 9).bytes(), b.bytes + 28);
    EXPECT_EQ(audioBlockSad(audio, 10).bytes(), b.bytes + 1) << "past the count: the first SAD";

    // Length 7 is no multiple of 3, and in badSad the second descriptor has format code 0. Both
    // fail, while the same bytes with a valid second descriptor pass.
    Block seven("27 09 07 07 15 07 50 00");
    EXPECT_FALSE(audioBlockIsValid(CeaAudioBlockView(seven.bytes)));
    Block badSad("26 09 07 07 00 07 50");
    EXPECT_FALSE(audioBlockIsValid(CeaAudioBlockView(badSad.bytes)));
    Block good("26 09 07 07 15 07 50");
    EXPECT_TRUE(audioBlockIsValid(CeaAudioBlockView(good.bytes)));
}

TEST(SpeakerBlock, AllocationBits)
{
    Block b("ff ff ff ff ff");
    const CeaSpeakerBlockView speakers(b.bytes);
    speakerBlockInit(speakers);
    // Init writes tag 4 with a three-byte zero payload and leaves byte 4 alone.
    EXPECT_EQ(std::vector<uint8_t>(b.bytes, b.bytes + 5), hexBytes("83 00 00 00 ff"));
    EXPECT_TRUE(speakerBlockIsValid(speakers));
    EXPECT_TRUE(speakerBlockSet(speakers, SpeakerFlFr, true));
    EXPECT_TRUE(speakerBlockSet(speakers, SpeakerLfe | SpeakerFc, true));
    EXPECT_TRUE(speakerBlockSet(speakers, SpeakerTc, true));
    // Masks with bits outside the allowed ones are refused; b.bytes[2] ending at 0x02 shows the
    // refused 0x0108 set nothing there.
    EXPECT_FALSE(speakerBlockSet(speakers, 0x0108, true)) << "byte 1 only has bits 0-2";
    EXPECT_FALSE(speakerBlockSet(speakers, 0x0201, true));
    EXPECT_EQ(b.bytes[1], 0x07);
    EXPECT_EQ(b.bytes[2], 0x02);
    EXPECT_TRUE(speakerBlockHas(speakers, SpeakerFc));
    EXPECT_TRUE(speakerBlockHas(speakers, SpeakerTc));
    EXPECT_FALSE(speakerBlockHas(speakers, SpeakerFch));
    EXPECT_FALSE(speakerBlockHas(speakers, 0x02FF));
    EXPECT_TRUE(speakerBlockIsValid(speakers));
    // A bit outside the allowed ones in the second payload byte, any set bit in the third, and a
    // payload of only two bytes each fail the check.
    b.bytes[2] = 0x08;
    EXPECT_FALSE(speakerBlockIsValid(speakers));
    b.bytes[2] = 0x00;
    b.bytes[3] = 0x01;
    EXPECT_FALSE(speakerBlockIsValid(speakers));
    Block shortBlock("82 01 00");
    EXPECT_FALSE(speakerBlockIsValid(CeaSpeakerBlockView(shortBlock.bytes)));
}

TEST(ColorimetryBlock, FlagsAndCheck)
{
    Block b("ff ff ff ff ff");
    const CeaColorimetryBlockView block(b.bytes);
    colorimetryBlockInit(block);
    // Init writes extended tag 5 with a two-byte zero payload and leaves byte 4 alone; the two
    // flags set below land in the first payload byte as 0x81.
    EXPECT_EQ(std::vector<uint8_t>(b.bytes, b.bytes + 5), hexBytes("e3 05 00 00 ff"));
    EXPECT_TRUE(colorimetryBlockIsValid(block));
    EXPECT_TRUE(colorimetryBlockSet(block, ColorimetryBt2020Rgb, true));
    EXPECT_TRUE(colorimetryBlockSet(block, ColorimetryXvYcc601, true));
    EXPECT_FALSE(colorimetryBlockSet(block, 8, true));
    EXPECT_EQ(b.bytes[2], 0x81);
    EXPECT_TRUE(colorimetryBlockHas(block, ColorimetryBt2020Rgb));
    EXPECT_FALSE(colorimetryBlockHas(block, ColorimetryOpRgb));
    EXPECT_FALSE(colorimetryBlockHas(block, 8));
    // A set bit 4 in the second payload byte fails the check, and so does a header length of 4.
    b.bytes[3] = 0x10;
    EXPECT_FALSE(colorimetryBlockIsValid(block));
    Block longer("e4 05 00 00 00");
    EXPECT_FALSE(colorimetryBlockIsValid(CeaColorimetryBlockView(longer.bytes)));
}

TEST(HdrBlock, InitCapsLuminanceBytesAndReadsStayInside)
{
    Block b;
    const CeaHdrBlockView hdr(b.bytes);
    // Asking for 7 payload bytes gives 5. The dump below shows them as the EOTF byte, the metadata
    // byte and three luminance bytes (max, frame average, min), with byte 7 untouched.
    hdrBlockInit(hdr, 7);
    EXPECT_EQ(dataBlockPayloadLength(hdr), 5);
    EXPECT_TRUE(hdrBlockIsValid(hdr));
    EXPECT_TRUE(hdrBlockSetEotf(hdr, EotfSmpteSt2084, true));
    EXPECT_TRUE(hdrBlockSetEotf(hdr, EotfTraditionalSdr, true));
    EXPECT_FALSE(hdrBlockSetEotf(hdr, 4, true));
    EXPECT_TRUE(hdrBlockEotf(hdr, EotfSmpteSt2084));
    EXPECT_FALSE(hdrBlockEotf(hdr, EotfHlg));
    EXPECT_TRUE(hdrBlockSetStaticMetadataType1(hdr, true));
    EXPECT_TRUE(hdrBlockStaticMetadataType1(hdr));
    EXPECT_TRUE(hdrBlockSetMaxLuminance(hdr, 0x60));
    EXPECT_TRUE(hdrBlockSetMinLuminance(hdr, 0x10));
    EXPECT_EQ(std::vector<uint8_t>(b.bytes, b.bytes + 8), hexBytes("e6 06 05 01 60 00 10 00"));

    // Header length 3 covers only the EOTF and metadata bytes. The 0x7F bytes after them read as
    // luminance 0, and the setter refuses to write there.
    Block shortBlock("e3 06 05 01 7f 7f 7f");
    const CeaHdrBlockView two(shortBlock.bytes);
    EXPECT_TRUE(hdrBlockIsValid(two));
    EXPECT_EQ(hdrBlockMaxLuminance(two), 0);
    EXPECT_EQ(hdrBlockMaxFrameAverageLuminance(two), 0);
    EXPECT_EQ(hdrBlockMinLuminance(two), 0);
    EXPECT_FALSE(hdrBlockSetMaxLuminance(two, 1));
    EXPECT_EQ(shortBlock.bytes[4], 0x7F);
    shortBlock.bytes[2] = 0x45;
    EXPECT_FALSE(hdrBlockIsValid(two)) << "bits 7-6 of the EOTF byte are reserved";
    // A one-byte payload, holding only the EOTF byte, fails the check.
    Block tooShort("e2 06 05");
    EXPECT_FALSE(hdrBlockIsValid(CeaHdrBlockView(tooShort.bytes)));
}

} // namespace

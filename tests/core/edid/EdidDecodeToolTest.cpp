// EDIDs built with the codec's own builders, read back by an independent decoder (Debian's
// edid-decode in check mode): the structures the codec writes must be what the standards say.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "DecoderTool.hpp"
#include "EdidTestSupport.hpp"
#include "TempRoot.hpp"
#include "edid/CeaAudioBlocks.hpp"
#include "edid/CeaColorBlocks.hpp"
#include "edid/CeaLookups.hpp"
#include "edid/CeaVideoBlocks.hpp"
#include "edid/DetailedTiming.hpp"
#include "edid/EdidBaseBlock.hpp"
#include "edid/EdidDescriptor.hpp"
#include "edid/EdidDisplayDescriptors.hpp"
#include "edid/RangeLimits.hpp"

namespace {

// Fills a 1280x720 timing for the second CEA timing. The pixel clock is in 10 kHz units, so 7425
// is 74.25 MHz. Totals are 1280 + 370 = 1650 by 720 + 30 = 750, and 74.25 MHz / (1650 × 750) = 60
// Hz.
void fillDtd720p60(uint8_t* descriptor)
{
    const DetailedTimingView dtd(descriptor);
    // buildCea reuses one array for both timings, so the earlier 1080p fill must be cleared before
    // this one.
    std::memset(descriptor, 0, kEdidDescriptorSize);
    dtdSetPixelClock(dtd, 7425);
    dtdSetHorizontalActive(dtd, 1280);
    dtdSetHorizontalBlanking(dtd, 370);
    dtdSetVerticalActive(dtd, 720);
    dtdSetVerticalBlanking(dtd, 30);
    dtdSetHorizontalFrontPorch(dtd, 110);
    dtdSetHorizontalSyncWidth(dtd, 40);
    dtdSetVerticalFrontPorch(dtd, 5);
    dtdSetVerticalSyncWidth(dtd, 5);
    // Image size in millimetres, close to the 53 x 30 cm screen size written into the base block.
    dtdSetHorizontalImageSize(dtd, 527);
    dtdSetVerticalImageSize(dtd, 296);
    dtdSetDigitalSeparateSync(dtd, true, true);
}

// Base block fields common to both revisions: an HDMI sink of 53 x 30 cm with sRGB primaries.
void buildBaseFields(EdidHandle edid, unsigned revision)
{
    // edidInitHeader clears the whole buffer, so the helper always starts from zeros.
    edidInitHeader(edid);
    // An ASSERT_TRUE here returns only from this helper. The caller carries on after a failed
    // assertion, though the test is marked as failed.
    ASSERT_TRUE(vendorSetManufacturerId(edidVendorView(edid), "ZRS"));
    vendorSetProductCode(edidVendorView(edid), 0x2202);
    ASSERT_TRUE(vendorSetDate(edidVendorView(edid), 2021, 12));
    ASSERT_TRUE(versionSet(edidVersionView(edid), 1, revision));
    const EdidDisplayParamsView params = edidDisplayParamsView(edid);
    // Revision 4 gets a bit depth and a DisplayPort interface, while the 1.3 build writes depth 0.
    if (revision >= 4) {
        ASSERT_TRUE(displaySetColorBitDepth(params, 2));
        ASSERT_TRUE(displaySetInterface(params, EdidInterfaceDisplayPort));
    } else {
        ASSERT_TRUE(displaySetColorBitDepth(params, 0));
    }
    // Bytes 21 and 22 are written directly: horizontal and vertical screen size in centimetres.
    edid.bytes()[21] = 53;
    edid.bytes()[22] = 30;
    ASSERT_TRUE(gammaSet(edidGammaView(params), 2.2f));
    ASSERT_TRUE(displaySetColorType(params, revision >= 4 ? 2 : 1));
    displaySetSrgbDefault(params, true);
    displaySetPreferredTimingNative(params, true);
    const EdidChromaView chroma = edidChromaView(edid);
    ASSERT_TRUE(chromaSetValue(chroma, ChromaRed, 0.640f, 0.330f));
    ASSERT_TRUE(chromaSetValue(chroma, ChromaGreen, 0.300f, 0.600f));
    ASSERT_TRUE(chromaSetValue(chroma, ChromaBlue, 0.150f, 0.060f));
    ASSERT_TRUE(chromaSetValue(chroma, ChromaWhite, 0.3127f, 0.3290f));
    establishedSetStandard(edidEstablishedView(edid));
    // All eight standard timing slots are marked unused first, so the four filled below are the
    // only ones the decoder reports.
    for (unsigned i = 0; i < 8; ++i) {
        standardTimingSetUnused(edidStandardTimingView(edid, i));
    }
    ASSERT_TRUE(standardTimingSet(edidStandardTimingView(edid, 0), 1920, StandardTimingAspect16x9, 60));
    ASSERT_TRUE(standardTimingSet(edidStandardTimingView(edid, 1), 1280, StandardTimingAspect16x9, 60));
    ASSERT_TRUE(standardTimingSet(edidStandardTimingView(edid, 2), 1280, StandardTimingAspect5x4, 60));
    ASSERT_TRUE(standardTimingSet(edidStandardTimingView(edid, 3), 1680, StandardTimingAspect16x10, 60));
    // The preferred timing goes in descriptor slot 0, which 1.3 compliance requires.
    fillDtd1080p60(edidDescriptorView(edid, 0).bytes());
}

// EDID 1.3: timing, range limits (GTF), product name, serial number.
void buildBase13(EdidHandle edid)
{
    buildBaseFields(edid, 3);
    const DescriptorView range = edidDescriptorView(edid, 1);
    rangeLimitsInit(range);
    // Wide enough for every established timing (720x400 at 88 Hz) and for 2160p60.
    ASSERT_TRUE(rangeLimitsSetVerticalRates(range, 23, 88));
    ASSERT_TRUE(rangeLimitsSetHorizontalRates(range, 15, 140));
    ASSERT_TRUE(rangeLimitsSetMaxPixelClock(range, 600));
    // Product name in slot 2 and serial number in slot 3 fill the remaining descriptors.
    textDescriptorInit(edidDescriptorView(edid, 2), TextDescriptorProductName);
    ASSERT_TRUE(textDescriptorSetText(edidDescriptorView(edid, 2), "ZR2S MATRIX"));
    textDescriptorInit(edidDescriptorView(edid, 3), TextDescriptorSerialNumber);
    ASSERT_TRUE(textDescriptorSetText(edidDescriptorView(edid, 3), "0123456789ABC"));
}

// EDID 1.4: timing, range limits with CVT support, product name, and a display descriptor kind
// chosen by the test in slot 3.
void buildBase14(EdidHandle edid)
{
    buildBaseFields(edid, 4);
    displaySetContinuousFrequency(edidDisplayParamsView(edid), true);
    const DescriptorView range = edidDescriptorView(edid, 1);
    rangeLimitsInit(range);
    // The 1.4 build raises the vertical maximum from 88 to 300 Hz; continuous frequency was set
    // just above.
    ASSERT_TRUE(rangeLimitsSetVerticalRates(range, 23, 300));
    ASSERT_TRUE(rangeLimitsSetHorizontalRates(range, 15, 140));
    ASSERT_TRUE(rangeLimitsSetMaxPixelClock(range, 600));
    // This kind makes the decoder print "Monitor ranges (CVT)", which the 1.4 descriptor test
    // checks.
    ASSERT_TRUE(rangeLimitsSetKind(range, RangeLimitsCvt));
    const CvtSupportView cvt = rangeLimitsCvtSupport(range);
    cvtSupportInit(cvt);
    ASSERT_TRUE(cvtSupportSetPixelClockPrecision(cvt, 0));
    ASSERT_TRUE(cvtSupportSetMaxActivePixels(cvt, 3840));
    cvtSupportSetAspectSupported(cvt, CvtAspect16x9, true);
    cvtSupportSetAspectSupported(cvt, CvtAspect16x10, true);
    ASSERT_TRUE(cvtSupportSetPreferredAspect(cvt, CvtAspect16x9));
    cvtSupportSetReducedBlanking(cvt, true);
    cvtSupportSetStandardBlanking(cvt, true);
    ASSERT_TRUE(cvtSupportSetPreferredRefresh(cvt, 60));
    textDescriptorInit(edidDescriptorView(edid, 2), TextDescriptorProductName);
    ASSERT_TRUE(textDescriptorSetText(edidDescriptorView(edid, 2), "ZR2S 14"));
}

// Builds one data block into a zeroed scratch vector of room bytes and returns it. The builder
// must fit its block within room, and the trailing zeros stay in the vector.
std::vector<uint8_t> block(void (*build)(CeaDataBlockView), size_t room = 32)
{
    std::vector<uint8_t> bytes(room, 0);
    build(CeaDataBlockView(bytes.data()));
    return bytes;
}

// A CEA extension with one of every data block type the codec builds, then two timings. The
// HDMI blocks only go into an EDID 1.3, as HDMI requires.
void buildCea(EdidHandle edid, bool hdmi)
{
    CeaHandle cea;
    // The CEA extension occupies block 1, right after the base block.
    ceaInit(cea, edid.bytes() + kEdidBlockSize);
    ASSERT_TRUE(ceaInitExtension(cea, 0));
    ceaSetUnderscan(cea, true);
    ceaSetBasicAudio(cea, true);
    ceaSetYcbcr444(cea, true);
    ceaSetYcbcr422(cea, true);
    // One native timing; the decoder test later expects "Native detailed modes: 1".
    ASSERT_TRUE(ceaSetNativeTimingCount(cea, 1));

    const std::vector<std::vector<uint8_t>> blocks = {
        block([](CeaDataBlockView b) {
            const CeaVideoBlockView video(b.bytes());
            videoBlockInit(video);
            // VIC 16 is the only one flagged native, which matches the "(native)" line the decoder
            // test expects. The list order also fixes the indices used by the 4:2:0 map below.
            for (unsigned vic : {16u, 4u, 31u, 19u, 3u, 18u, 1u, 97u, 96u, 95u}) {
                videoBlockAppendSvd(video, svdMake(vic, vic == 16));
            }
        }),
        block([](CeaDataBlockView b) {
            const CeaAudioBlockView audio(b.bytes());
            audioBlockInit(audio);
            const uint8_t sads[][3] = {
                {0x0F, 0x7F, 0x07}, {0x15, 0x07, 0x50}, {0x3D, 0x07, 0xC0}, {0x57, 0x06, 0x00}};
            for (const auto& raw : sads) {
                // Each short audio descriptor is first appended as an empty slot, then the last
                // slot is filled from its three raw bytes.
                audioBlockAddSadSlot(audio);
                sadSetRaw(audioBlockSad(audio, audioBlockSadCount(audio) - 1), raw);
            }
        }),
        block([](CeaDataBlockView b) {
            const CeaSpeakerBlockView speakers(b.bytes());
            speakerBlockInit(speakers);
            for (uint16_t speaker : {SpeakerFlFr, SpeakerLfe, SpeakerFc, SpeakerRlRr, SpeakerRlcRrc}) {
                speakerBlockSet(speakers, speaker, true);
            }
        }),
        block([](CeaDataBlockView b) {
            const HdmiVsdbView vsdb(b.bytes());
            hdmiVsdbBuild(vsdb, HdmiLatencyInterlaced, true, true, 1, 0);
            hdmiVsdbSetPhysicalAddress(vsdb, 0x1000);
            hdmiVsdbSetFlag(vsdb, HdmiSupportsAi, true);
            hdmiVsdbSetDeepColor(vsdb, 0, true);
            hdmiVsdbSetDeepColor(vsdb, 1, true);
            hdmiVsdbSetFlag(vsdb, HdmiDcY444, true);
            // The decoder is expected to report 300 MHz for this 297, so the stored value is
            // coarser than 1 MHz.
            hdmiVsdbSetMaxTmdsClock(vsdb, 297);
            hdmiVsdbSetContentType(vsdb, 8, true);
            hdmiVsdbSetLatencyMs(vsdb, HdmiLatencyVideo, 40);
            hdmiVsdbSetLatencyMs(vsdb, HdmiLatencyAudio, 20);
            hdmiVsdbSetLatencyMs(vsdb, HdmiLatencyInterlacedVideo, 50);
            hdmiVsdbSetLatencyMs(vsdb, HdmiLatencyInterlacedAudio, 30);
            hdmiVsdbSetVic(vsdb, 0, 1);
            hdmiVsdbSet3dStructure(vsdb, Hdmi3dFramePacking, true);
            hdmiVsdbSet3dStructure(vsdb, Hdmi3dTopAndBottom, true);
            hdmiVsdbSet3dMaskBit(vsdb, 0, true);
        }),
        block([](CeaDataBlockView b) {
            const HfVsdbView forum(b.bytes());
            // 600 matches the expected "Maximum TMDS Character Rate: 600 MHz".
            hfVsdbBuild(forum, true, true, 600);
            hfVsdbSetDeepColor420(forum, 0, true);
        }),
        block([](CeaDataBlockView b) {
            const CeaColorimetryBlockView colorimetry(b.bytes());
            colorimetryBlockInit(colorimetry);
            colorimetryBlockSet(colorimetry, ColorimetryBt2020Rgb, true);
            colorimetryBlockSet(colorimetry, ColorimetryBt2020Ycc, true);
        }),
        block([](CeaDataBlockView b) {
            const CeaHdrBlockView hdr(b.bytes());
            hdrBlockInit(hdr, 3);
            hdrBlockSetEotf(hdr, EotfTraditionalSdr, true);
            hdrBlockSetEotf(hdr, EotfSmpteSt2084, true);
            hdrBlockSetEotf(hdr, EotfHlg, true);
            hdrBlockSetStaticMetadataType1(hdr, true);
            hdrBlockSetMaxLuminance(hdr, 0x60);
            hdrBlockSetMaxFrameAverageLuminance(hdr, 0x50);
            hdrBlockSetMinLuminance(hdr, 0x10);
        }),
        block([](CeaDataBlockView b) {
            const CeaY420VideoBlockView y420(b.bytes());
            y420VideoBlockInit(y420);
            videoBlockAppendSvd(y420, 102);
        }),
        block([](CeaDataBlockView b) {
            const CeaY420MapView map(b.bytes());
            y420MapInit(map);
            // Index 7 is the eighth video descriptor in the list above (16, 4, 31, 19, 3, 18, 1,
            // 97), hence VIC 97.
            y420MapSet(map, 7, true); // VIC 97
        }),
        block([](CeaDataBlockView b) {
            const CeaVideoPreferenceBlockView preference(b.bytes());
            videoPreferenceInit(preference);
            videoPreferenceAppendTiming(preference, 1);
            videoPreferenceAppendSvr(preference, 16);
        }),
    };
    // Sinks must say whether RGB quantization is selectable: a video capability block, built
    // with the generic data block operations.
    uint8_t capability[4] = {};
    // Four bytes hold the header, the extended tag and the one-byte payload.
    const CeaDataBlockView vcdb(capability);
    dataBlockInitExtended(vcdb, CeaExtVideoCapability);
    ASSERT_TRUE(dataBlockSetPayloadLength(vcdb, 1));
    ASSERT_TRUE(dataBlockSetBits(vcdb, 0, 0x40));
    // Appended before the list, so the capability block comes first in the collection.
    ASSERT_TRUE(ceaAppendBlock(cea, vcdb));
    for (const std::vector<uint8_t>& data : blocks) {
        // The view takes a mutable pointer while the vector is const; here the block is only
        // handed to ceaAppendBlock.
        const CeaDataBlockView view(const_cast<uint8_t*>(data.data()));
        // Without HDMI, any block whose tag is vendor-specific is skipped.
        if (!hdmi && dataBlockTag(view) == CeaTagVendorSpecific) {
            continue;
        }
        ASSERT_TRUE(ceaAppendBlock(cea, view));
    }
    // The data block collection is closed before the detailed timings are added after it.
    ASSERT_TRUE(ceaCloseCollection(cea));
    uint8_t dtd[kEdidDescriptorSize];
    // The same 18-byte array is reused for both timings.
    fillDtd1080p60(dtd);
    ASSERT_TRUE(ceaAddTiming(cea, DetailedTimingView(dtd)));
    fillDtd720p60(dtd);
    ASSERT_TRUE(ceaAddTiming(cea, DetailedTimingView(dtd)));
    // The count and checksums come last, so the checksums cover every byte written above, the
    // count included.
    edidSetExtensionCount(edid, 1);
    edidFixChecksums(edid);
}

class EdidDecodeTool : public testing::Test {
protected:
    void SetUp() override
    {
        // Without the external decoder, every test in the fixture is skipped rather than failed.
        if (const std::string missing = decoderMissing(); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
    }

    // Decodes the EDID and returns the decoder's text, after checking that it read the EDID
    // without a conformity failure.
    std::string decode(const EdidBuffer& buffer, size_t size)
    {
        const std::string path = root_.path() + "/edid.bin";
        // Only size bytes are written, so a test can decode the base block alone or the base plus
        // the CEA block.
        EXPECT_TRUE(writeFileBytes(path, buffer.bytes(), size));
        const DecoderRun run = runDecoder({"--check", path});
        // These checks use EXPECT rather than ASSERT, so the output is still returned and the
        // caller's own checks run.
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.find("Failures:"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("EDID conformity: PASS"), std::string::npos) << run.output;
        return run.output;
    }

    // Temporary directory holding the file handed to the decoder.
    TempRoot root_;
};

TEST_F(EdidDecodeTool, Edid13BaseBlockAlone)
{
    EdidBuffer buffer;
    buildBase13(buffer.edid());
    // No extension is counted, since edidInitHeader zeroed byte 126, so the first block alone is a
    // complete EDID to decode.
    edidFixChecksums(buffer.edid());
    ASSERT_TRUE(edidIsCompliant(buffer.edid()));
    const std::string text = decode(buffer, kEdidBlockSize);
    EXPECT_NE(text.find("Manufacturer: ZRS"), std::string::npos);
    EXPECT_NE(text.find("Display Product Name: 'ZR2S MATRIX'"), std::string::npos);
    EXPECT_NE(text.find("Display Product Serial Number: '0123456789ABC'"), std::string::npos);
    EXPECT_NE(text.find("Monitor ranges (GTF): 23-88 Hz V, 15-140 kHz H, max dotclock 600 MHz"),
              std::string::npos);
    // The 1920 16:9 60 Hz standard timing comes back as a DMT entry.
    EXPECT_NE(text.find("DMT 0x52:  1920x1080"), std::string::npos);
}

TEST_F(EdidDecodeTool, Edid13WithEveryCeaBlockType)
{
    EdidBuffer buffer;
    buildBase13(buffer.edid());
    buildCea(buffer.edid(), true);
    ASSERT_TRUE(edidIsValid(buffer.edid()));
    ASSERT_TRUE(edidIsCompliant(buffer.edid()));
    // Two blocks are decoded: the base block and the CEA extension that buildCea counted.
    const std::string text = decode(buffer, 2 * kEdidBlockSize);
    for (const char* expected :
         {"Video Data Block:",
          "VIC  16:  1920x1080   60.000000 Hz  16:9     67.500 kHz    148.500000 MHz (native)",
          "Audio Data Block:", "Enhanced AC-3 (DD+):", "Speaker Allocation Data Block:",
          "Vendor-Specific Data Block (HDMI), OUI 00-0C-03:", "Source physical address: 1.0.0.0",
          "Maximum TMDS clock: 300 MHz",
          "Vendor-Specific Data Block (HDMI Forum), OUI C4-5D-D8:", "Maximum TMDS Character Rate: 600 MHz",
          "Colorimetry Data Block:", "HDR Static Metadata Data Block:", "YCbCr 4:2:0 Video Data Block:",
          "YCbCr 4:2:0 Capability Map Data Block:", "Video Format Preference Data Block:",
          "Native detailed modes: 1"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
}

TEST_F(EdidDecodeTool, Edid14DisplayDescriptors)
{
    // Each case fills descriptor slot 3 of a fresh 1.4 EDID with one display descriptor kind and
    // names a line the decoder must print.
    struct Case {
        void (*fill)(DescriptorView);
        const char* expected;
    };
    const Case cases[] = {
        {[](DescriptorView d) { dummyDescriptorInit(d); }, "Dummy Descriptor:"},
        {[](DescriptorView d) {
             textDescriptorInit(d, TextDescriptorAlphanumeric);
             textDescriptorSetText(d, "ZR2S");
         },
         "Alphanumeric Data String: 'ZR2S'"},
        {[](DescriptorView d) {
             establishedTimings3Init(d);
             // Byte 6 is the first bitmap byte, and its top bit is the first timing listed,
             // 640x350 at 85 Hz.
             d.bytes()[6] = 0x80;
         },
         "DMT 0x01:   640x350    85.079948 Hz"},
        {[](DescriptorView d) {
             cvt3ByteDescriptorInit(d);
             // 1080 lines (539 = 0x21B), 16:9, 60 Hz preferred and supported
             const Cvt3ByteCodeView code = cvt3ByteDescriptorCode(d, 0);
             // 0x21B splits into low byte 0x1B here and the high nibble 2 in byte 1; (539 + 1) × 2
             // = 1080 lines.
             code.bytes()[0] = 0x1B;
             code.bytes()[1] = 0x24;
             code.bytes()[2] = 0x28;
         },
         "CVT:  1920x1080   59.962844 Hz  16:9"},
        {[](DescriptorView d) {
             standardTimingsDescriptorInit(d);
             standardTimingSet(standardTimingsDescriptorCode(d, 0), 1600, StandardTimingAspect4x3, 60);
         },
         "DMT 0x33:  1600x1200   60.000000 Hz"},
        {[](DescriptorView d) {
             colorPointDescriptorInit(d);
             const WhitePointView point = colorPointWhitePoint(d, 0);
             // Byte 0 is the white point index, printed as "Index: 1".
             point.bytes()[0] = 1;
             // The expected text shows 0.3125 and 0.3281, which are 320/1024 and 336/1024, so the
             // stored values land just below those requested.
             whitePointSetValue(point, 0.3127f, 0.3290f);
             gammaSet(whitePointGamma(point), 2.2f);
         },
         "Index: 1 White: 0.3125, 0.3281 Gamma: 2.20"},
        {[](DescriptorView d) {
             colorManagementInit(d);
             // 0x1234 is 4660, printed as 46.60 for the red a3 coefficient.
             colorManagementSet(d, ColorManagementRed, 0x1234, 0x0100);
             colorManagementSet(d, ColorManagementGreen, 0x1234, 0x0100);
             colorManagementSet(d, ColorManagementBlue, 0x1234, 0x0100);
         },
         "Red a3  : 46.60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EdidBuffer buffer;
        buildBase14(buffer.edid());
        // The slot is filled before buildCea, so buildCea's final checksum repair covers it.
        c.fill(edidDescriptorView(buffer.edid(), 3));
        buildCea(buffer.edid(), false);
        ASSERT_TRUE(edidIsCompliant(buffer.edid()));
        const std::string text = decode(buffer, 2 * kEdidBlockSize);
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        // Every case keeps the CVT range limits written by buildBase14.
        EXPECT_NE(text.find("Monitor ranges (CVT)"), std::string::npos) << text;
    }
}

} // namespace

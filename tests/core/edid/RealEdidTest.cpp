// Real displays' EDIDs from the shared test data, each with a standard decoder's reading of it.
// Every one goes through the whole codec, and the codec must agree with the reading on every
// field that both report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DecoderReading.hpp"
#include "DecoderTool.hpp"
#include "EdidExercise.hpp"
#include "EdidTestSupport.hpp"
#include "TempRoot.hpp"
#include "TestData.hpp"
#include "edid/CeaColorBlocks.hpp"
#include "edid/CeaLookups.hpp"
#include "edid/DetailedTiming.hpp"
#include "edid/EdidBaseBlock.hpp"
#include "edid/EdidDescriptor.hpp"
#include "edid/HdmiVsdb.hpp"

namespace {

namespace fs = std::filesystem;

#define SKIP_WITHOUT_REAL_EDIDS(edids)                                                                       \
    if ((edids).empty()) {                                                                                   \
        GTEST_SKIP()                                                                                         \
            << "no real EDIDs: no edid-real/ in ZR2S_TESTDATA or ../shared/testdata beside the checkout";    \
    }

// Agreements per field over all files, and in how many files the field was present at all.
class Tally {
public:
    void record(const std::string& field, bool agree, bool present)
    {
        Counts& counts = fields_[field];
        (agree ? counts.agree : counts.differ) += 1;
        counts.present += present ? 1 : 0;
    }
    void print() const
    {
        std::printf("\n  %-24s %7s %7s %8s\n", "field", "agree", "differ", "present");
        for (const auto& [field, counts] : fields_) {
            std::printf("  %-24s %7u %7u %8u\n", field.c_str(), counts.agree, counts.differ, counts.present);
        }
    }

private:
    struct Counts {
        unsigned agree = 0;
        unsigned differ = 0;
        unsigned present = 0;
    };
    std::map<std::string, Counts> fields_;
};

// The decoder's names of the short audio descriptor formats, by format code.
const char* const kDecoderAudioFormats[] = {
    "Reserved (0x00)",
    "Linear PCM",
    "AC-3",
    "MPEG 1 (Layers 1 & 2)",
    "MPEG 1 Layer 3 (MP3)",
    "MPEG2 (multichannel)",
    "AAC LC",
    "DTS",
    "ATRAC",
    "One Bit Audio",
    "Enhanced AC-3 (DD+)",
    "DTS-HD",
    "MAT (MLP)",
    "DST",
    "WMA Pro",
};

// The decoder's header of each data block type the codec knows, and the codec's count of it.
struct DataBlockKind {
    const char* field;
    const char* decoderHeader;
    unsigned (*count)(CeaHandle);
};

unsigned countHdmi(CeaHandle cea)
{
    unsigned n = 0;
    while (!ceaFindHdmiVsdb(cea, n).isEmpty()) {
        ++n;
    }
    return n;
}

unsigned countForum(CeaHandle cea)
{
    unsigned n = 0;
    for (uint8_t* b = ceaFindBlock(cea, CeaTagVendorSpecific, 0); b != nullptr;
         b = ceaNextBlockWithTag(cea, CeaTagVendorSpecific, b)) {
        n += hfVsdbIsHf(HfVsdbView(b)) ? 1 : 0;
    }
    return n;
}

const DataBlockKind kDataBlockKinds[] = {
    {"CEA video", "Video Data Block", [](CeaHandle c) { return ceaCountBlocks(c, CeaTagVideo); }},
    {"CEA audio", "Audio Data Block", [](CeaHandle c) { return ceaCountBlocks(c, CeaTagAudio); }},
    {"CEA speaker", "Speaker Allocation Data Block",
     [](CeaHandle c) { return ceaCountBlocks(c, CeaTagSpeakerAllocation); }},
    {"CEA HDMI VSDB", "Vendor-Specific Data Block (HDMI), OUI 00-0C-03", countHdmi},
    {"CEA HDMI Forum VSDB", "Vendor-Specific Data Block (HDMI Forum), OUI C4-5D-D8", countForum},
    {"CEA colorimetry", "Colorimetry Data Block",
     [](CeaHandle c) { return ceaCountExtendedBlocks(c, CeaExtColorimetry); }},
    {"CEA HDR static metadata", "HDR Static Metadata Data Block",
     [](CeaHandle c) { return ceaCountExtendedBlocks(c, CeaExtHdrStaticMetadata); }},
    {"CEA YCbCr 4:2:0 video", "YCbCr 4:2:0 Video Data Block",
     [](CeaHandle c) { return ceaCountExtendedBlocks(c, CeaExtY420Video); }},
    {"CEA YCbCr 4:2:0 map", "YCbCr 4:2:0 Capability Map Data Block",
     [](CeaHandle c) { return ceaCountExtendedBlocks(c, CeaExtY420CapabilityMap); }},
};

// The blocks of the codec's walk over the collection, in order: every block a lookup by tag can
// reach. Tags 0 and 6 both read as 0; only the first block may carry it.
std::vector<uint8_t*> codecWalk(CeaHandle cea)
{
    std::vector<uint8_t*> blocks;
    for (uint8_t tag : {CeaTagEnd, CeaTagAudio, CeaTagVideo, CeaTagVendorSpecific, CeaTagSpeakerAllocation,
                        CeaTagVesaTransfer, CeaTagExtended}) {
        for (unsigned n = 0; uint8_t* block = ceaFindBlock(cea, tag, n); ++n) {
            blocks.push_back(block);
        }
    }
    std::sort(blocks.begin(), blocks.end());
    return blocks;
}

// The walk stopped at a block whose tag reads as 0 (a reserved tag 0 or 6) before the timing area,
// where the decoder reads on.
bool walkEndsOnReservedTag(CeaHandle cea, const std::vector<uint8_t*>& walk)
{
    if (walk.empty()) {
        return false;
    }
    const uint8_t* next = walk.back() + dataBlockSize(CeaDataBlockView(walk.back()));
    return next < ceaTimingAreaStart(cea) &&
           dataBlockTag(CeaDataBlockView(const_cast<uint8_t*>(next))) == CeaTagEnd;
}

unsigned walkPosition(const std::vector<uint8_t*>& walk, const uint8_t* block)
{
    return static_cast<unsigned>(std::find(walk.begin(), walk.end(), block) - walk.begin());
}

// The tag a decoder's block title stands for.
int decoderBlockTag(const std::string& kind)
{
    if (kind == "CTA-861 Extension Block") {
        return 0x02;
    }
    if (kind == "DisplayID Extension Block") {
        return 0x70;
    }
    if (kind == "Base EDID") {
        return 0x00;
    }
    unsigned tag = 0;
    if (std::sscanf(kind.c_str(), "Unknown EDID Extension Block 0x%x", &tag) == 1) {
        return static_cast<int>(tag);
    }
    return -1;
}

std::optional<std::string> codecMonitorName(EdidHandle edid)
{
    for (unsigned i = 0; i < 4; ++i) {
        const DescriptorView d = edidDescriptorView(edid, i);
        if (descriptorKind(d) == EdidDescriptorKind::Text &&
            textDescriptorType(d) == TextDescriptorProductName) {
            char text[kTextDescriptorLength + 1];
            textDescriptorText(d, text, sizeof(text));
            return std::string(text);
        }
    }
    return std::nullopt;
}

DetailedTimingView codecFirstTiming(EdidHandle edid)
{
    for (unsigned i = 0; i < 4; ++i) {
        const DetailedTimingView dtd(edidDescriptorView(edid, i).bytes());
        if (dtdIsValid(dtd)) {
            return dtd;
        }
    }
    return DetailedTimingView();
}

// "theirs vs ours" for a failure message.
template <typename Theirs, typename Ours> std::string versus(const Theirs& theirs, const Ours& ours)
{
    std::ostringstream text;
    text << theirs << " vs " << ours;
    return text.str();
}

void compareOne(const RealEdid& real, const DecoderReading& reading, Tally& tally)
{
    const EdidBuffer buffer(real.bytes);
    const EdidHandle edid = buffer.edid();
    const auto check = [&](const std::string& field, bool agree, const std::string& detail,
                           bool present = true) {
        tally.record(field, agree, present);
        EXPECT_TRUE(agree) << field << ": " << detail;
    };

    char letters[4];
    vendorManufacturerId(edidVendorView(edid), letters);
    check("manufacturer", reading.manufacturer == letters, versus(reading.manufacturer, letters));
    if (reading.model) {
        const unsigned code = vendorProductCode(edidVendorView(edid));
        check("product code", *reading.model == code, versus(*reading.model, code));
    }
    std::ostringstream version;
    version << unsigned{versionNumber(edidVersionView(edid))} << '.'
            << unsigned{versionRevision(edidVersionView(edid))};
    check("EDID version", reading.version == version.str(), versus(reading.version, version.str()));
    check("base checksum", reading.baseChecksumOk == edidBaseChecksumValid(edid), "verdicts differ");

    const std::optional<std::string> name = codecMonitorName(edid);
    check("monitor name", name == reading.monitorName,
          versus(reading.monitorName.value_or("(none)"), name.value_or("(none)")),
          reading.monitorName.has_value());

    const DetailedTimingView dtd = codecFirstTiming(edid);
    if (!reading.firstTiming || dtd.isEmpty()) {
        check("preferred timing", !reading.firstTiming && dtd.isEmpty(),
              "only one side has a detailed timing", reading.firstTiming.has_value());
    } else {
        const DecoderReading::Timing& t = *reading.firstTiming;
        const bool interlaced = dtdIsInterlaced(dtd);
        const unsigned frameLines = dtdVerticalActive(dtd) * (interlaced ? 2 : 1);
        const bool clock = std::lround(t.pixelClockMhz * 100) == dtdPixelClock(dtd);
        const bool refresh = interlaced || std::fabs(t.refreshHz - dtdRefreshRate(dtd)) < 0.01;
        check("preferred timing",
              t.horizontal == dtdHorizontalActive(dtd) && t.vertical == frameLines &&
                  t.interlaced == interlaced && clock && refresh,
              versus(t.horizontal * 10000 + t.vertical, dtdHorizontalActive(dtd) * 10000 + frameLines));
    }

    if (reading.declaredExtensions) {
        check("extension count", *reading.declaredExtensions == edidExtensionCount(edid), "byte 126");
    }
    // Blocks 1 and 2, as far as the file holds them; the codec's buffer ends there.
    const unsigned heldBlocks =
        static_cast<unsigned>(std::min(real.bytes.size(), kEdidBufferSize) / kEdidBlockSize);
    int decoderCea = -1;
    for (unsigned b = 1; b < heldBlocks; ++b) {
        const auto kind = reading.blockKinds.find(b);
        const int tag = kind == reading.blockKinds.end() ? -1 : decoderBlockTag(kind->second);
        check("extension blocks", tag == buffer.block(b)[0], versus(tag, int(buffer.block(b)[0])), tag != 0);
        if (tag == 0x02 && decoderCea < 0 && b <= edidExtensionCount(edid)) {
            decoderCea = static_cast<int>(b);
        }
    }
    check("counted CEA extension",
          decoderCea == edidExtensionIndex(edid, kEdidCeaTag) + 1 ||
              (decoderCea < 0 && !edidHasCeaExtension(edid)),
          versus(decoderCea, edidExtensionIndex(edid, kEdidCeaTag) + 1), decoderCea >= 0);
    if (decoderCea < 0 || !edidHasCeaExtension(edid)) {
        return;
    }

    CeaHandle cea;
    ceaInit(cea, edidCeaExtensionBlock(edid));
    const DecoderReading::CtaBlock& cta = reading.ctaBlocks.at(static_cast<unsigned>(decoderCea));
    // The codec's walk ends at a reserved tag, the decoder reads the whole collection: only the
    // blocks both walk over are compared.
    const std::vector<uint8_t*> walk = codecWalk(cea);
    const size_t theirBlocks = cta.blockOrder.size();
    check("CEA collection walk",
          theirBlocks == walk.size() || (theirBlocks > walk.size() && walkEndsOnReservedTag(cea, walk)),
          versus(theirBlocks, walk.size()), theirBlocks != 0);
    const size_t shared = std::min(theirBlocks, walk.size());
    for (const DataBlockKind& kind : kDataBlockKinds) {
        const unsigned theirs = static_cast<unsigned>(
            std::count(cta.blockOrder.begin(), cta.blockOrder.begin() + static_cast<ptrdiff_t>(shared),
                       kind.decoderHeader));
        const unsigned ours = kind.count(cea);
        check(kind.field, theirs == ours, versus(theirs, ours), theirs != 0);
    }

    std::vector<DecoderReading::Svd> theirSvds;
    std::copy_if(cta.svds.begin(), cta.svds.end(), std::back_inserter(theirSvds),
                 [shared](const DecoderReading::Svd& svd) { return svd.block < shared; });
    std::vector<DecoderReading::Svd> svds;
    for (unsigned n = 0;; ++n) {
        const CeaVideoBlockView video = ceaFindVideoBlock(cea, n);
        if (video.isEmpty()) {
            break;
        }
        for (unsigned i = 0; i < videoBlockSvdCount(video); ++i) {
            const uint8_t svd = videoBlockSvd(video, i);
            // The decoder passes over the reserved SVDs that name no VIC at all.
            if (svdVic(svd) != 0) {
                svds.push_back({svdVic(svd), svdKind(svd) == SvdNative, walkPosition(walk, video.bytes())});
            }
        }
    }
    check("SVD list", svds == theirSvds, versus(theirSvds.size(), svds.size()), !theirSvds.empty());

    std::vector<DecoderReading::Sad> theirSads;
    std::copy_if(cta.sads.begin(), cta.sads.end(), std::back_inserter(theirSads),
                 [shared](const DecoderReading::Sad& sad) { return sad.block < shared; });
    std::vector<DecoderReading::Sad> sads;
    for (unsigned n = 0;; ++n) {
        const CeaAudioBlockView audio = ceaFindAudioBlock(cea, n);
        if (audio.isEmpty()) {
            break;
        }
        for (unsigned i = 0; i < audioBlockSadCount(audio); ++i) {
            const ShortAudioDescriptorView sad = audioBlockSad(audio, i);
            const uint8_t code = sadFormatCode(sad);
            const std::string format =
                code < std::size(kDecoderAudioFormats) ? kDecoderAudioFormats[code] : "?";
            // The decoder gives a reserved format no channel count.
            sads.push_back({format, code == 0 ? 0 : sadChannels(sad), walkPosition(walk, audio.bytes())});
        }
    }
    check("audio formats", sads == theirSads, versus(theirSads.size(), sads.size()), !theirSads.empty());
}

TEST(RealEdids, EveryOneGoesThroughTheWholeCodec)
{
    const std::vector<RealEdid> edids = loadRealEdids();
    SKIP_WITHOUT_REAL_EDIDS(edids);
    for (const RealEdid& real : edids) {
        SCOPED_TRACE(real.name);
        const EdidBuffer buffer(real.bytes);
        const std::vector<uint8_t> before(buffer.bytes(), buffer.bytes() + kEdidBufferSize);
        edidExercise(buffer.edid());
        EXPECT_EQ(std::vector<uint8_t>(buffer.bytes(), buffer.bytes() + kEdidBufferSize), before)
            << "reading must not change the EDID";
    }
}

TEST(RealEdids, CodecAgreesWithTheDecodersReading)
{
    const std::vector<RealEdid> edids = loadRealEdids();
    SKIP_WITHOUT_REAL_EDIDS(edids);
    Tally tally;
    unsigned parsed = 0;
    for (const RealEdid& real : edids) {
        SCOPED_TRACE(real.name);
        const std::optional<DecoderReading> reading = parseDecoderReading(real.reading);
        ASSERT_TRUE(reading.has_value()) << "no decoder reading beside " << real.name;
        ++parsed;
        compareOne(real, *reading, tally);
    }
    std::printf("\n  %u real EDIDs compared with the decoder's reading:", parsed);
    tally.print();
}

// Shapes of real EDIDs that are not in the test data, built byte for byte: the same comparison
// with the decoder, and what the codec itself must find in them.
struct Shape {
    const char* name;
    const char* collection; // the data block collection as it stands in the extension
    size_t walked;          // blocks of the codec's walk
    unsigned sads;
    unsigned hdmiBlocks;
};

// A CEA extension at block 1 holding the collection as given (the builders would write over a
// reserved tag, which they take for free space), then one timing.
void addRawCeaExtension(EdidHandle edid, const std::string& collection)
{
    const std::vector<uint8_t> bytes = hexBytes(collection);
    const size_t timings = 4 + bytes.size();
    ASSERT_LE(timings + kEdidDescriptorSize, kEdidBlockSize - 1);
    CeaHandle cea;
    ceaInit(cea, edid.bytes() + kEdidBlockSize);
    ASSERT_TRUE(ceaInitExtension(cea, 0));
    std::memcpy(cea.bytes() + 4, bytes.data(), bytes.size());
    cea.bytes()[2] = static_cast<uint8_t>(timings);
    fillDtd1080p60(cea.bytes() + timings);
    edidSetExtensionCount(edid, 1);
    edidFixChecksums(edid);
}

class RealEdidShapes : public testing::TestWithParam<Shape> {};

TEST_P(RealEdidShapes, CodecAgreesWithTheDecoder)
{
    const Shape& shape = GetParam();
    EdidBuffer buffer;
    buildCompliantBase13(buffer.edid());
    addRawCeaExtension(buffer.edid(), shape.collection);
    CeaHandle cea;
    ceaInit(cea, edidCeaExtensionBlock(buffer.edid()));
    EXPECT_EQ(codecWalk(cea).size(), shape.walked);
    unsigned sads = 0;
    for (unsigned n = 0; !ceaFindAudioBlock(cea, n).isEmpty(); ++n) {
        sads += audioBlockSadCount(ceaFindAudioBlock(cea, n));
    }
    EXPECT_EQ(sads, shape.sads);
    EXPECT_EQ(countHdmi(cea), shape.hdmiBlocks);

    if (const std::string missing = decoderMissing(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    TempRoot root;
    const std::string path = root.path() + "/edid.bin";
    ASSERT_TRUE(writeFileBytes(path, buffer.bytes(), 2 * kEdidBlockSize));
    const DecoderRun run = runDecoder({path});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::optional<DecoderReading> reading = parseDecoderReading(run.output);
    ASSERT_TRUE(reading.has_value()) << run.output;
    Tally tally;
    RealEdid real{shape.name, std::vector<uint8_t>(buffer.bytes(), buffer.bytes() + 2 * kEdidBlockSize),
                  run.output};
    compareOne(real, *reading, tally);
}

INSTANTIATE_TEST_SUITE_P(
    Collections, RealEdidShapes,
    testing::Values(
        // Six named formats, then a second audio block of three with the reserved format 0.
        Shape{"ReservedAudioFormatsInASecondBlock",
              "32 09 07 07 15 07 50 3d 07 c0 57 06 00 5f 7e 01 0f 7f 07 "
              "29 01 07 07 07 7f 00 00 00 00 83 01 00 00 65 03 0c 00 10 00",
              4, 9, 1},
        // The walk reads past a first block of tag 0 but ends at the second: the HDMI block
        // behind it is not part of the collection as the codec walks it.
        Shape{"HdmiBlockAfterTwoTagZeroBlocks", "03 00 00 00 03 01 02 03 65 03 0c 00 10 00 23 09 07 07", 1, 0,
              0},
        Shape{"HdmiBlockAfterOneTagZeroBlock", "03 00 00 00 65 03 0c 00 10 00 23 09 07 07", 3, 1, 1},
        Shape{"TagSixEndsTheWalk", "42 10 04 c3 00 00 00 65 03 0c 00 10 00", 1, 0, 0}),
    [](const testing::TestParamInfo<Shape>& testInfo) { return std::string(testInfo.param.name); });

} // namespace

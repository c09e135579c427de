// Real displays' EDIDs from the shared test data, each with a standard decoder's reading of it.
// Every one goes through the whole codec, and the codec must agree with the reading on every
// field that both report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DecoderReading.hpp"
#include "EdidExercise.hpp"
#include "EdidTestSupport.hpp"
#include "TestData.hpp"
#include "edid/CeaColorBlocks.hpp"
#include "edid/CeaLookups.hpp"
#include "edid/DetailedTiming.hpp"
#include "edid/EdidBaseBlock.hpp"
#include "edid/EdidDescriptor.hpp"

namespace {

namespace fs = std::filesystem;

#define SKIP_WITHOUT_REAL_EDIDS(edids)                                                                       \
    if ((edids).empty()) {                                                                                   \
        GTEST_SKIP()                                                                                         \
            << "no real EDIDs: ZR2S_TESTDATA does not point at the shared test data with edid-real/";        \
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
    "",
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
    for (const DataBlockKind& kind : kDataBlockKinds) {
        const auto it = cta.dataBlocks.find(kind.decoderHeader);
        const unsigned theirs = it == cta.dataBlocks.end() ? 0 : it->second;
        const unsigned ours = kind.count(cea);
        check(kind.field, theirs == ours, versus(theirs, ours), theirs != 0);
    }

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
                svds.push_back({svdVic(svd), svdKind(svd) == SvdNative});
            }
        }
    }
    check("SVD list", svds == cta.svds, versus(cta.svds.size(), svds.size()), !cta.svds.empty());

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
            sads.push_back({format, sadChannels(sad)});
        }
    }
    check("audio formats", sads == cta.sads, versus(cta.sads.size(), sads.size()), !cta.sads.empty());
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

} // namespace

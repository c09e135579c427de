// The CEA-861 extension of a built-in EDID. Every data block is built in a scratch buffer and
// appended behind the previous ones only when it fits; one that does not fit is dropped.
#include "edid/CeaAudioBlocks.hpp"
#include "edid/CeaColorBlocks.hpp"
#include "edid/CeaVideoBlocks.hpp"
#include "edid/FactoryEdidSteps.hpp"
#include "edid/HdmiVsdb.hpp"
#include "edid/HfVsdb.hpp"
#include "edid/TimingDatabase.hpp"

namespace {

// Room for any CEA data block: header byte and 31 bytes.
constexpr size_t kScratch = 32;

// The fixed video data blocks of the universal timing classes.
constexpr uint8_t kVics3840p60[] = {97, 96, 95, 94, 93, 92, 91, 107, 106, 105, 104, 103, 22};
// The 3840p60 list with five more VICs placed in front.
constexpr uint8_t kVics4096p60[] = {102, 101, 100, 99,  98,  97,  96,  95,  94,
                                    93,  92,  91,  107, 106, 105, 104, 103, 22};
constexpr uint8_t kVicsUniversal[] = {16, 4,  3,  1,  18, 19, 7,  20, 5,  32, 33, 34, 31, 9,
                                      11, 13, 15, 22, 24, 26, 28, 30, 36, 38, 46, 47, 49, 51};
// Only the first three universal VICs (16, 4, 3) get the native flag.
constexpr unsigned kUniversalNativeVics = 3;

// Short audio descriptors of "all formats": two- and eight-channel LPCM, then every coded
// format with eight channels and every sample rate.
constexpr uint8_t kAllAudio[][kSadSize] = {
    {0x09, 0x7F, 0x07}, {0x0F, 0x7F, 0x07}, {0x17, 0x7F, 0xFF}, {0x3F, 0x7F, 0xFF}, {0x37, 0x7F, 0xFF},
    {0x57, 0x7F, 0x00}, {0x5F, 0x7F, 0x01}, {0x67, 0x7F, 0x00}, {0x6F, 0x7F, 0x00}, {0x77, 0x7F, 0x00},
};
// Two-channel LPCM at 32, 44.1 and 48 kHz, 16, 20 and 24 bit.
constexpr uint8_t kPcmAudio[kSadSize] = {0x09, 0x07, 0x07};
constexpr uint8_t kSpeakersAll = 0x7F; // FL/FR, LFE, FC, RL/RR, RC, FLC/FRC, RLC/RRC
constexpr uint8_t kSpeakersStereo = 0x01;

constexpr uint16_t kPhysicalAddress = 0x1000; // 1.0.0.0
// The universal 297 class always announces this many HDMI VICs, and they are written as HDMI VICs
// 1 to 4.
constexpr unsigned kUniversalHdmiVics = 4;
constexpr uint32_t kSingleLinkClock = 16501; // 10 kHz: above 165 MHz
// The maximum TMDS rate given to hfVsdbBuild for every HF-VSDB built here.
constexpr unsigned kForumMaxTmdsRate = 600;

void appendIfFits(CeaHandle cea, const uint8_t* block)
{
    ceaAppendBlock(cea, CeaDataBlockView(const_cast<uint8_t*>(block)));
}

// A timing index counts as a base-table timing when its base record has a nonzero pixel clock.
// Such entries are the ones counted as DTDs below.
bool inBaseTable(uint32_t timingIndex)
{
    return lookupTimingBase(timingIndex)->pixelClock != 0;
}

// The first native entries get the native flag and the rest are appended without it.
template <size_t N> void appendVics(const CeaVideoBlockView& video, const uint8_t (&vics)[N], unsigned native)
{
    for (size_t i = 0; i < N; ++i) {
        videoBlockAppendSvd(video, svdMake(vics[i], i < native));
    }
}

} // namespace

void addCeaVideoBlock(CeaHandle cea, const FactoryTimingEntry* timings, FactoryEdidCaps caps)
{
    uint8_t bytes[kScratch] = {};
    const CeaVideoBlockView video(bytes);
    videoBlockInit(video);
    switch (capsTimingClass(caps)) {
    case EdidTimingSingle: {
        unsigned added = 0;
        // One SVD is added per list entry that has a VIC and is not 4:2:0-only. Only the first
        // list entry may be flagged native, so no SVD is native when that entry adds none.
        for (const FactoryTimingEntry* entry = timings; !timingListEnded(entry); ++entry) {
            const uint32_t vic = vicFromTimingIndex(entry->timingIndex);
            if (entry->kind != Timing420Only && vic != 0 &&
                videoBlockAppendSvd(video, svdMake(vic, entry == timings))) {
                ++added;
            }
        }
        // A list that yields no SVD still gets VIC 1, so the video block is never empty.
        if (added == 0) {
            videoBlockAppendSvd(video, svdMake(1, false));
        }
        break;
    }
    case EdidTiming3840p60:
        appendVics(video, kVics3840p60, 0);
        break;
    case EdidTiming4096p60:
        appendVics(video, kVics4096p60, 0);
        break;
    // Every class other than single, 3840p60 and 4096p60 uses the universal list.
    default:
        appendVics(video, kVicsUniversal, kUniversalNativeVics);
        break;
    }
    appendIfFits(cea, bytes);
}

void addCeaAudioBlock(CeaHandle cea, FactoryEdidCaps caps)
{
    const unsigned audio = capsAudio(caps);
    if (audio == EdidAudioNone) {
        return;
    }
    uint8_t bytes[kScratch] = {};
    const CeaAudioBlockView block(bytes);
    audioBlockInit(block);
    // Each SAD of kAllAudio gets a fresh slot and is written into the last one. Ten SADs of 3
    // bytes plus the header make 31 bytes, which fits the scratch buffer.
    if (audio == EdidAudioAll) {
        for (const auto& sad : kAllAudio) {
            audioBlockAddSadSlot(block);
            sadSetRaw(audioBlockSad(block, audioBlockSadCount(block) - 1), sad);
        }
    } else {
        audioBlockAddSadSlot(block);
        sadSetRaw(audioBlockSad(block, 0), kPcmAudio);
    }
    appendIfFits(cea, bytes);
}

void addCeaSpeakerBlock(CeaHandle cea, FactoryEdidCaps caps)
{
    uint8_t bytes[kScratch] = {};
    const CeaSpeakerBlockView block(bytes);
    speakerBlockInit(block);
    // The speaker mask follows the audio capability. Without audio the block is still appended,
    // with mask 0.
    const unsigned audio = capsAudio(caps);
    *dataBlockPayloadField(block, 0) = audio == EdidAudioAll   ? kSpeakersAll
                                       : audio == EdidAudioPcm ? kSpeakersStereo
                                                               : 0;
    appendIfFits(cea, bytes);
}

void addCeaHdmiVsdb(CeaHandle cea, const FactoryTimingEntry* timings, FactoryEdidCaps caps)
{
    const bool single = capsTimingClass(caps) == EdidTimingSingle;
    unsigned hdmiVics = 0;
    uint32_t maxClock = 0;
    for (const FactoryTimingEntry* entry = timings; !timingListEnded(entry); ++entry) {
        hdmiVics += hdmiVicFromTimingIndex(entry->timingIndex) != 0 ? 1 : 0;
        // Only the low 16 bits of the pixel clock are compared when the largest clock of the list
        // is searched for.
        const uint32_t clock = lookupTimingBase(entry->timingIndex)->pixelClock & 0xFFFF;
        maxClock = clock > maxClock ? clock : maxClock;
    }
    if (capsTimingClass(caps) == EdidTimingUniversal297) {
        hdmiVics = kUniversalHdmiVics;
    }
    const bool with3d = capsHas(caps, Caps3d);

    uint8_t bytes[kScratch] = {};
    const HdmiVsdbView block(bytes);
    // With 3D one further entry follows the mask: the first SVD in frame packing.
    if (!hdmiVsdbBuild(block, HdmiLatencyNone, with3d || hdmiVics != 0, with3d, hdmiVics, with3d ? 1 : 0)) {
        return;
    }
    hdmiVsdbSetPhysicalAddress(block, kPhysicalAddress);
    hdmiVsdbSetFlag(block, HdmiSupportsAi, true);
    // Deep-color index 1 is 36 bits and index 0 is 30 bits, the same mapping edidInfoText reads
    // back.
    hdmiVsdbSetDeepColor(block, 1, capsHas(caps, CapsDeepColor36));
    hdmiVsdbSetDeepColor(block, 0, capsHas(caps, CapsDeepColor30));
    hdmiVsdbSetFlag(block, HdmiDcY444, capsHas(caps, CapsDeepColorY444));

    // The first matching rule sets the rate. HDMI VICs, or a clock at or above kSingleLinkClock
    // (for example 29700), give 300; otherwise DC36 gives 225, DC30 gives 200, and the rest keep
    // 165.
    unsigned tmds = 165;
    if (hdmiVics != 0 || maxClock >= kSingleLinkClock) {
        tmds = 300;
    } else if (capsHas(caps, CapsDeepColor36)) {
        tmds = 225;
    } else if (capsHas(caps, CapsDeepColor30)) {
        tmds = 200;
    }
    hdmiVsdbSetMaxTmdsClock(block, tmds);

    if (single) {
        unsigned position = 0;
        // In the single class, HDMI VICs are written in list order at consecutive positions, which
        // matches the count passed to hdmiVsdbBuild.
        for (const FactoryTimingEntry* entry = timings; !timingListEnded(entry); ++entry) {
            const uint32_t hdmiVic = hdmiVicFromTimingIndex(entry->timingIndex);
            if (hdmiVic != 0) {
                hdmiVsdbSetVic(block, position++, static_cast<uint8_t>(hdmiVic));
            }
        }
    } else {
        // Positions beyond the count are refused by the block.
        for (unsigned position = 0; position < kUniversalHdmiVics; ++position) {
            hdmiVsdbSetVic(block, position, static_cast<uint8_t>(position + 1));
        }
    }
    if (with3d) {
        // Frame packing is announced, and mask bit 0 ties it to the first SVD.
        hdmiVsdbSet3dStructure(block, Hdmi3dFramePacking, true);
        hdmiVsdbSet3dMaskBit(block, 0, true);
    }
    appendIfFits(cea, bytes);
}

void addCeaHfVsdb(CeaHandle cea, FactoryEdidCaps caps)
{
    uint8_t bytes[kScratch] = {};
    const HfVsdbView block(bytes);
    hfVsdbBuild(block, true, false, kForumMaxTmdsRate);
    // The 4:2:0 deep-color bits are set only with CapsDeepColorY444; index 0 is 30 bits and index
    // 1 is 36 bits.
    if (capsHas(caps, CapsDeepColorY444)) {
        hfVsdbSetDeepColor420(block, 0, capsHas(caps, CapsDeepColor30));
        hfVsdbSetDeepColor420(block, 1, capsHas(caps, CapsDeepColor36));
    }
    appendIfFits(cea, bytes);
}

void addCeaY420VideoBlock(CeaHandle cea, const FactoryTimingEntry* timings)
{
    uint8_t bytes[kScratch] = {};
    const CeaY420VideoBlockView block(bytes);
    y420VideoBlockInit(block);
    unsigned added = 0;
    for (const FactoryTimingEntry* entry = timings; !timingListEnded(entry); ++entry) {
        const uint32_t vic = vicFromTimingIndex(entry->timingIndex);
        // Only 4:2:0-only entries with a VIC enter this block, and only the list's first entry can
        // be native. Without any such entry the block is not appended.
        if (entry->kind == Timing420Only && vic != 0 &&
            videoBlockAppendSvd(block, svdMake(vic, entry == timings))) {
            ++added;
        }
    }
    if (added != 0) {
        appendIfFits(cea, bytes);
    }
}

void addCeaY420CapabilityMap(CeaHandle cea, const FactoryTimingEntry* timings)
{
    uint8_t bytes[kScratch] = {};
    const CeaY420MapView map(bytes);
    y420MapInit(map);
    bool anySupported = false;
    unsigned position = 0;
    // position is the entry's index in the whole list, so it also advances for entries that are
    // skipped.
    for (const FactoryTimingEntry* entry = timings; !timingListEnded(entry); ++entry, ++position) {
        if (vicFromTimingIndex(entry->timingIndex) == 0) {
            continue;
        }
        // Also420 entries set their bit, Normal entries clear theirs, and 4:2:0-only entries leave
        // it untouched. The map is appended only when at least one bit was actually set.
        if (entry->kind == TimingAlso420) {
            anySupported = y420MapSet(map, position, true) || anySupported;
        } else if (entry->kind == TimingNormal) {
            y420MapSet(map, position, false);
        }
    }
    if (anySupported) {
        appendIfFits(cea, bytes);
    }
}

void addCeaVideoPreferenceBlock(CeaHandle cea, const FactoryTimingEntry* timings)
{
    uint8_t bytes[kScratch] = {};
    const CeaVideoPreferenceBlockView block(bytes);
    videoPreferenceInit(block);
    unsigned dtdNumber = 0;
    for (const FactoryTimingEntry* entry = timings; !timingListEnded(entry); ++entry) {
        const uint32_t vic = vicFromTimingIndex(entry->timingIndex);
        // dtdNumber counts the entries that become DTDs (not 4:2:0-only and in the base table),
        // including those that also have a VIC. A VIC-less entry can then refer to its DTD by that
        // number. Entries with neither a VIC nor a DTD add no SVR.
        const bool isDtd = entry->kind != Timing420Only && inBaseTable(entry->timingIndex);
        dtdNumber += isDtd ? 1 : 0;
        if (vic != 0) {
            videoPreferenceAppendSvr(block, static_cast<uint8_t>(vic));
        } else if (isDtd) {
            videoPreferenceAppendTiming(block, dtdNumber);
        }
    }
    appendIfFits(cea, bytes);
}

void addCeaHdrBlocks(CeaHandle cea)
{
    uint8_t hdrBytes[kScratch] = {};
    const CeaHdrBlockView hdr(hdrBytes);
    // Announces the SDR and SMPTE ST 2084 EOTFs with static metadata type 1. The colorimetry block
    // that follows is appended on its own, so each of the two can fit or be dropped independently.
    hdrBlockInit(hdr, 0);
    hdrBlockSetEotf(hdr, EotfTraditionalSdr, true);
    hdrBlockSetEotf(hdr, EotfSmpteSt2084, true);
    hdrBlockSetStaticMetadataType1(hdr, true);
    appendIfFits(cea, hdrBytes);

    uint8_t colorimetryBytes[kScratch] = {};
    const CeaColorimetryBlockView colorimetry(colorimetryBytes);
    colorimetryBlockInit(colorimetry);
    colorimetryBlockSet(colorimetry, ColorimetryBt2020Rgb, true);
    colorimetryBlockSet(colorimetry, ColorimetryBt2020Ycc, true);
    appendIfFits(cea, colorimetryBytes);
}

void addCeaExtraDtds(CeaHandle cea, const FactoryTimingEntry* timings)
{
    // The first two timings went into the base block.
    unsigned counted = 0;
    for (const FactoryTimingEntry* entry = timings; !timingListEnded(entry); ++entry) {
        // counted advances only for entries that are not 4:2:0-only, so the first two such entries
        // are skipped. Example: A, B (4:2:0-only), C, D: only D is added.
        if (entry->kind == Timing420Only || ++counted < 3) {
            continue;
        }
        uint8_t dtd[kEdidDescriptorSize] = {};
        // A timing that dtdFromTiming cannot encode is skipped, and the next one is tried.
        if (dtdFromTiming(DetailedTimingView(dtd), entry->timingIndex) == 0) {
            continue;
        }
        // The first DTD that does not fit ends the list, so no later one is added.
        if (!ceaAddTiming(cea, DetailedTimingView(dtd))) {
            break;
        }
    }
}

void buildFactoryCeaBlock(CeaHandle cea, const FactoryTimingEntry* timings, FactoryEdidCaps caps)
{
    ceaInitExtension(cea, 0);
    ceaSetUnderscan(cea, true);
    ceaSetBasicAudio(cea, true);
    ceaSetYcbcr444(cea, capsHas(caps, CapsYcbcr444));
    ceaSetYcbcr422(cea, capsHas(caps, CapsYcbcr422));
    // The native timing count is 1 only when the first list entry becomes a base-block DTD.
    const bool nativeFirst = timings[0].kind != Timing420Only && inBaseTable(timings[0].timingIndex);
    ceaSetNativeTimingCount(cea, nativeFirst ? 1 : 0);

    addCeaVideoBlock(cea, timings, caps);
    addCeaAudioBlock(cea, caps);
    addCeaSpeakerBlock(cea, caps);
    const unsigned type = capsSignalType(caps);
    // The HDMI VSDB is added for HDMI and HDMI2. The HF-VSDB is added only for HDMI2, after the
    // VSDB.
    if (type == EdidSignalHdmi || type == EdidSignalHdmi2) {
        addCeaHdmiVsdb(cea, timings, caps);
    }
    if (type == EdidSignalHdmi2) {
        addCeaHfVsdb(cea, caps);
    }
    addCeaY420VideoBlock(cea, timings);
    addCeaY420CapabilityMap(cea, timings);
    addCeaVideoPreferenceBlock(cea, timings);
    if (capsHas(caps, CapsHdr)) {
        addCeaHdrBlocks(cea);
    }
    // The data block collection is closed before the DTDs are placed after it. The checksum comes
    // last, because every earlier step changes bytes of the block.
    ceaCloseCollection(cea);
    addCeaExtraDtds(cea, timings);
    ceaFixChecksum(cea);
}

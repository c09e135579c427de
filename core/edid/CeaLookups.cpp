/*
 * Finds typed data blocks in a CEA-861 extension by walking its collection with ceaFindBlock and
 * ceaNextBlockWithTag, and judges a whole extension by tag, revision, checksum and the validity of
 * each known block kind. A lookup that finds nothing hands the typed view the shared empty area,
 * so callers test isEmpty rather than null.
 */
#include "edid/CeaLookups.hpp"

namespace {

constexpr uint8_t kCeaRevision = 3;

// Maps a failed lookup (null) to edidEmptyArea(), so a typed view is never built on a null
// pointer.
uint8_t* orEmpty(uint8_t* block)
{
    return block != nullptr ? block : edidEmptyArea();
}

// Applies the check to every block with the tag.
template <typename Check> bool everyBlockPasses(const CeaHandle& cea, uint8_t tag, Check check)
{
    // Stops at the first block that fails; a collection with no block of the tag passes.
    for (uint8_t* block = ceaFindBlock(cea, tag, 0); block != nullptr;
         block = ceaNextBlockWithTag(cea, tag, block)) {
        if (!check(block)) {
            return false;
        }
    }
    return true;
}

} // namespace

CeaAudioBlockView ceaFindAudioBlock(CeaHandle cea, unsigned n)
{
    return CeaAudioBlockView(orEmpty(ceaFindBlock(cea, CeaTagAudio, n)));
}

CeaVideoBlockView ceaFindVideoBlock(CeaHandle cea, unsigned n)
{
    return CeaVideoBlockView(orEmpty(ceaFindBlock(cea, CeaTagVideo, n)));
}

CeaSpeakerBlockView ceaFindSpeakerBlock(CeaHandle cea, unsigned n)
{
    return CeaSpeakerBlockView(orEmpty(ceaFindBlock(cea, CeaTagSpeakerAllocation, n)));
}

HdmiVsdbView ceaFindHdmiVsdb(CeaHandle cea, unsigned n)
{
    // Only HDMI-identified vendor blocks count toward n: with vendor blocks [other, HDMI, HDMI], n
    // = 1 answers the third.
    for (uint8_t* block = ceaFindBlock(cea, CeaTagVendorSpecific, 0); block != nullptr;
         block = ceaNextBlockWithTag(cea, CeaTagVendorSpecific, block)) {
        if (hdmiVsdbIsHdmi(HdmiVsdbView(block))) {
            if (n == 0) {
                return HdmiVsdbView(block);
            }
            --n;
        }
    }
    return HdmiVsdbView();
}

HfVsdbView ceaFindHfVsdb(CeaHandle cea)
{
    for (uint8_t* block = ceaFindBlock(cea, CeaTagVendorSpecific, 0); block != nullptr;
         block = ceaNextBlockWithTag(cea, CeaTagVendorSpecific, block)) {
        if (hfVsdbIsHf(HfVsdbView(block))) {
            return HfVsdbView(block);
        }
    }
    return HfVsdbView();
}

bool ceaIsCompliant(CeaHandle cea)
{
    if (cea.bytes()[0] != 0x02 || ceaRevision(cea) != kCeaRevision || !ceaBlockChecksumValid(cea)) {
        return false;
    }
    if (!everyBlockPasses(cea, CeaTagVideo,
                          [](uint8_t* b) { return videoBlockIsValid(CeaVideoBlockView(b)); }) ||
        !everyBlockPasses(cea, CeaTagAudio,
                          [](uint8_t* b) { return audioBlockIsValid(CeaAudioBlockView(b)); }) ||
        !everyBlockPasses(cea, CeaTagSpeakerAllocation,
                          [](uint8_t* b) { return speakerBlockIsValid(CeaSpeakerBlockView(b)); })) {
        return false;
    }
    // The bound counts all vendor blocks, at least as many as the HDMI ones; an index past the
    // last HDMI block answers the empty view and is skipped.
    const unsigned vendorBlocks = ceaCountBlocks(cea, CeaTagVendorSpecific);
    for (unsigned i = 0; i < vendorBlocks; ++i) {
        const HdmiVsdbView hdmi = ceaFindHdmiVsdb(cea, i);
        if (!hdmi.isEmpty() && !hdmiVsdbIsCompliant(hdmi)) {
            return false;
        }
    }
    // Only the first HDMI Forum block is checked, and an extension without one still passes.
    const HfVsdbView forum = ceaFindHfVsdb(cea);
    return forum.isEmpty() || hfVsdbIsValid(forum);
}

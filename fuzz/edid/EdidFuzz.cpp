// EDIDs come from any display on an output. Whatever the bytes, every check and lookup of the
// codec stays inside the 384-byte buffer, and the builders that repair or extend an EDID keep
// their own promises on it.
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>

#include "EdidExercise.hpp"
#include "edid/CeaLookups.hpp"
#include "edid/DetailedTiming.hpp"
#include "edid/EdidBaseBlock.hpp"
#include "edid/EdidContainer.hpp"

namespace {

// Checksum upkeep makes every checksum the validity rule looks at hold.
void checkFixChecksums(const uint8_t* input)
{
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[kEdidBufferSize]);
    std::memcpy(bytes.get(), input, kEdidBufferSize);
    EdidHandle edid;
    edidInit(edid, bytes.get());
    edidFixChecksums(edid);
    assert(edidBaseChecksumValid(edid));
    assert(edidIsValid(edid) == edidHasValidHeader(edid));
    edidExercise(edid);
}

// Appending, closing and adding timings on whatever a display sent as block 1 or 2.
void checkBuilders(const uint8_t* input, unsigned blockIndex)
{
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[kEdidBufferSize]);
    std::memcpy(bytes.get(), input, kEdidBufferSize);
    uint8_t* block = bytes.get() + blockIndex * kEdidBlockSize;
    CeaHandle cea;
    ceaInit(cea, block);

    uint8_t copy[32];
    uint8_t* first = ceaFindBlock(cea, CeaTagVideo, 0);
    if (first != nullptr && dataBlockCopyOut(CeaDataBlockView(first), copy, sizeof(copy))) {
        uint8_t* free = ceaFreePosition(cea);
        if (ceaAppendBlock(cea, CeaDataBlockView(copy))) {
            assert(free != nullptr);
            assert(std::memcmp(free, copy, dataBlockSize(CeaDataBlockView(copy))) == 0);
        }
    }
    const bool closed = ceaCloseCollection(cea);
    assert(!closed || ceaFreePosition(cea) == nullptr);
    const DetailedTimingView timing(bytes.get() + 54);
    if (dtdIsValid(timing)) {
        const unsigned before = ceaValidTimingCount(cea);
        if (ceaAddTiming(cea, timing)) {
            assert(ceaValidTimingCount(cea) >= before);
        }
    }
    for (unsigned n = 0; n < 2; ++n) {
        const HdmiVsdbView hdmi = ceaFindHdmiVsdb(cea, n);
        if (hdmi.isEmpty()) {
            break;
        }
        hdmiVsdbSetPhysicalAddress(hdmi, 0x1234);
        hdmiVsdbSetMaxTmdsClock(hdmi, 340);
        hdmiVsdbSetLatencyMs(hdmi, HdmiLatencyInterlacedAudio, 20);
        hdmiVsdbSetVic(hdmi, 2, 1);
        hdmiVsdbSet3dStructure(hdmi, Hdmi3dSideBySideHalf, true);
        hdmiVsdbSet3dMaskBit(hdmi, 15, true);
        hdmiVsdbSet3dPresent(hdmi, true);
    }
    const HfVsdbView forum = ceaFindHfVsdb(cea);
    if (!forum.isEmpty()) {
        hfVsdbSetFlag(forum, HfScdcPresent, true);
        hfVsdbSetDeepColor420(forum, 2, true);
    }
    ceaFixChecksum(cea);
    assert(ceaBlockChecksumValid(cea));
    EdidHandle edid;
    edidInit(edid, bytes.get());
    edidExercise(edid);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The codec always holds 384 bytes; a shorter EDID is padded with zeros, a longer one cut.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[kEdidBufferSize]());
    std::memcpy(bytes.get(), data, size < kEdidBufferSize ? size : kEdidBufferSize);
    EdidHandle edid;
    edidInit(edid, bytes.get());
    edidExercise(edid);
    checkFixChecksums(bytes.get());
    checkBuilders(bytes.get(), 1);
    checkBuilders(bytes.get(), 2);
    return 0;
}

// EDIDs come from any display on an output. Whatever the bytes, every check and lookup of the
// codec (CEA-861 and DisplayID alike) and every capability text stays inside the 384-byte buffer
// and the caller's text buffers, and the builders that repair or extend an EDID keep their own
// promises on it.
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>

#include "EdidExercise.hpp"
#include "edid/CeaLookups.hpp"
#include "edid/DetailedTiming.hpp"
#include "edid/DisplayId.hpp"
#include "edid/EdidBaseBlock.hpp"
#include "edid/EdidContainer.hpp"
#include "edid/EdidTexts.hpp"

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

// The DisplayID builders on whatever a display sent as block 1 or 2: a timing block found in
// the section grows only inside the section, a built one never past five timings, and a
// section built over the block holds both checksums.
void checkDisplayIdBuilders(const uint8_t* input, unsigned blockIndex)
{
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[kEdidBufferSize]);
    std::memcpy(bytes.get(), input, kEdidBufferSize);
    uint8_t* block = bytes.get() + blockIndex * kEdidBlockSize;
    DisplayIdHandle displayId;
    displayIdInit(displayId, block);

    DisplayIdTiming timing;
    std::memcpy(timing.bytes, input + 54, sizeof(timing.bytes));
    const DisplayIdDataBlockView found = displayIdTimingBlock(displayId);
    for (int i = 0; i < 14 && !displayIdTimingBlockAppend(found, timing).failed(); ++i) {
        assert(found.bytes() + 3 + displayIdBlockPayloadLength(found) <= block + 126);
    }

    std::unique_ptr<uint8_t[]> scratch(new uint8_t[DisplayIdDataBlockView::kMaxRoom]());
    DisplayIdDataBlockView built;
    displayIdBlockBind(built, scratch.get());
    displayIdTimingBlockInit(built);
    unsigned appended = 0;
    for (unsigned i = 0; i < 14; ++i) {
        std::memcpy(timing.bytes, input + (20 * i) % (kEdidBufferSize - 20), sizeof(timing.bytes));
        appended += displayIdTimingBlockAppend(built, timing).failed() ? 0 : 1;
    }
    assert(appended == 5 && displayIdBlockPayloadLength(built) == 100);

    std::memset(block, 0, kEdidBlockSize);
    displayIdInitBlock(displayId);
    std::unique_ptr<uint8_t[]> productBytes(new uint8_t[DisplayIdDataBlockView::kMaxRoom]());
    DisplayIdDataBlockView product;
    displayIdBlockBind(product, productBytes.get());
    displayIdProductBlockInit(product);
    displayIdProductSetName(product, reinterpret_cast<const char*>(input + 8), input[126] % 40);
    const bool productFits = !displayIdAppendBlock(displayId, product).failed();
    const bool timingsFit = !displayIdAppendBlock(displayId, built).failed();
    assert(!(productFits && timingsFit) || displayIdBlockPayloadLength(product) + 3u + 103u <= 120u);
    assert(displayIdIsValid(displayId));
    assert(edidBlockChecksumValid(block));
    EdidHandle edid;
    edidInit(edid, bytes.get());
    edidExercise(edid);
}

// The capability texts stay inside buffers of exactly the sizes they are documented for.
void checkTexts(const uint8_t* input)
{
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[kEdidBufferSize]);
    std::memcpy(bytes.get(), input, kEdidBufferSize);
    EdidHandle edid;
    edidInit(edid, bytes.get());
    const size_t sizes[] = {kEdidManufacturerTextSize, kEdidPreferredResolutionTextSize,
                            kEdidAudioInfoTextSize, kEdidMonitorNameTextSize};
    for (size_t which = 0; which < 4; ++which) {
        std::unique_ptr<char[]> text(new char[sizes[which]]);
        switch (which) {
        case 0:
            edidManufacturerText(edid, text.get());
            break;
        case 1:
            edidPreferredResolutionText(edid, text.get());
            break;
        case 2:
            edidAudioInfoText(edid, text.get());
            break;
        default:
            edidMonitorNameText(edid, text.get());
            break;
        }
        assert(strnlen(text.get(), sizes[which]) < sizes[which]);
    }
    // Every size the list may be cut at, the empty buffer included.
    const size_t infoSize = input[127] % 48;
    std::unique_ptr<char[]> info(new char[infoSize + 1]);
    info[infoSize] = 'X';
    const bool valid = edidInfoText(edid, info.get(), infoSize);
    assert(valid == edidIsValid(edid));
    assert(info[infoSize] == 'X');
    assert(infoSize == 0 || strnlen(info.get(), infoSize) < infoSize);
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
    checkDisplayIdBuilders(bytes.get(), 1);
    checkDisplayIdBuilders(bytes.get(), 2);
    checkTexts(bytes.get());
    return 0;
}

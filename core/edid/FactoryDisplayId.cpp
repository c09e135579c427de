// The DisplayID block of a built-in EDID: a product identification block and one Type I timing
// block with every listed timing, the first one preferred.
#include <cstring>

#include "edid/FactoryEdidSteps.hpp"
#include "edid/TimingDatabase.hpp"

namespace {

constexpr uint8_t kDisplayIdProductType = 3;

} // namespace

ErrorCode addDisplayIdProductBlock(DisplayIdHandle& displayId, const char* manufacturer)
{
    uint8_t bytes[DisplayIdDataBlockView::kMaxRoom] = {};
    DisplayIdDataBlockView block;
    displayIdBlockBind(block, bytes);
    displayIdProductBlockInit(block);
    // The vendor ID doubles as the product name.
    char letters[3] = {};
    const size_t length = manufacturer == nullptr ? 0 : strnlen(manufacturer, sizeof(letters));
    if (length != 0) {
        std::memcpy(letters, manufacturer, length);
    }
    displayIdProductSetManufacturerId(block, letters);
    displayIdProductSetName(block, letters, length);
    return displayIdAppendBlock(displayId, block);
}

ErrorCode addDisplayIdTimingBlock(DisplayIdHandle& displayId, const FactoryTimingEntry* timings)
{
    uint8_t bytes[DisplayIdDataBlockView::kMaxRoom] = {};
    DisplayIdDataBlockView block;
    displayIdBlockBind(block, bytes);
    displayIdTimingBlockInit(block);
    bool first = true;
    for (const FactoryTimingEntry* entry = timings; !timingListEnded(entry); ++entry) {
        const TimingRecord* record = lookupTiming(static_cast<int32_t>(entry->timingIndex));
        if (record->pixelClock == 0) {
            continue;
        }
        DisplayIdTiming timing;
        displayIdTimingFromRecord(timing, record);
        displayIdTimingSetPreferred(timing, first);
        if (displayIdTimingBlockAppend(block, timing).failed()) {
            break;
        }
        first = false;
    }
    return displayIdAppendBlock(displayId, block);
}

void buildFactoryDisplayId(uint8_t* block, const FactoryTimingEntry* timings, const char* manufacturer)
{
    DisplayIdHandle displayId;
    displayIdInit(displayId, block);
    displayIdInitBlock(displayId);
    displayIdSetProductType(displayId, kDisplayIdProductType);
    displayIdFixChecksums(displayId);
    // A block that does not fit leaves the section as the blocks before it made it.
    if (addDisplayIdProductBlock(displayId, manufacturer).failed()) {
        return;
    }
    addDisplayIdTimingBlock(displayId, timings);
}

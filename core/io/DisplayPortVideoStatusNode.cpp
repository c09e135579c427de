/*
 * Fills the DisplayPort VIDEO node from video status messages. update lets the base node apply the
 * common fields first, then copies each DP field the message carries into its property. It formats
 * sync timing into two seven-item lists and lane bits into four-item lists. Each group of list
 * edits sits between beginUpdate and endUpdate so the items change together. clearSignalStatus
 * resets the DP properties to idle values: enums at 0, sync items empty, every lane "1", lane
 * levels 1 and 2, an empty capability and empty error counters.
 */
#include "io/DisplayPortVideoStatusNode.hpp"

#include <cstdio>
#include <iterator>

#include "io/HdmiVideoStatusNode.hpp"

namespace {

// Enum numbers are the board's own; lane count names only 0, 1, 2 and 4.
const PropertyEnum::Entry linkRates[] = {{0, "-"}, {1, "RBR"}, {2, "HBR"}, {3, "HBR2"}};
const PropertyEnum::Entry laneCounts[] = {{0, "-"}, {1, "1"}, {2, "2"}, {4, "4"}};
const PropertyEnum::Entry powerStates[] = {{0, "false"}, {1, "true"}, {2, "oc"}};

// The sync lists hold five timing counts at items 0-4, the frequency at 5 and the polarity at 6;
// the lane lists hold four items.
constexpr uint32_t syncItems = 7;
constexpr uint32_t syncFrequencyItem = 5;
constexpr uint32_t syncPolarityItem = 6;
constexpr uint32_t laneItems = 4;

const char* polarity(uint16_t value)
{
    // Any nonzero value reads as positive.
    return value != 0 ? "P" : "N";
}

} // namespace

void DisplayPortVideoStatusNode::PropertyIntList::setNumber(uint32_t index, uint32_t value)
{
    char text[itemLength];
    // The buffer takes seven characters plus the terminator, so values above 9999999 are cut to
    // their first seven digits.
    std::snprintf(text, sizeof text, "%u", value);
    setItem(index, text);
}

// The output-only properties are always built and marked read-only. On inputs they are just not
// added, so update can write them on either kind of port. RxTmdsErrorCounters is added last.
DisplayPortVideoStatusNode::DisplayPortVideoStatusNode(const char* name, bool isOutput)
    : VideoStatusNode(name), dpLinkRate_(std::make_shared<PropertyEnum>("DpLinkRate", linkRates, 4)),
      dpLaneCount_(std::make_shared<PropertyEnum>("DpLaneCount", laneCounts, 4)),
      dpPower_(std::make_shared<PropertyEnum>("DpPower", powerStates, 3)),
      hsyncInfo_(std::make_shared<PropertyIntList>("HsyncInfo", syncItems)),
      vsyncInfo_(std::make_shared<PropertyIntList>("VsyncInfo", syncItems)),
      dpClockRecovery_(std::make_shared<PropertyIntList>("DpClockRecovery", laneItems)),
      dpSymbolLock_(std::make_shared<PropertyIntList>("DpSymbolLock", laneItems)),
      dpLaneLevel_(std::make_shared<PropertyIntList>("DpLaneLevel", 2)),
      dpReceiverCapability_(std::make_shared<PropertyBinary>("DpReceiverCapability")),
      rxTmdsErrorCounters_(std::make_shared<PropertyList>("RxTmdsErrorCounters", 3, 11))
{
    dpLinkRate_->setDescription("[\"-\" | \"RBR\" | \"HBR\" | \"HBR2\"] The actual bandwidth");
    dpLaneCount_->setDescription("[\"-\" | \"1\" | \"2\" | \"4\"] The actual lane count");
    dpPower_->setDescription(
        "[\"true\" | \"false\"| \"oc\"] The actual state of DP_PWR 3v3 pin. oc means overcurrent.");
    hsyncInfo_->setDescription("[<number_of_total_pixels>\";\"<number_of_active_pixels>\";\"<hsync_pulse_"
                               "width>\";\"<hsync_back_porch>"
                               "\";\"<hsync_front_porch>\";\"<hsync_frequency>\";\"<hsync_polarity>\";\"] "
                               "Describes the timing of hsync "
                               "signal");
    vsyncInfo_->setDescription("[<number_of_total_lines>\";\"<number_of_active_lines>\";\"<vsync_pulse_width>"
                               "\";\"<vsync_back_porch>\";"
                               "\"<vsync_front_porch>\";\"<vsync_frequency>\";\"<vsync_polarity>\";\"] "
                               "Describes the timing of vsync "
                               "signal");
    dpClockRecovery_->setDescription("[4*{<0|1> \";\"}] Clock recovery status on each lines.");
    dpSymbolLock_->setDescription("[4*{<0|1> \";\"}] Symbol lock status on each lines.");
    dpLaneLevel_->setDescription(
        "[<0|1|2|3>;<0|1|2|3>;] Voltage level and preemphasis level on main link lanes.");
    rxTmdsErrorCounters_->setDescription(
        "[<ch0_error_cnt>;<ch1_error_cnt>;<ch2_error_cnt>] Rx Tmds Error Counters");

    addReadOnly({dpLinkRate_, dpLaneCount_, dpPower_, hsyncInfo_, vsyncInfo_});
    const std::initializer_list<std::shared_ptr<Property>> outputOnly = {dpClockRecovery_, dpSymbolLock_,
                                                                         dpLaneLevel_, dpReceiverCapability_};
    if (isOutput) {
        addReadOnly(outputOnly);
    } else {
        for (const std::shared_ptr<Property>& property : outputOnly) {
            property->setReadOnly(true);
        }
    }
    addReadOnly({rxTmdsErrorCounters_});
    // Replaces the base node's description, since on DP this flag reports link training.
    connected().setDescription("[\"true\" | \"false\"] Indicates whether link training is succeeded or not.");
}

void DisplayPortVideoStatusNode::update(const VideoStatusInterface& status)
{
    VideoStatusNode::update(status);
    if (status.hasSignalPresent()) {
        // SignalType follows SignalPresent alone: "DP" while a signal is present, empty otherwise.
        signalType().setValue(status.getSignalPresent() ? "DP" : "");
    }
    if (status.hasDpLinkRate()) {
        dpLinkRate_->setNumericValue(static_cast<int32_t>(status.getDpLinkRate()));
    }
    if (status.hasDpLaneCount()) {
        dpLaneCount_->setNumericValue(static_cast<int32_t>(status.getDpLaneCount()));
    }
    if (status.hasDpPower()) {
        dpPower_->setNumericValue(static_cast<int32_t>(status.getDpPower()));
    }
    updateSync(status);
    if (status.hasDpClockRecovery()) {
        setLaneBits(*dpClockRecovery_, status.getDpClockRecovery());
    }
    if (status.hasDpSymbolLock()) {
        setLaneBits(*dpSymbolLock_, status.getDpSymbolLock());
    }
    if (status.hasDpSwing()) {
        // Only the low two bits are kept, so a reported 6 shows as 2; the preemphasis below is
        // treated the same way.
        dpLaneLevel_->setNumber(0, status.getDpSwing() & 3u);
    }
    if (status.hasDpPreemphasis()) {
        dpLaneLevel_->setNumber(1, status.getDpPreemphasis() & 3u);
    }
    if (status.hasDpReceiverCapability()) {
        const uint32_t size = status.getDpReceiverCapabilitySize();
        // An empty capability is stored without a data pointer.
        dpReceiverCapability_->setValue(size == 0 ? nullptr : status.getDpReceiverCapabilityData(), size);
    }
    setRxErrorCounters(*rxTmdsErrorCounters_, status);
}

// Writes an item only when the message carries it, so absent items keep their previous text. The
// horizontal frequency is never reported directly and is derived here from the vertical one.
void DisplayPortVideoStatusNode::updateSync(const VideoStatusInterface& status)
{
    struct Item {
        bool present;
        uint16_t value;
    };
    const Item horizontal[] = {
        {status.hasHNumberOfTotalPixels(), status.getHNumberOfTotalPixels()},
        {status.hasHNumberOfActivePixels(), status.getHNumberOfActivePixels()},
        {status.hasHSyncPulseWidth(), status.getHSyncPulseWidth()},
        {status.hasHSyncBackPorch(), status.getHSyncBackPorch()},
        {status.hasHSyncFrontPorch(), status.getHSyncFrontPorch()},
    };
    const Item vertical[] = {
        {status.hasVNumberOfTotalPixels(), status.getVNumberOfTotalPixels()},
        {status.hasVNumberOfActivePixels(), status.getVNumberOfActivePixels()},
        {status.hasVSyncPulseWidth(), status.getVSyncPulseWidth()},
        {status.hasVSyncBackPorch(), status.getVSyncBackPorch()},
        {status.hasVSyncFrontPorch(), status.getVSyncFrontPorch()},
    };

    hsyncInfo_->beginUpdate();
    for (uint32_t i = 0; i < std::size(horizontal); ++i) {
        if (horizontal[i].present) {
            hsyncInfo_->setNumber(i, horizontal[i].value);
        }
    }
    if (status.hasHSyncPolarity()) {
        hsyncInfo_->setItem(syncPolarityItem, polarity(status.getHSyncPolarity()));
    }
    hsyncInfo_->endUpdate();

    vsyncInfo_->beginUpdate();
    for (uint32_t i = 0; i < std::size(vertical); ++i) {
        if (vertical[i].present) {
            vsyncInfo_->setNumber(i, vertical[i].value);
        }
    }
    if (status.hasVSyncFrequency()) {
        // Tenths of a hertz; the line rate in kHz comes from the frame rate and the total lines.
        const uint16_t tenths = status.getVSyncFrequency();
        char text[PropertyIntList::itemLength];
        std::snprintf(text, sizeof text, "%.2f", tenths / 10.0);
        vsyncInfo_->setItem(syncFrequencyItem, text);
        // With a frame rate of 600 tenths and 1125 total lines, the vertical item is "60.00" and
        // the horizontal one is 600 * 1125 / 10000 = "67.50".
        const float product =
            static_cast<float>(tenths) * static_cast<float>(status.getVNumberOfTotalPixels());
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(product) / 10000.0);
        hsyncInfo_->setItem(syncFrequencyItem, text);
    }
    if (status.hasVSyncPolarity()) {
        vsyncInfo_->setItem(syncPolarityItem, polarity(status.getVSyncPolarity()));
    }
    vsyncInfo_->endUpdate();
}

// Bit n becomes item n as 0 or 1, and bits above 3 are ignored; a mask of 0b0101 gives 1;0;1;0.
void DisplayPortVideoStatusNode::setLaneBits(PropertyIntList& list, uint16_t bits)
{
    list.beginUpdate();
    for (uint32_t lane = 0; lane < laneItems; ++lane) {
        list.setNumber(lane, (bits >> lane) & 1u);
    }
    list.endUpdate();
}

void DisplayPortVideoStatusNode::clearSignalStatus()
{
    VideoStatusNode::clearSignalStatus();
    dpLinkRate_->setNumericValue(0);
    dpLaneCount_->setNumericValue(0);
    dpPower_->setNumericValue(0);
    hsyncInfo_->beginUpdate();
    vsyncInfo_->beginUpdate();
    for (uint32_t i = 0; i < syncItems; ++i) {
        hsyncInfo_->setItem(i, "");
        vsyncInfo_->setItem(i, "");
    }
    hsyncInfo_->endUpdate();
    vsyncInfo_->endUpdate();
    for (PropertyIntList* list : {dpClockRecovery_.get(), dpSymbolLock_.get()}) {
        list->beginUpdate();
        for (uint32_t lane = 0; lane < laneItems; ++lane) {
            list->setItem(lane, "1");
        }
        list->endUpdate();
    }
    dpLaneLevel_->beginUpdate();
    dpLaneLevel_->setItem(0, "1");
    dpLaneLevel_->setItem(1, "2");
    dpLaneLevel_->endUpdate();
    dpReceiverCapability_->setValue(nullptr, 0);
    for (uint32_t i = 0; i < 3; ++i) {
        rxTmdsErrorCounters_->setItem(i, "");
    }
}

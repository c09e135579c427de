/*
 * Fills the status node of an HDMI or DVI port from the board's video status messages and clears
 * it when the signal goes. update runs the base update first, then sets the signal type,
 * scrambling, clock ratio and BCH counter, each only when the message carries it. The two
 * three-channel counter lists are rewritten on every update, with an empty item for each channel
 * the message lacks. clearSignalStatus resets every field of its own to false, empty or 0.
 */
#include "io/HdmiVideoStatusNode.hpp"

#include <cstdio>

#include "io/VideoStatusTypes.hpp"

namespace {

constexpr uint32_t counterItems = 3;
// 11 characters hold any uint32_t in decimal, which is at most 10 digits; text below adds a byte
// for the terminator.
constexpr uint8_t counterLength = 11;
// The message's field number for bchErrorCount, handed to setUnsigned with the value.
constexpr uint32_t bchErrorCountField = 36;

const char* const counterHelp = "[<ch0_error_cnt>;<ch1_error_cnt>;<ch2_error_cnt>] Tmds Error Counters";
const char* const rxCounterHelp = "[<ch0_error_cnt>;<ch1_error_cnt>;<ch2_error_cnt>] Rx Tmds Error Counters";

} // namespace

void setErrorCounters(PropertyList& list, const bool present[3], const uint32_t counts[3])
{
    // The three setItem calls are bracketed so the list changes once, not once per channel.
    list.beginUpdate();
    for (uint32_t i = 0; i < counterItems; ++i) {
        // Starts empty, so an absent channel clears its item instead of keeping an old count.
        char text[counterLength + 1] = "";
        if (present[i]) {
            std::snprintf(text, sizeof text, "%u", counts[i]);
        }
        list.setItem(i, text);
    }
    list.endUpdate();
}

void setRxErrorCounters(PropertyList& list, const VideoStatusInterface& status)
{
    // All three counters are read even when absent; present decides which are shown.
    const bool present[3] = {status.hasRxChannel0ErrorCount(), status.hasRxChannel1ErrorCount(),
                             status.hasRxChannel2ErrorCount()};
    const uint32_t counts[3] = {status.getRxChannel0ErrorCount(), status.getRxChannel1ErrorCount(),
                                status.getRxChannel2ErrorCount()};
    setErrorCounters(list, present, counts);
}

HdmiVideoStatusNode::HdmiVideoStatusNode(const char* name, bool)
    : VideoStatusNode(name), scrambling_(std::make_shared<PropertyBool>("Scrambling")),
      tmdsClockRate_(std::make_shared<PropertyBool>("TmdsClockRate")),
      tmdsErrorCounters_(std::make_shared<PropertyList>("TmdsErrorCounters", counterItems, counterLength)),
      rxTmdsErrorCounters_(
          std::make_shared<PropertyList>("RxTmdsErrorCounters", counterItems, counterLength)),
      bchErrorCounter_(std::make_shared<PropertyInteger>("BchErrorCounter", 0))
{
    scrambling_->setDescription("[\"false\" | \"true\"] HDMI scrambling status");
    tmdsClockRate_->setDescription("[\"false\" | \"true\"] TMDS clock rate (false=1/10, true=1/40)");
    tmdsErrorCounters_->setDescription(counterHelp);
    rxTmdsErrorCounters_->setDescription(rxCounterHelp);
    bchErrorCounter_->setDescription("[<bch_error_cnt>] BCH ECC error counter (max 32)");
    addReadOnly({scrambling_, tmdsClockRate_, tmdsErrorCounters_, rxTmdsErrorCounters_, bchErrorCounter_});
}

void HdmiVideoStatusNode::update(const VideoStatusInterface& status)
{
    VideoStatusNode::update(status);
    if (status.hasSignalType()) {
        signalType().setValue(VideoStatusTypes::signalTypeText(status.getSignalType()));
    }
    if (status.hasEnableScrambling()) {
        scrambling_->setValue(status.getEnableScrambling());
    }
    if (status.hasTmdsClockRatio()) {
        // A ratio of 1 shows true (1/40); any other value shows false.
        tmdsClockRate_->setValue(status.getTmdsClockRatio() == 1);
    }
    const bool present[3] = {status.hasChannel0ErrorCount(), status.hasChannel1ErrorCount(),
                             status.hasChannel2ErrorCount()};
    const uint32_t counts[3] = {status.getChannel0ErrorCount(), status.getChannel1ErrorCount(),
                                status.getChannel2ErrorCount()};
    setErrorCounters(*tmdsErrorCounters_, present, counts);
    setRxErrorCounters(*rxTmdsErrorCounters_, status);
    if (status.hasBchErrorCount()) {
        setUnsigned(*bchErrorCounter_, status.getBchErrorCount(), bchErrorCountField, "bchErrorCount");
    }
}

void HdmiVideoStatusNode::clearSignalStatus()
{
    VideoStatusNode::clearSignalStatus();
    scrambling_->setValue(false);
    tmdsClockRate_->setValue(false);
    // Cleared item by item, outside a beginUpdate/endUpdate bracket.
    for (uint32_t i = 0; i < counterItems; ++i) {
        tmdsErrorCounters_->setItem(i, "");
    }
    for (uint32_t i = 0; i < counterItems; ++i) {
        rxTmdsErrorCounters_->setItem(i, "");
    }
    bchErrorCounter_->setValue(0);
}

#pragma once

#include <memory>

#include "io/VideoStatusNode.hpp"
#include "nodes/PropertyList.hpp"

// The "VIDEO" node of a port that is not DisplayPort: the base status plus the signal type,
// TMDS scrambling, clock ratio and error counters. Its own part of an update runs also after
// a clearing, so a message without signal still shows the signal type it carries.
class HdmiVideoStatusNode : public VideoStatusNode {
public:
    // isOutput makes no difference; the port passes its direction as to every status node.
    HdmiVideoStatusNode(const char* name, bool isOutput);

    using VideoStatusNode::update;
    void update(const VideoStatusInterface& status) override;
    void clearSignalStatus() override;

private:
    std::shared_ptr<PropertyBool> scrambling_;
    std::shared_ptr<PropertyBool> tmdsClockRate_;
    std::shared_ptr<PropertyList> tmdsErrorCounters_;
    std::shared_ptr<PropertyList> rxTmdsErrorCounters_;
    std::shared_ptr<PropertyInteger> bchErrorCounter_;
};

// One error-counter list of three channels from the message: "%u" of each present counter,
// empty for an absent one, notified at most once.
void setErrorCounters(PropertyList& list, const bool present[3], const uint32_t counts[3]);
void setRxErrorCounters(PropertyList& list, const VideoStatusInterface& status);

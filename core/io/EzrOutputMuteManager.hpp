#pragma once

#include "Lock/Lock.hpp"
#include "rooms/VideoSettingsInterface.hpp"

class PortConfig;
class QxPbFifoOutput;

// The output board is muted while the output itself or its current source is muted; one mute
// message goes out per change of that combination, never for the parts alone. Under the
// output's state lock, like the HDCP manager and the fake DDC.
class EzrOutputMuteManager {
public:
    // Not owned; both outlive this object.
    EzrOutputMuteManager(QxPbFifoOutput* output, Mutex& lock);
    virtual ~EzrOutputMuteManager() = default;

    // The output's own mute; sends at once when the combination changes.
    void setDestinationMute(bool on);
    // The source's mute goes into the switch message. The caller holds the state lock; null
    // leaves the message alone.
    void fillSettings(const PortConfig* config, VideoSettingsInterface& message);

    bool sentMute() const;
    // The board took a whole settings message, whose mute is false: the next combined mute
    // that is true must go out again.
    void boardUnmuted();

private:
    QxPbFifoOutput* output_;
    Mutex& lock_;
    bool destinationMute_ = false;
    bool sourceMute_ = false;
    bool sentMute_ = false;
};

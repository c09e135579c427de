/*
 * Combines the output's own mute and its source's mute by OR and records the last combined value
 * given to the board. setDestinationMute sends its own message, fillSettings adds mute to the
 * caller's switch message, and boardUnmuted resets the record after a whole settings message.
 */
#include "io/EzrOutputMuteManager.hpp"

#include "Lock/ScopedLock.hpp"
#include "PbMediaPort/Controller/Linux/PbVideoSettings.hpp"
#include "PbMediaPort/VideoSettingsMessage.pb.h"
#include "io/PortConfig.hpp"

EzrOutputMuteManager::EzrOutputMuteManager(QxPbFifoOutput* output, Mutex& lock) : output_(output), lock_(lock)
{
}

void EzrOutputMuteManager::setDestinationMute(bool on)
{
    ScopedLock hold(lock_);
    destinationMute_ = on;
    // E.g. source muted and destination turned off: the combination stays true and nothing is
    // sent.
    const bool effective = sourceMute_ || destinationMute_;
    if (effective == sentMute_) {
        return;
    }
    sentMute_ = effective;
    VideoSettingsMessage message;
    PbVideoSettings view(&message);
    view.setMute(effective);
    if (output_ != nullptr) {
        (void)view.send(*output_);
    }
}

void EzrOutputMuteManager::fillSettings(const PortConfig* config, VideoSettingsInterface& message)
{
    if (config == nullptr) {
        return;
    }
    // No lock is taken here; the caller holds it.
    sourceMute_ = config->mute;
    const bool effective = sourceMute_ || destinationMute_;
    if (effective != sentMute_) {
        sentMute_ = effective;
        message.setMute(effective);
    }
}

bool EzrOutputMuteManager::sentMute() const
{
    ScopedLock hold(lock_);
    return sentMute_;
}

void EzrOutputMuteManager::boardUnmuted()
{
    ScopedLock hold(lock_);
    // After this, a true combination differs from the record and goes out again; a false one does
    // not.
    sentMute_ = false;
}

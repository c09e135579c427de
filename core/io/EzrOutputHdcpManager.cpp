/*
 * Turns the source's HDCP version and stream type (fillSettings), the display's best version
 * (update) and the always-encrypt flag into a mode and stream type through decideLocked.
 * sendLocked sends a message of its own when that pair differs from the last recorded one, or on
 * force; fillSettings only adds changed fields to the caller's switch message. Every public entry
 * takes the state lock except fillSettings.
 */
#include "io/EzrOutputHdcpManager.hpp"

#include "Lock/ScopedLock.hpp"
#include "PbMediaPort/Controller/Linux/PbVideoSettings.hpp"
#include "PbMediaPort/VideoSettingsMessage.pb.h"
#include "io/PortConfig.hpp"

EzrOutputHdcpManager::EzrOutputHdcpManager(QxPbFifoOutput* output, Mutex& lock) : output_(output), lock_(lock)
{
}

uint32_t EzrOutputHdcpManager::modeForVersion(uint32_t version, bool strict)
{
    // Any version of 2 or more gives a 2.x mode: version 2 gives Mode22, or Mode22Strict when
    // strict.
    if (version == 0) {
        return ModeNone;
    }
    if (version == 1) {
        return Mode14;
    }
    return strict ? Mode22Strict : Mode22;
}

EzrOutputHdcpManager::Decision EzrOutputHdcpManager::decideLocked() const
{
    uint32_t mode;
    if (alwaysEncrypt_) {
        // Encrypt with the best version either end knows; never strict.
        const uint32_t version = sourceVersion_ > sinkVersion_ ? sourceVersion_ : sinkVersion_;
        mode = modeForVersion(version, false);
    } else {
        // In AUTO a nonzero source stream type makes the mode strict: version 2 with type 1 gives
        // Mode22Strict.
        mode = modeForVersion(sourceVersion_, sourceStreamType_ != 0);
    }
    uint32_t streamType = 0;
    // Mode22 in AUTO implies a source type of 0, but under always-encrypt Mode22 passes a nonzero
    // source type on.
    if (mode == Mode22Strict) {
        streamType = 1;
    } else if (mode == Mode22) {
        streamType = sourceStreamType_;
    }
    return {mode, streamType};
}

EzrOutputHdcpManager::Decision EzrOutputHdcpManager::decision() const
{
    ScopedLock hold(lock_);
    return decideLocked();
}

bool EzrOutputHdcpManager::isAlwaysEncrypt() const
{
    ScopedLock hold(lock_);
    return alwaysEncrypt_;
}

void EzrOutputHdcpManager::sendLocked(bool force)
{
    const Decision next = decideLocked();
    const bool changed = next.mode != sentMode_ || next.streamType != sentStreamType_;
    // Stored as sent even when the FIFO has no room: the board's own readback shows the truth.
    sentMode_ = next.mode;
    sentStreamType_ = next.streamType;
    // force resends an unchanged decision.
    if (!changed && !force) {
        return;
    }
    VideoSettingsMessage message;
    PbVideoSettings view(&message);
    view.setHdcpMode(next.mode);
    view.setHdcp2StreamType(next.streamType);
    if (output_ != nullptr) {
        (void)view.send(*output_);
    }
}

void EzrOutputHdcpManager::send(bool force)
{
    ScopedLock hold(lock_);
    sendLocked(force);
}

void EzrOutputHdcpManager::update(VideoStatusInterface& status)
{
    ScopedLock hold(lock_);
    // A status without the field counts as version 0, so always-encrypt then follows the source's
    // version alone.
    sinkVersion_ = status.hasMaxSupportedHdcpVersion() ? status.getMaxSupportedHdcpVersion() : 0;
    sendLocked(false);
}

void EzrOutputHdcpManager::setAlwaysEncrypt(bool on)
{
    ScopedLock hold(lock_);
    alwaysEncrypt_ = on;
    sendLocked(false);
}

void EzrOutputHdcpManager::fillSettings(const PortConfig* config, VideoSettingsInterface& message)
{
    if (config == nullptr) {
        return;
    }
    sourceVersion_ = config->hdcpVersion;
    sourceStreamType_ = config->hdcp2StreamType;
    const Decision next = decideLocked();
    // Each field is added and recorded only when it differs, so a later send sees it as already
    // sent.
    if (next.mode != sentMode_) {
        sentMode_ = next.mode;
        message.setHdcpMode(next.mode);
    }
    if (next.streamType != sentStreamType_) {
        sentStreamType_ = next.streamType;
        message.setHdcp2StreamType(next.streamType);
    }
}

/*
 * Keeps an input's PortConfig record in step with the board's messages. Each update copies the
 * fields a message carries into the extractor's state under lock_. Only when something differs
 * does it rebuild the record, hand it to the publisher's storePortConfig while still locked, and
 * ask for propagation after the lock is released. The forced settings override the reported TMDS
 * clock ratio and scrambling, and strict HDCP mode raises the stream type to 1.
 */
#include "io/EzrInputPortConfigExtractor.hpp"

#include <cstring>

#include "Lock/ScopedLock.hpp"
#include "io/AviInfoFrame.hpp"

namespace {

// Values of the forced TMDS clock ratio and scrambling choices; publishLocked leaves the record's
// field untouched for any other value.
constexpr uint32_t forceAuto = 0;
constexpr uint32_t forceEnabled = 1;
constexpr uint32_t forceDisabled = 2;

// Compares the received bytes, cut to the field's width, with the field's start and copies
// them when they differ. The field's tail past a short field stays as it was.
bool takeBytes(uint8_t* field, uint32_t width, const uint8_t* data, uint32_t size)
{
    const uint32_t count = size < width ? size : width;
    // Null data or zero bytes count as no change, so an empty field keeps the stored bytes.
    if (data == nullptr || count == 0 || std::memcmp(field, data, count) == 0) {
        return false;
    }
    std::memcpy(field, data, count);
    return true;
}

} // namespace

EzrInputPortConfigExtractor::EzrInputPortConfigExtractor(uint32_t portIndex, Publisher* publisher)
    : portIndex_(portIndex), publisher_(publisher)
{
}

void EzrInputPortConfigExtractor::update(VideoStatusInterface& status)
{
    bool changed = false;
    {
        ScopedLock hold(lock_);
        // Compared with the stored version, which strict mode may have raised: a strict HDCP
        // 1.x source then counts as a change at every status.
        if (status.hasActiveHdcpVersion() && status.getActiveHdcpVersion() != hdcpVersion_) {
            hdcpVersion_ = status.getActiveHdcpVersion();
            changed = true;
        }
        // For versions 0 and 1 the stream type comes from strict mode alone and never marks a
        // change by itself. For later versions a reported type counts only when the type after
        // strict mode differs, and only then is it remembered as reported.
        if (hdcpVersion_ <= 1) {
            // Strict passes HDCP 1.x on as 2.2 type 1.
            if (strict_ && hdcpVersion_ != 0) {
                hdcpVersion_ = 2;
                effectiveStreamType_ = 1;
            } else {
                effectiveStreamType_ = 0;
            }
        } else if (status.hasHdcp2StreamType()) {
            const uint32_t wanted = strict_ ? 1u : status.getHdcp2StreamType();
            if (wanted != effectiveStreamType_) {
                reportedStreamType_ = status.getHdcp2StreamType();
                effectiveStreamType_ = wanted;
                changed = true;
            }
        }
        if (status.hasTmdsClockRatio() && status.getTmdsClockRatio() != reportedTmdsClockRatio_) {
            reportedTmdsClockRatio_ = status.getTmdsClockRatio();
            changed = true;
        }
        if (status.hasEnableScrambling() && status.getEnableScrambling() != reportedScrambling_) {
            reportedScrambling_ = status.getEnableScrambling();
            changed = true;
        }
        if (status.hasColorSpace() && status.getColorSpace() != colorSpace_) {
            colorSpace_ = status.getColorSpace();
            changed = true;
        }
        // The InfoFrame's Y bits override a colour space reported in the same message.
        if (status.hasAviIf() &&
            takeBytes(aviInfoFrame_, aviWidth, status.getAviIfData(), status.getAviIfSize())) {
            // Read over the full stored width, so a shorter new frame is read together with the
            // old tail; data byte 1 of 0x40 has code 2 and gives colour space 1.
            colorSpace_ = AviInfoFrame::colorSpaceOf(AviInfoFrame(aviInfoFrame_, aviWidth).colorSpaceCode());
            changed = true;
        }
        if (status.hasVsIf() &&
            takeBytes(vendorInfoFrame_, vendorWidth, status.getVsIfData(), status.getVsIfSize())) {
            changed = true;
        }
        if (status.hasColorDepth() && static_cast<uint32_t>(status.getColorDepth()) != colorDepth_) {
            colorDepth_ = static_cast<uint32_t>(status.getColorDepth());
            changed = true;
        }
        if (changed) {
            publishLocked();
        }
    }
    if (changed && publisher_ != nullptr) {
        publisher_->propagatePortConfig();
    }
}

// The forced choices are compared as raw numbers, and a change to any of them rebuilds the whole
// record.
void EzrInputPortConfigExtractor::update(VideoSettingsInterface& settings)
{
    bool changed = false;
    {
        ScopedLock hold(lock_);
        if (settings.hasEnableHdmi2TmdsClockRatio() &&
            settings.getEnableHdmi2TmdsClockRatio() != forcedTmdsClockRatio_) {
            forcedTmdsClockRatio_ = settings.getEnableHdmi2TmdsClockRatio();
            changed = true;
        }
        if (settings.hasEnableScrambling() && settings.getEnableScrambling() != forcedScrambling_) {
            forcedScrambling_ = settings.getEnableScrambling();
            changed = true;
        }
        if (settings.hasMute() && settings.getMute() != mute_) {
            mute_ = settings.getMute();
            changed = true;
        }
        if (changed) {
            publishLocked();
        }
    }
    if (changed && publisher_ != nullptr) {
        publisher_->propagatePortConfig();
    }
}

void EzrInputPortConfigExtractor::update(AudioStatusInterface& status)
{
    bool changed = false;
    {
        // audio_ has the shape of the record's audio part, so publishLocked copies it whole.
        ScopedLock hold(lock_);
        if (status.hasSignalPresent() && status.getSignalPresent() != audio_.audioSignalPresent) {
            audio_.audioSignalPresent = status.getSignalPresent();
            changed = true;
        }
        if (status.hasSamplingFreq() && status.getSamplingFreq() != audio_.audioSamplingFrequency) {
            audio_.audioSamplingFrequency = status.getSamplingFreq();
            changed = true;
        }
        if (status.hasChSt() && takeBytes(audio_.audioChannelStatus, channelStatusWidth, status.getChStData(),
                                          status.getChStSize())) {
            changed = true;
        }
        if (status.hasAudioIf() && takeBytes(audio_.audioInfoFrame, audioInfoFrameWidth,
                                             status.getAudioIfData(), status.getAudioIfSize())) {
            changed = true;
        }
        if (changed) {
            publishLocked();
        }
    }
    if (changed && publisher_ != nullptr) {
        publisher_->propagatePortConfig();
    }
}

// Setting the same mode again returns without publishing. Turning strict on raises stream type 0
// to 1, and turning it off restores the last reported type. The HDCP version is left alone, so a
// 1.x source is raised to 2 only by the next video status.
void EzrInputPortConfigExtractor::setHdcpStrict(bool strict)
{
    bool changed = false;
    {
        ScopedLock hold(lock_);
        if (strict == strict_) {
            return;
        }
        strict_ = strict;
        if (strict_ && effectiveStreamType_ == 0) {
            effectiveStreamType_ = 1;
            changed = true;
        } else if (!strict_ && effectiveStreamType_ != reportedStreamType_) {
            effectiveStreamType_ = reportedStreamType_;
            changed = true;
        }
        if (changed) {
            publishLocked();
        }
    }
    if (changed && publisher_ != nullptr) {
        publisher_->propagatePortConfig();
    }
}

bool EzrInputPortConfigExtractor::isHdcpStrict() const
{
    ScopedLock hold(lock_);
    return strict_;
}

PortConfig EzrInputPortConfigExtractor::getPortConfig() const
{
    ScopedLock hold(lock_);
    return record_;
}

// Needs lock_ held. Each call rebuilds the listed fields from the current state, so the values
// stored depend only on that state and not on which message triggered the call.
void EzrInputPortConfigExtractor::publishLocked()
{
    switch (forcedTmdsClockRatio_) {
    case forceEnabled:
        record_.tmdsClockRatio = 1;
        break;
    case forceDisabled:
        record_.tmdsClockRatio = 0;
        break;
    case forceAuto:
        record_.tmdsClockRatio = reportedTmdsClockRatio_;
        break;
    default:
        break;
    }
    // With AUTO the downstream link is scrambled exactly when the source runs at 1/40; the
    // reported scrambling flag only triggers a publication.
    switch (forcedScrambling_) {
    case forceEnabled:
        record_.scrambling = true;
        break;
    case forceDisabled:
        record_.scrambling = false;
        break;
    case forceAuto:
        record_.scrambling = reportedTmdsClockRatio_ != 0;
        break;
    default:
        break;
    }
    record_.hdcpVersion = hdcpVersion_;
    record_.hdcp2StreamType = effectiveStreamType_;
    record_.mute = mute_;
    std::memcpy(record_.aviInfoFrame, aviInfoFrame_, sizeof record_.aviInfoFrame);
    std::memcpy(record_.vendorInfoFrame, vendorInfoFrame_, sizeof record_.vendorInfoFrame);
    record_.colorDepth = colorDepth_;
    record_.colorSpace = colorSpace_;
    record_.audio = audio_;
    if (publisher_ != nullptr) {
        publisher_->storePortConfig(record_);
    }
}

#pragma once

#include <cstdint>

#include "Lock/Lock.hpp"
#include "io/HdcpSettingInterfaces.hpp"
#include "io/PortConfig.hpp"
#include "rooms/AudioStatusInterface.hpp"
#include "rooms/VideoSettingsInterface.hpp"
#include "rooms/VideoStatusInterface.hpp"

// Turns what an input board reports about the incoming signal (video status, the settings it
// reads back, audio status) into the input's PortConfig record, and publishes the record when
// the record changed. In strict mode ("HdcpVersion" 3) a source with HDCP 1.x is passed on as
// version 2 with stream type 1.
//
// The updates run on the I/O thread, setHdcpStrict on a protocol thread: the state has a lock
// of its own. The record is stored while that lock is held, so records are stored in the order
// they were built; the push to the outputs runs after it is released.
class EzrInputPortConfigExtractor : public VideoStatusUpdateInterface,
                                    public VideoSettingsUpdaterInterface,
                                    public AudioStatusUpdateInterface,
                                    public HdcpStrictInterface {
public:
    // Where a rebuilt record goes.
    class Publisher {
    public:
        virtual ~Publisher() = default;
        // Under the extractor's lock: store the record, take no other lock but a leaf one.
        virtual void storePortConfig(const PortConfig& config) = 0;
        // Without any lock of the extractor: hand the stored record to the outputs fed.
        virtual void propagatePortConfig() = 0;
    };

    // Field widths of the record; longer received fields are cut to them.
    static constexpr uint32_t aviWidth = sizeof PortConfig::aviInfoFrame;
    static constexpr uint32_t vendorWidth = sizeof PortConfig::vendorInfoFrame;
    static constexpr uint32_t channelStatusWidth = sizeof PortAudioConfig::audioChannelStatus;
    static constexpr uint32_t audioInfoFrameWidth = sizeof PortAudioConfig::audioInfoFrame;

    // publisher: not owned, may be null (the record is then only kept).
    EzrInputPortConfigExtractor(uint32_t portIndex, Publisher* publisher);

    void update(VideoStatusInterface& status) override;
    void update(VideoSettingsInterface& settings) override;
    void update(AudioStatusInterface& status) override;
    // Any thread: the input's "HdcpVersion" is 3 (HDCP 2.2 strict) or not.
    void setHdcpStrict(bool strict) override;
    bool isHdcpStrict() const;

    // A copy of the last record built.
    PortConfig getPortConfig() const;
    uint32_t getPortIndex() const { return portIndex_; }

private:
    // Under lock_: rebuilds the record and stores it with the publisher.
    void publishLocked();

    mutable Mutex lock_;
    uint32_t reportedTmdsClockRatio_ = 0;
    bool reportedScrambling_ = false;
    uint32_t hdcpVersion_ = 0; // passed on
    uint32_t effectiveStreamType_ = 0;
    uint32_t reportedStreamType_ = 0;
    uint32_t forcedTmdsClockRatio_ = 0; // ForceMode: 0 auto, 1 enabled, 2 disabled
    uint32_t forcedScrambling_ = 0;
    bool mute_ = false;
    uint8_t aviInfoFrame_[aviWidth] = {};
    uint8_t vendorInfoFrame_[vendorWidth] = {};
    uint32_t colorDepth_ = 0;
    uint32_t colorSpace_ = PortConfig::noColorSpace;
    PortAudioConfig audio_;
    PortConfig record_;
    uint32_t portIndex_;
    bool strict_ = false;
    Publisher* publisher_;
};

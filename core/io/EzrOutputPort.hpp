#pragma once

#include <memory>

#include "Lock/Lock.hpp"
#include "io/EzrIoPort.hpp"

class EzrOutputFakeDdc;
class EzrOutputHdcpManager;
class EzrOutputMuteManager;

// The port of an output board. Beside the port core it tells the board what a newly switched
// source needs (expected TMDS clock ratio and scrambling, HDCP mode and stream type, mute),
// decides its HDCP protection from its own status and setting, and mutes the board while the
// output or its source is muted.
//
// The three deciders share one state lock per output: switching threads, the I/O thread and
// protocol threads reach them at once, and the board must end with what follows from the last
// configuration, mute and status. The lock is held into the output FIFO (its own leaf lock),
// never into the crosspoint.
class EzrOutputPort : public EzrIoPort {
public:
    // setup.isOutput is forced to true.
    explicit EzrOutputPort(const Setup& setup);
    ~EzrOutputPort() override;

    // The board gets {portHardwareIndex 0} before the switch (port core); after it, one
    // message with what changed for the new source, empty when nothing did or config is null.
    void setPortConfig(const PortConfig* config) override;
    void sendInitialSettings() override;

    EzrOutputHdcpManager& hdcpManager() { return *hdcp_; }
    EzrOutputFakeDdc& fakeDdc() { return *fakeDdc_; }
    EzrOutputMuteManager& muteManager() { return *mute_; }

protected:
    void attachLeadingListeners() override;
    // An output never sends a mute of its own: the mute manager decides.
    void sendMute(bool on) override;
    void onVideoSettingsSent() override;

private:
    static Setup asOutput(Setup setup);

    Mutex stateLock_;
    std::unique_ptr<EzrOutputFakeDdc> fakeDdc_;
    std::unique_ptr<EzrOutputHdcpManager> hdcp_;
    std::unique_ptr<EzrOutputMuteManager> mute_;
};

#pragma once

#include <cstdint>

#include "Lock/Lock.hpp"
#include "io/HdcpSettingInterfaces.hpp"
#include "rooms/VideoSettingsInterface.hpp"
#include "rooms/VideoStatusInterface.hpp"

class PortConfig;
class QxPbFifoOutput;

// Decides which HDCP protection an output board applies (hdcpMode of the 96 message) and
// which HDCP 2.x stream type it announces, from the switched source's configuration, the
// display's best version (maxSupportedHdcpVersion of the output's own status) and the output's
// "HdcpMode" setting. A decision goes out only when it changes, except on the initial settings.
//
// The state is shared by the I/O thread (status), the switching threads (fillSettings) and the
// protocol threads (setAlwaysEncrypt), so it lives under the output's state lock, which the
// output port also holds around its switch message. The lock is never held into the crosspoint.
class EzrOutputHdcpManager : public VideoStatusUpdateInterface, public AlwaysEncryptInterface {
public:
    // hdcpMode numbers of the video settings message.
    enum Mode : uint32_t { ModeNone = 0, Mode14 = 1, Mode22 = 2, Mode22Strict = 3 };
    static constexpr uint32_t noModeSent = 0xFFFFFFFFu;

    struct Decision {
        uint32_t mode;
        uint32_t streamType;
    };

    // output and lock are not owned and outlive the manager.
    EzrOutputHdcpManager(QxPbFifoOutput* output, Mutex& lock);

    // I/O thread, the output's own video status: the display's best version.
    void update(VideoStatusInterface& status) override;
    // The switch message of a new source configuration; null leaves message and state alone.
    // The caller holds the output's state lock.
    void fillSettings(const PortConfig* config, VideoSettingsInterface& message);
    // "HdcpMode": true is "ALWAYS", false "AUTO".
    void setAlwaysEncrypt(bool on) override;
    // Sends the decision when it changed, or always with force.
    void send(bool force);

    static uint32_t modeForVersion(uint32_t version, bool strict);
    Decision decision() const;
    bool isAlwaysEncrypt() const;

private:
    Decision decideLocked() const;
    void sendLocked(bool force);

    QxPbFifoOutput* output_;
    Mutex& lock_;
    uint32_t sourceVersion_ = 0;
    uint32_t sourceStreamType_ = 0;
    uint32_t sinkVersion_ = 0;
    uint32_t sentMode_ = noModeSent; // the first decision always counts as a change
    uint32_t sentStreamType_ = 0;
    bool alwaysEncrypt_ = false;
};

#pragma once

#include "Lock/Lock.hpp"
#include "io/PortConfig.hpp"
#include "rooms/VideoSettingsInterface.hpp"

class QxPbFifoOutput;

// What the output board is to expect of the new source's link: the TMDS clock ratio and the
// scrambling, taken from the last source configuration that changed them (or its HDCP
// version). Under the output's state lock, like the HDCP and mute managers.
class EzrOutputFakeDdc {
public:
    // Not owned; both outlive this object.
    EzrOutputFakeDdc(QxPbFifoOutput* output, Mutex& lock);
    virtual ~EzrOutputFakeDdc() = default;

    // The caller holds the state lock. Null leaves the message alone.
    void fillSettings(const PortConfig* config, VideoSettingsInterface& message);
    // The initial settings: the last expected values again (false and 1/10 before any).
    void resendExpected();

    PortConfig lastConfig() const;

private:
    QxPbFifoOutput* output_;
    Mutex& lock_;
    PortConfig last_;
};

/*
 * Keeps the last source configuration that changed the scrambling, TMDS clock ratio or HDCP
 * version, adds the expected scrambling and ratio to the switch message when they changed, and
 * resends them for the initial settings. last_ is read and written only under the output's shared
 * state lock, which fillSettings expects its caller to hold.
 */
#include "io/EzrOutputFakeDdc.hpp"

#include "Lock/ScopedLock.hpp"
#include "PbMediaPort/Controller/Linux/PbVideoSettings.hpp"
#include "PbMediaPort/VideoSettingsMessage.pb.h"

EzrOutputFakeDdc::EzrOutputFakeDdc(QxPbFifoOutput* output, Mutex& lock) : output_(output), lock_(lock)
{
}

void EzrOutputFakeDdc::fillSettings(const PortConfig* config, VideoSettingsInterface& message)
{
    if (config == nullptr) {
        return;
    }
    // A change of the HDCP version alone resends the expected values as well: the board
    // renegotiates the link with the new protection.
    if (config->scrambling == last_.scrambling && config->tmdsClockRatio == last_.tmdsClockRatio &&
        config->hdcpVersion == last_.hdcpVersion) {
        return;
    }
    // The whole configuration is copied; lastConfig returns that copy.
    last_ = *config;
    message.setExpectedScrambling(config->scrambling);
    message.setExpectedTmdsClockRatio(config->tmdsClockRatio);
}

void EzrOutputFakeDdc::resendExpected()
{
    ScopedLock hold(lock_);
    VideoSettingsMessage message;
    PbVideoSettings view(&message);
    view.setExpectedScrambling(last_.scrambling);
    view.setExpectedTmdsClockRatio(last_.tmdsClockRatio);
    // With a null output the message is built but nothing is sent.
    if (output_ != nullptr) {
        (void)view.send(*output_);
    }
}

PortConfig EzrOutputFakeDdc::lastConfig() const
{
    ScopedLock hold(lock_);
    return last_;
}

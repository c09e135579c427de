/*
 * Keeps the last status word written to the crosspoint port and merges each message's four flags
 * into it, writing the port only when the word changes.
 */
#include "io/VideoStatusPortStatusGenerator.hpp"

#include "crosspoint/PhysicalPort.hpp"

namespace {

// Clears the two bits at shift, then sets 3 for yes or 2 for no. Example: 0xAA with connected true
// at shift 0 becomes 0xA8 | 3 = 0xAB.
uint16_t withField(uint16_t word, unsigned shift, bool yes)
{
    const uint16_t cleared = static_cast<uint16_t>(word & ~(3u << shift));
    return static_cast<uint16_t>(cleared | ((yes ? 3u : 2u) << shift));
}

} // namespace

VideoStatusPortStatusGenerator::VideoStatusPortStatusGenerator(PhysicalPort* port) : port_(port)
{
    if (port_ != nullptr) {
        port_->setStatus(status_);
    }
}

void VideoStatusPortStatusGenerator::update(VideoStatusInterface& status)
{
    uint16_t word = status_;
    if (status.hasConnected()) {
        word = withField(word, 0, status.getConnected());
    }
    if (status.hasSignalPresent()) {
        word = withField(word, 2, status.getSignalPresent());
    }
    if (status.hasActiveHdcpVersion()) {
        // Any non-zero HDCP version counts as active.
        word = withField(word, 4, status.getActiveHdcpVersion() != 0);
    }
    if (status.hasEmbeddedAudioPresent()) {
        word = withField(word, 6, status.getEmbeddedAudioPresent());
    }
    // An unchanged word writes nothing to the port.
    if (word == status_) {
        return;
    }
    status_ = word;
    if (port_ != nullptr) {
        port_->setStatus(status_);
    }
}

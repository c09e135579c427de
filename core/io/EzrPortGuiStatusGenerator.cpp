/*
 * Derives a port's four-bit front-panel summary from each video status update and writes it to the
 * crosspoint only when it changes. update remembers the last reported signal presence, because a
 * message may leave it out, then asks nextWord for the new word. nextWord returns 0 without a
 * signal; otherwise it edits only the bits that the message has fields for and keeps the rest of
 * the current word.
 */
#include "io/EzrPortGuiStatusGenerator.hpp"

#include "crosspoint/PhysicalPort.hpp"

namespace {

constexpr uint32_t signalTypeDvi = 1;
constexpr uint32_t signalTypeHdmi = 2;
constexpr float highClockMHz = 300.0f;

} // namespace

EzrPortGuiStatusGenerator::EzrPortGuiStatusGenerator(PhysicalPort* port, bool isDisplayPort)
    : port_(port), isDisplayPort_(isDisplayPort)
{
}

uint32_t EzrPortGuiStatusGenerator::nextWord(uint32_t current, bool signalPresent, bool isDisplayPort,
                                             const VideoStatusInterface& status)
{
    if (!signalPresent) {
        return 0;
    }
    uint32_t word = current;
    if (isDisplayPort) {
        if (status.hasDpLinkRate()) {
            static constexpr uint32_t rates[] = {0x0, 0xA, 0xB, 0xF};
            const uint32_t rate = status.getDpLinkRate();
            // The low four bits are replaced, and a rate of 4 or more gives 0: rate 2 (HBR2) gives
            // 0xF, rate 1 gives 0xB.
            word = (word & ~0xFu) | (rate < 4 ? rates[rate] : 0u);
        }
        return word;
    }
    if (status.hasSignalType()) {
        // The type bits are cleared first, so a type other than DVI or HDMI leaves them 0.
        word &= ~0x3u;
        if (status.getSignalType() == signalTypeDvi) {
            word |= 0x2u;
        } else if (status.getSignalType() == signalTypeHdmi) {
            word |= 0x3u;
        }
    }
    if (status.hasPixelClock()) {
        word &= ~0xCu;
        // A NaN clock is no class at all: neither comparison holds.
        const float clock = status.getPixelClock();
        if (clock < highClockMHz) {
            word |= 0x8u;
        } else if (clock >= highClockMHz && status.getSignalType() == signalTypeHdmi) {
            word |= 0xCu;
        }
    }
    return word;
}

void EzrPortGuiStatusGenerator::update(VideoStatusInterface& status)
{
    if (status.hasSignalPresent()) {
        signalPresent_ = status.getSignalPresent();
    }
    if (port_ == nullptr) {
        return;
    }
    const uint32_t current = port_->getPortStatus().getGuiStatus();
    const uint32_t next = nextWord(current, signalPresent_, isDisplayPort_, status);
    // No write when the word is unchanged.
    if (next != current) {
        port_->setGuiStatus(next);
    }
}

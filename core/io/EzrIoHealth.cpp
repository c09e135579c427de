/*
 * Builds a port's thirteen analog measurements from one limits table and chains them in channel
 * order. It then chooses which channels join the health node and which get their lower limits set
 * to unshownLimit. DisplayPort outputs show channels 3 and 8–12 with their own limits. Other ports
 * choose by direction, chip kind, analog audio and DisplayPort. Each status message updates every
 * channel except channel 1 on inputs. Later settings updates restore or lower the lower limits of
 * channels 1 and 6.
 */
#include "io/EzrIoHealth.hpp"

#include "hardware/health/HealthNode.hpp"

namespace {

// One row per channel. The warning band lies inside the error band, and only the temperature row
// has hysteresis.
struct ChannelLimits {
    MeasurementKind kind;
    float nominal;
    float warningLow;
    float warningHigh;
    float errorLow;
    float errorHigh;
    float hysteresis;
};

// Chain order is channel order; channels 4 and 5 both read power1V3.
constexpr ChannelLimits limits[EzrIoHealth::channelCount] = {
    {MeasurementTemperature, 40.0f, 0.0f, 70.0f, 0.0f, 80.0f, 2.0f}, // temperature
    {MeasurementVoltage, 5.0f, 4.7f, 5.3f, 4.5f, 5.5f, 0.0f},        // hdmi5V
    {MeasurementVoltage, 5.0f, 4.7f, 5.3f, 4.5f, 5.5f, 0.0f},        // power5V
    {MeasurementVoltage, 3.3f, 3.1f, 3.5f, 2.9f, 3.5f, 0.0f},        // power3V3
    {MeasurementVoltage, 1.3f, 1.1f, 1.4f, 1.0f, 1.5f, 0.0f},        // power1V3
    // The same field again: a healthy board reports its 1.3 V rail there, so it is held to that
    // rail's limits; the 1.0 nominal only names it.
    {MeasurementVoltage, 1.0f, 1.1f, 1.4f, 1.0f, 1.5f, 0.0f}, // power1V3 as "1V0"
    {MeasurementVoltage, 3.3f, 3.1f, 3.5f, 2.9f, 3.5f, 0.0f}, // audio3V3
    {MeasurementVoltage, 1.2f, 1.1f, 1.3f, 1.0f, 1.4f, 0.0f}, // power1V2
    {MeasurementVoltage, 1.1f, 1.0f, 1.2f, 0.9f, 1.5f, 0.0f}, // power1v1
    {MeasurementVoltage, 1.5f, 1.4f, 1.6f, 1.3f, 1.7f, 0.0f}, // power1v5
    {MeasurementVoltage, 2.5f, 2.4f, 2.6f, 2.3f, 2.7f, 0.0f}, // power2v5
    {MeasurementVoltage, 3.3f, 3.2f, 3.4f, 3.1f, 3.5f, 0.0f}, // dp3v3
    {MeasurementVoltage, 3.3f, 3.2f, 3.4f, 3.1f, 3.5f, 0.0f}, // au3v3
};

// An enable5V value of 1 restores channel 1's table lower limits. Audio modes 2 and 3 restore
// channel 6's.
constexpr uint32_t forceEnabled = 1;
constexpr uint32_t audioModeAnalog = 2;
constexpr uint32_t audioModeHdmiAnalog = 3;

} // namespace

EzrIoHealth::EzrIoHealth(const Setup& setup)
    : isOutput_(setup.isOutput), isDisplayPort_(setup.chipKind == EzrIoPortChipKind::Dp)
{
    // With no timer service given, the HealthNode is default-constructed.
    node_ = setup.timers != nullptr ? std::make_shared<HealthNode>(*setup.timers)
                                    : std::make_shared<HealthNode>();
    for (uint32_t channel = 0; channel < channelCount; ++channel) {
        const ChannelLimits& l = limits[channel];
        measurements_[channel] =
            std::make_unique<AnalogMeasurement>(l.kind, setup.access, channel, l.nominal, l.warningLow,
                                                l.warningHigh, l.errorLow, l.errorHigh, l.hysteresis);
        measurements_[channel]->setLog(setup.log);
        // Each measurement is appended to the one before it, forming the chain 0→1→…→12 whatever
        // the port.
        if (channel > 0) {
            measurements_[channel - 1]->append(*measurements_[channel]);
        }
    }
    // Temperature is shown on every port.
    show(0);
    // DisplayPort outputs override the table limits. For example, channel 8's 1.0–1.2 warning band
    // becomes 0.95–1.15. The early return skips the general selection below, so these ports never
    // watch the audio mode.
    if (isOutput_ && isDisplayPort_) {
        for (uint32_t channel : {3u, 8u, 9u, 10u, 11u, 12u}) {
            show(channel);
        }
        for (uint32_t channel : {1u, 2u, 4u, 5u, 6u, 7u}) {
            hideLow(channel);
        }
        setLimits(3, 3.1f, 3.5f, 2.9f, 3.6f);
        setLimits(8, 0.95f, 1.15f, 0.9f, 1.2f);
        setLimits(9, 1.35f, 1.65f, 1.3f, 1.7f);
        setLimits(10, 2.35f, 2.65f, 2.3f, 2.7f);
        setLimits(11, 3.1f, 3.5f, 2.9f, 3.6f);
        setLimits(12, 3.1f, 3.5f, 2.9f, 3.6f);
        return;
    }
    // The 5 V output channel is shown only on outputs that are not audio-only.
    if (isOutput_ && !setup.audioOnly) {
        show(1);
    } else {
        hideLow(1);
    }
    show(2);
    show(3);
    // The Ep chip shows channel 4. Other chips show channel 5, which reads the same field, so only
    // one of the two is ever shown.
    if (setup.chipKind == EzrIoPortChipKind::Ep) {
        show(4);
        hideLow(5);
    } else {
        show(5);
        hideLow(4);
    }
    if (setup.hasAnalogAudio) {
        show(6);
    } else {
        hideLow(6);
    }
    // Only non-DisplayPort ports reach this branch's else, so only they let the audio mode move
    // channel 6's limits.
    if (isDisplayPort_) {
        show(7);
    } else {
        watchesAudioMode_ = true;
        hideLow(7);
    }
    // Channels 8–12 stay hidden on every port except DisplayPort outputs.
    for (uint32_t channel = 8; channel < channelCount; ++channel) {
        hideLow(channel);
    }
}

EzrIoHealth::~EzrIoHealth()
{
    // No refresh may run on the measurements while they go.
    node_->stopRefreshing();
}

// Only shown channels join the node. Hidden ones are still updated through the chain.
void EzrIoHealth::show(uint32_t channel)
{
    node_->addMeasurement(*measurements_[channel]);
}

// The lower limits move to -0.1 so that a reading of 0 stays above them. Upper limits are kept.
void EzrIoHealth::hideLow(uint32_t channel)
{
    measurements_[channel]->setWarningLow(unshownLimit);
    measurements_[channel]->setErrorLow(unshownLimit);
}

void EzrIoHealth::setLimits(uint32_t channel, float warningLow, float warningHigh, float errorLow,
                            float errorHigh)
{
    AnalogMeasurement& m = *measurements_[channel];
    m.setWarningLow(warningLow);
    m.setWarningHigh(warningHigh);
    m.setErrorLow(errorLow);
    m.setErrorHigh(errorHigh);
}

void EzrIoHealth::onStatusMessage(const StatusMessage&)
{
    // Channel 1 (the 5 V towards the display) exists on outputs only; 7 is read before 5.
    static constexpr uint32_t order[] = {0, 1, 2, 3, 4, 7, 5, 6, 8, 9, 10, 11, 12};
    // On inputs channel 1 is skipped, so it is never updated there.
    for (uint32_t channel : order) {
        if (channel == 1 && !isOutput_) {
            continue;
        }
        measurements_[channel]->update();
    }
}

void EzrIoHealth::update(VideoSettingsInterface& settings)
{
    // Settings without enable5V leave channel 1's limits as they are.
    if (!settings.hasEnable5V()) {
        return;
    }
    // Only the value 1 restores the 4.7 and 4.5 lower limits. Any other value lowers them to -0.1.
    if (settings.getEnable5V() == forceEnabled) {
        measurements_[1]->setWarningLow(limits[1].warningLow);
        measurements_[1]->setErrorLow(limits[1].errorLow);
    } else {
        hideLow(1);
    }
}

void EzrIoHealth::update(AudioSettingsInterface& settings)
{
    // Mode 2 or 3 restores channel 6's 3.1 and 2.9 lower limits; other modes lower them. This can
    // override the choice the constructor made from hasAnalogAudio.
    if (!watchesAudioMode_ || !settings.hasAudioMode()) {
        return;
    }
    const uint32_t mode = settings.getAudioMode();
    if (mode == audioModeAnalog || mode == audioModeHdmiAnalog) {
        measurements_[6]->setWarningLow(limits[6].warningLow);
        measurements_[6]->setErrorLow(limits[6].errorLow);
    } else {
        hideLow(6);
    }
}

#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "EzrPbCommon/Controller/Linux/PbStatusMessageReceiverMeasurementAccessor.hpp"
#include "hardware/health/AnalogMeasurement.hpp"
#include "io/EzrIoPort.hpp"
#include "rooms/AudioSettingsInterface.hpp"
#include "rooms/VideoSettingsInterface.hpp"

class HealthNode;
class TimerService;

// A port's "HEALTH": the temperature and supply voltages its board reports (type 52), each a
// measurement with limits. All 13 channels stay in one chain so that the names do not depend
// on the port; a quantity the port does not show is still updated, with its low limits at
// -0.1 so that its 0 raises no alarm. The board's 5 V output and audio routing move some lower
// limits. Everything runs on the I/O thread; each value and limit is written whole.
class EzrIoHealth : public PbStatusMessageReceiverMeasurementAccessor::Callback,
                    public VideoSettingsUpdaterInterface,
                    public AudioSettingsUpdaterInterface {
public:
    static constexpr uint32_t channelCount = 13;
    static constexpr float unshownLimit = -0.1f;

    struct Setup {
        AnalogMeasurementAccessInterface* access = nullptr; // the port's status accessor, not owned
        bool isOutput = false;
        EzrIoPortChipKind chipKind = EzrIoPortChipKind::Ep;
        bool hasAnalogAudio = false; // the frame does not mark the port video only
        bool audioOnly = false;
        TimerService* timers = nullptr; // the process-wide service when null
        Log* log = nullptr;             // the measurements' log; the "HEALTH" log when null
    };

    explicit EzrIoHealth(const Setup& setup);
    ~EzrIoHealth() override;
    EzrIoHealth(const EzrIoHealth&) = delete;
    EzrIoHealth& operator=(const EzrIoHealth&) = delete;

    const std::shared_ptr<HealthNode>& healthNode() const { return node_; }
    // Channel 0's last value; 0 before the first status.
    float temperature() const { return measurements_[0]->value(); }
    AnalogMeasurement& measurement(uint32_t channel) { return *measurements_[channel]; }

    void onStatusMessage(const StatusMessage& message) override;
    // The board's enable5V moves the 5 V output's lower limits.
    void update(VideoSettingsInterface& settings) override;
    // The board's audioMode moves the audio supply's lower limits (non-DisplayPort ports).
    void update(AudioSettingsInterface& settings) override;

private:
    void show(uint32_t channel);
    void hideLow(uint32_t channel);
    void setLimits(uint32_t channel, float warningLow, float warningHigh, float errorLow, float errorHigh);

    bool isOutput_;
    bool isDisplayPort_;
    bool watchesAudioMode_ = false;
    std::array<std::unique_ptr<AnalogMeasurement>, channelCount> measurements_;
    std::shared_ptr<HealthNode> node_;
};

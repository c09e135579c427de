#pragma once

#include <atomic>
#include <cstdint>

#include "hardware/health/AnalogMeasurement.hpp"
#include "hardware/health/AnalogMeasurementAccessInterface.hpp"
#include "hardware/health/HealthNode.hpp"

class Log;

// /SYS/CECU/HEALTH: the control unit's own sensors, read from sysfs once a second. Variants:
// the i.MX6 processor's thermal zone (48x48), or the analog converters with the board's
// thermistor and supply rails (VF50 with MultiU and 1U on top). A reading that cannot be taken
// (file missing, unreadable, no number) is unknown (NaN), as is what is computed from it.
//
// Readings are written on the refreshing thread and read by the run loop (getTemperature)
// without a lock: each is one atomic float.
class EzrCecuHealthNodeCommon : public HealthNode, public AnalogMeasurementAccessInterface {
public:
    static constexpr const char* thermalZoneFile = "/sys/class/thermal/thermal_zone0/temp";
    static constexpr const char* converter1Channel1File =
        "/sys/devices/platform/soc/soc:aips-bus@40080000/400bb000.adc/iio:device1/in_voltage1_raw";
    static constexpr const char* converter1Channel3File =
        "/sys/devices/platform/soc/soc:aips-bus@40080000/400bb000.adc/iio:device1/in_voltage3_raw";
    static constexpr const char* converter1Channel5File =
        "/sys/devices/platform/soc/soc:aips-bus@40080000/400bb000.adc/iio:device1/in_voltage5_raw";
    static constexpr const char* converter0Channel3File =
        "/sys/devices/platform/soc/soc:aips-bus@40000000/4003b000.adc/iio:device0/in_voltage3_raw";
    // Volts per converter count: 3.3 V over 4095 counts.
    static constexpr float voltsPerCount = 0.0008058608f;

    // The control unit's temperature as of the last refresh: 0 before the first, NaN while
    // unknown.
    virtual float getTemperature() = 0;
    float readValue(uint32_t channel) override;
    uint32_t getChannelCount() override { return channelCount_; }
    const char* getSourceName() override { return "CECU"; }

    // The number in a sysfs file; NaN when there is none (see sysfsNumber::readUnsigned).
    static float readUnsignedFromFile(const char* path);
    // The board thermistor's temperature for a converter count (NaN stays NaN).
    static float thermistorTemperature(float counts);

protected:
    // log: where the measurements' state changes go; null is the pool's "HEALTH" log.
    EzrCecuHealthNodeCommon(TimerService& timers, Log* log);

    uint8_t allocateChannel() { return channelCount_++; }
    // Links the measurement behind the chain's last one and shows it.
    void addToChain(AnalogMeasurement& measurement);

private:
    uint8_t channelCount_ = 0;
    Log* log_;
    Measurement* last_ = nullptr;
};

// The i.MX6 control unit: the processor's thermal zone.
class EzrCecuHealthNode48x48 : public EzrCecuHealthNodeCommon {
public:
    explicit EzrCecuHealthNode48x48(TimerService& timers = *TimerService::getInstance(), Log* log = nullptr);
    ~EzrCecuHealthNode48x48() override;

    float getTemperature() override { return processorTemperature_.load(); }
    float readValue(uint32_t channel) override;
    void refresh() override;

private:
    std::atomic<float> processorTemperature_{0.0f};
    AnalogMeasurement temperature_;
};

// The converters' control unit: board thermistor, 5 V rail and its sense reading.
class EzrCecuHealthNodeVF50 : public EzrCecuHealthNodeCommon {
public:
    float getTemperature() override { return boardTemperature_.load(); }
    float readValue(uint32_t channel) override;
    void refresh() override;

protected:
    EzrCecuHealthNodeVF50(TimerService& timers, Log* log);

private:
    std::atomic<float> boardTemperature_{0.0f};
    std::atomic<float> fiveVolt_{0.0f};
    std::atomic<float> sense_{0.0f};
    AnalogMeasurement temperature_;
    AnalogMeasurement fiveVoltMeasurement_;
    AnalogMeasurement senseMeasurement_;
};

// VF50 and the core voltage (converter 1 channel 3); the frames differ in its rail.
class EzrCecuHealthNodeCoreVoltage : public EzrCecuHealthNodeVF50 {
public:
    float readValue(uint32_t channel) override;
    void refresh() override;

protected:
    EzrCecuHealthNodeCoreVoltage(TimerService& timers, Log* log, float nominal, float warningLow,
                                 float warningHigh, float errorLow, float errorHigh);

private:
    std::atomic<float> coreVoltage_{0.0f};
    AnalogMeasurement coreMeasurement_;
};

// Multi-height frames: a 1.2 V core.
class EzrCecuHealthNodeMultiU : public EzrCecuHealthNodeCoreVoltage {
public:
    explicit EzrCecuHealthNodeMultiU(TimerService& timers = *TimerService::getInstance(), Log* log = nullptr);
    ~EzrCecuHealthNodeMultiU() override;
};

// The 1U frame: a 1.8 V core.
class EzrCecuHealthNode1U : public EzrCecuHealthNodeCoreVoltage {
public:
    explicit EzrCecuHealthNode1U(TimerService& timers = *TimerService::getInstance(), Log* log = nullptr);
    ~EzrCecuHealthNode1U() override;
};

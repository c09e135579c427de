#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "hardware/health/AnalogMeasurement.hpp"
#include "hardware/health/AnalogMeasurementAccessInterface.hpp"
#include "hardware/health/ChipTemperatureInterface.hpp"
#include "hardware/health/HealthNode.hpp"

class Emc2300;
class Log;

// /SYS/HSMB/HEALTH: the switching board's hardware monitor (three temperatures, the 3.3 V rail
// and one more rail) and, in the larger frames, the crosspoint chips' temperatures. Variants
// differ in the second rail and the chips. A failed monitor read, and the monitor's no-reading
// code, are unknown (NaN); each failed read is logged every second while it lasts.
//
// Reads run on the refreshing thread; getMaxTemperature is read by the run loop without a lock
// (the measurement values are atomic). The monitor is shared with the fan control; its register
// transfers run under the bus lock.
class EzrHsmbHealthNodeCommon : public HealthNode, public AnalogMeasurementAccessInterface {
public:
    static constexpr int chipFaultyHigh = 125; // the chips' scale ends: a broken sensor
    static constexpr int chipFaultyLow = -55;

    // Does nothing here and in the 1U variants; the chip variants read through chips (not
    // owned; outlives the node), null until set.
    virtual void setCrosspoint(ChipTemperatureInterface* chips);
    float readValue(uint32_t channel) override;
    uint32_t getChannelCount() override { return 5; }
    const char* getSourceName() override { return "HSMB"; }
    // The hottest of the board's temperatures as of the last refresh; NaN when any of them is
    // unknown or a chip reports the end of its scale.
    float getMaxTemperature();
    void refresh() override;

protected:
    // monitor: not owned. log: the hardware lines and the measurements' state changes; null
    // for the core log and the pool's "HEALTH" log.
    EzrHsmbHealthNodeCommon(Emc2300* monitor, TimerService& timers, Log* log);

    // Chains and shows the common measurements, then the variant's in the order given.
    void addToChain(AnalogMeasurement& measurement);
    // Monitor voltage input times factor; NaN (logged with the rail's name) when it fails.
    float readRail(uint32_t input, float factor, const char* railName);
    // A chip's temperature through the crosspoint, with its warnings; 0 without a crosspoint.
    float readChip(uint8_t chip);
    // Chip measurements taken into the maximum.
    void addChipMeasurement(AnalogMeasurement& measurement) { chipMeasurements_.push_back(&measurement); }
    Log* hardwareLog();

    std::atomic<ChipTemperatureInterface*> chips_{nullptr};

private:
    float readSensor(uint32_t sensor);

    AnalogMeasurement temperature0_;
    AnalogMeasurement temperature1_;
    AnalogMeasurement temperature2_;
    AnalogMeasurement voltage3V3_;
    Emc2300* monitor_;
    Log* log_;
    Measurement* last_ = nullptr;
    std::vector<AnalogMeasurement*> chipMeasurements_;
};

// The 1U frame's board before hardware version 1.2: the second rail on the Vccp input.
class EzrHsmbHealthNode1U : public EzrHsmbHealthNodeCommon {
public:
    explicit EzrHsmbHealthNode1U(Emc2300* monitor, TimerService& timers = *TimerService::getInstance(),
                                 Log* log = nullptr);
    ~EzrHsmbHealthNode1U() override;
    float readValue(uint32_t channel) override;
    void refresh() override;

protected:
    EzrHsmbHealthNode1U(Emc2300* monitor, TimerService& timers, Log* log, uint32_t railInput,
                        const char* railName);

private:
    uint32_t railInput_;
    const char* railName_;
    AnalogMeasurement rail_;
};

// The 1U frame's later boards: the 2.5 V rail on its own input.
class EzrHsmbHealthNode1UV12 : public EzrHsmbHealthNode1U {
public:
    explicit EzrHsmbHealthNode1UV12(Emc2300* monitor, TimerService& timers = *TimerService::getInstance(),
                                    Log* log = nullptr);
    ~EzrHsmbHealthNode1UV12() override;
};

// Multi-height frames: the 12 V rail through a divider, and two crosspoint chips.
class EzrHsmbHealthNodeMultiU : public EzrHsmbHealthNodeCommon {
public:
    explicit EzrHsmbHealthNodeMultiU(Emc2300* monitor, TimerService& timers = *TimerService::getInstance(),
                                     Log* log = nullptr);
    ~EzrHsmbHealthNodeMultiU() override;
    void setCrosspoint(ChipTemperatureInterface* chips) override;
    float readValue(uint32_t channel) override;
    void refresh() override;

private:
    AnalogMeasurement rail_;
    AnalogMeasurement chip0_;
    AnalogMeasurement chip1_;
};

// The 48x48 frame: the 1.2 V rail and four crosspoint chips.
class EzrHsmbHealthNode48x48 : public EzrHsmbHealthNodeCommon {
public:
    explicit EzrHsmbHealthNode48x48(Emc2300* monitor, TimerService& timers = *TimerService::getInstance(),
                                    Log* log = nullptr);
    ~EzrHsmbHealthNode48x48() override;
    void setCrosspoint(ChipTemperatureInterface* chips) override;
    float readValue(uint32_t channel) override;
    void refresh() override;

private:
    AnalogMeasurement rail_;
    AnalogMeasurement chipTemperatures_[4];
};

/*
 * Reads the switching board's monitor and crosspoint chips into a chain of AnalogMeasurements, one
 * per channel. The common part owns channels 0 to 3 (three temperature sensors and the 3.3 V
 * rail). Each variant adds its rail on channel 4 and, in the chip variants, chip temperatures from
 * channel 5 on, passing each to addToChain, which links and shows the common four first. A refresh
 * runs the variant's updates, then the common ones, then HealthNode::refresh; each update asks
 * readValue, which a variant answers for its channels and hands down otherwise. getMaxTemperature
 * folds the latest values.
 */
#include "hardware/health/EzrHsmbHealthNode.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

#include "Log/Log.hpp"
#include "Log/LogPool.hpp"
#include "hardware/Emc2300.hpp"

namespace {

// NaN, so that a caller can tell an unknown reading from any real one with std::isnan.
constexpr float unknown = std::numeric_limits<float>::quiet_NaN();
constexpr const char* sensorNames[] = {"internal", "remote 1", "remote 2"};

// Table of the chip channels: chip n is channel 5 + n.
constexpr uint32_t firstChipChannel = 5;

} // namespace

// The four common measurements are built here but only chained and shown on the variant's first
// addToChain call.
EzrHsmbHealthNodeCommon::EzrHsmbHealthNodeCommon(Emc2300* monitor, TimerService& timers, Log* log)
    : HealthNode(timers),
      temperature0_(MeasurementTemperature, this, 0, 40.0f, 0.0f, 75.0f, 0.0f, 85.0f, 2.0f),
      temperature1_(MeasurementTemperature, this, 1, 40.0f, 0.0f, 75.0f, 0.0f, 85.0f, 2.0f),
      temperature2_(MeasurementTemperature, this, 2, 40.0f, 0.0f, 75.0f, 0.0f, 85.0f, 2.0f),
      voltage3V3_(MeasurementVoltage, this, 3, 3.3f, 3.1f, 3.5f, 2.9f, 3.6f, 0.0f), monitor_(monitor),
      log_(log)
{
}

// The 1U variants keep this no-op, so chips_ stays null for them.
void EzrHsmbHealthNodeCommon::setCrosspoint(ChipTemperatureInterface*)
{
}

// Falls back to the core log when no log was given.
Log* EzrHsmbHealthNodeCommon::hardwareLog()
{
    return log_ != nullptr ? log_ : getCoreLog();
}

void EzrHsmbHealthNodeCommon::addToChain(AnalogMeasurement& measurement)
{
    // On the first call only, the chain starts at temperature0_ and the other three common
    // measurements follow in order, each given the log and shown as a property; later calls go
    // straight to appending.
    if (last_ == nullptr) {
        // The common four head every chain.
        last_ = &temperature0_;
        for (AnalogMeasurement* common : {&temperature0_, &temperature1_, &temperature2_, &voltage3V3_}) {
            // temperature0_ is already the chain's head and is not appended to itself.
            if (common != &temperature0_) {
                last_->append(*common);
                last_ = common;
            }
            common->setLog(log_);
            addMeasurement(*common);
        }
    }
    // Example: in the multi-height variant the chain ends up as temperature0_, temperature1_,
    // temperature2_, voltage3V3_, rail_, chip0_, chip1_.
    last_->append(measurement);
    last_ = &measurement;
    measurement.setLog(log_);
    addMeasurement(measurement);
}

float EzrHsmbHealthNodeCommon::readSensor(uint32_t sensor)
{
    int32_t degrees = 0;
    // A missing monitor and a failed read both give NaN with a log line, on every refresh while
    // the fault lasts.
    if (monitor_ == nullptr || monitor_->readTemperature(sensor, degrees).failed()) {
        hardwareLog()->log(3, "HW", 0, "Unable to read HSMB temperature sensor %s", sensorNames[sensor]);
        return unknown;
    }
    // The monitor's no-reading code is unknown too, but without a log line.
    return degrees == Emc2300::noReading ? unknown : static_cast<float>(degrees);
}

float EzrHsmbHealthNodeCommon::readRail(uint32_t input, float factor, const char* railName)
{
    float volts = 0.0f;
    if (monitor_ == nullptr || monitor_->readVoltage(input, volts).failed()) {
        hardwareLog()->log(3, "HW", 0, "Unable to read HSMB voltage measurement %s", railName);
        return unknown;
    }
    // The factor scales the monitor's reading up to the rail's voltage, e.g. 2.8 V times 4.3 is
    // 12.04 V in the multi-height variant.
    return volts * factor;
}

float EzrHsmbHealthNodeCommon::readChip(uint8_t chip)
{
    // The crosspoint may be set from another thread, hence the atomic load; until it is set, the
    // chip measurements read 0.
    ChipTemperatureInterface* chips = chips_.load();
    if (chips == nullptr) {
        return 0.0f;
    }
    const int t = chips->getTemperature(chip);
    // The scale ends are checked first, so 125 is logged as faulty rather than baked; exactly 100
    // is hot, 101 to 124 and anything above 125 baked. The value is returned in every case, scale
    // ends included, and getMaxTemperature turns those into NaN.
    if (t == chipFaultyHigh || t == chipFaultyLow) {
        hardwareLog()->log(3, "HW", chip, "EZRXP chip #%u is probably faulty", static_cast<unsigned>(chip));
    } else if (t == 100) {
        hardwareLog()->log(3, "HW", chip, "EZRXP chip #%u: getting hot", static_cast<unsigned>(chip));
    } else if (t > 100) {
        hardwareLog()->log(3, "HW", chip, "EZRXP chip #%u: getting baked", static_cast<unsigned>(chip));
    }
    return static_cast<float>(t);
}

float EzrHsmbHealthNodeCommon::readValue(uint32_t channel)
{
    switch (channel) {
    case 0:
    case 1:
    case 2:
        return readSensor(channel);
    case 3:
        // Channel 3, the 3.3 V rail, is monitor input 1 unscaled.
        return readRail(1, 1.0f, "Voltage_Vcc");
    default:
        // Channel 4 and above belong to the variants, which handle them before calling here.
        return 0.0f;
    }
}

float EzrHsmbHealthNodeCommon::getMaxTemperature()
{
    // Starts below every real value so that the first reading always wins.
    float hottest = -std::numeric_limits<float>::max();
    for (const AnalogMeasurement* sensor : {&temperature0_, &temperature1_, &temperature2_}) {
        const float t = sensor->value();
        // One unknown sensor makes the whole maximum unknown rather than the hottest of the rest;
        // e.g. 40, NaN, 38 gives NaN.
        if (std::isnan(t)) {
            return unknown;
        }
        hottest = std::max(hottest, t);
    }
    // Only chips registered with addChipMeasurement count; the 1U variants have none, so their
    // maximum is that of the three sensors. Example: sensors 40, 45, 38 with chips 70, 125 give
    // NaN; with chips 70, 72 they give 72.
    for (const AnalogMeasurement* chip : chipMeasurements_) {
        const float t = chip->value();
        if (std::isnan(t) || t == static_cast<float>(chipFaultyHigh) ||
            t == static_cast<float>(chipFaultyLow)) {
            return unknown;
        }
        hottest = std::max(hottest, t);
    }
    return hottest;
}

void EzrHsmbHealthNodeCommon::refresh()
{
    temperature0_.update();
    temperature1_.update();
    temperature2_.update();
    voltage3V3_.update();
    // Called last so that every property is notified after all values, the variant's included, are
    // updated.
    HealthNode::refresh();
}

// Delegates with the Vccp name on monitor input 0.
EzrHsmbHealthNode1U::EzrHsmbHealthNode1U(Emc2300* monitor, TimerService& timers, Log* log)
    : EzrHsmbHealthNode1U(monitor, timers, log, 0, "Voltage_Vccp")
{
}

EzrHsmbHealthNode1U::EzrHsmbHealthNode1U(Emc2300* monitor, TimerService& timers, Log* log, uint32_t railInput,
                                         const char* railName)
    : EzrHsmbHealthNodeCommon(monitor, timers, log), railInput_(railInput), railName_(railName),
      rail_(MeasurementVoltage, this, 4, 2.5f, 2.3f, 2.6f, 2.1f, 2.7f, 0.0f)
{
    // The rail becomes channel 4 and the fifth link of the chain.
    addToChain(rail_);
}

EzrHsmbHealthNode1U::~EzrHsmbHealthNode1U()
{
    // Stops the timer before rail_ and the common measurements are destroyed, so no refresh reads
    // them half-destroyed.
    stopRefreshing();
}

float EzrHsmbHealthNode1U::readValue(uint32_t channel)
{
    // railInput_ is 0 here and 3 in the 1UV12 variant; every other channel goes to the common
    // part.
    return channel == 4 ? readRail(railInput_, 1.0f, railName_) : EzrHsmbHealthNodeCommon::readValue(channel);
}

void EzrHsmbHealthNode1U::refresh()
{
    // The variant's own measurement is updated before the common part, which ends with the
    // notification.
    rail_.update();
    EzrHsmbHealthNodeCommon::refresh();
}

// Same channels as the 1U board, with the second rail read from monitor input 3 under the 2.5 V
// name.
EzrHsmbHealthNode1UV12::EzrHsmbHealthNode1UV12(Emc2300* monitor, TimerService& timers, Log* log)
    : EzrHsmbHealthNode1U(monitor, timers, log, 3, "Voltage_2V5")
{
}

EzrHsmbHealthNode1UV12::~EzrHsmbHealthNode1UV12()
{
    stopRefreshing();
}

EzrHsmbHealthNodeMultiU::EzrHsmbHealthNodeMultiU(Emc2300* monitor, TimerService& timers, Log* log)
    : EzrHsmbHealthNodeCommon(monitor, timers, log),
      rail_(MeasurementVoltage, this, 4, 12.0f, 11.0f, 12.5f, 10.0f, 13.0f, 0.0f),
      chip0_(MeasurementTemperature, this, firstChipChannel, 55.0f, 0.0f, 95.0f, 0.0f, 110.0f, 0.0f),
      chip1_(MeasurementTemperature, this, firstChipChannel + 1, 55.0f, 0.0f, 95.0f, 0.0f, 110.0f, 0.0f)
{
    // After the common four the chain continues rail_, chip0_, chip1_; only the chips go into the
    // maximum.
    addToChain(rail_);
    addToChain(chip0_);
    addToChain(chip1_);
    addChipMeasurement(chip0_);
    addChipMeasurement(chip1_);
}

EzrHsmbHealthNodeMultiU::~EzrHsmbHealthNodeMultiU()
{
    stopRefreshing();
}

void EzrHsmbHealthNodeMultiU::setCrosspoint(ChipTemperatureInterface* chips)
{
    // Stored atomically because readChip loads it on the refreshing thread.
    chips_.store(chips);
}

float EzrHsmbHealthNodeMultiU::readValue(uint32_t channel)
{
    if (channel == 4) {
        // Channel 4 is monitor input 0 scaled by 4.3 for the divider on the 12 V rail.
        return readRail(0, 4.3f, "Voltage_Vccp");
    }
    if (channel == firstChipChannel || channel == firstChipChannel + 1) {
        // Channels 5 and 6 map to chips 0 and 1.
        return readChip(static_cast<uint8_t>(channel - firstChipChannel));
    }
    return EzrHsmbHealthNodeCommon::readValue(channel);
}

void EzrHsmbHealthNodeMultiU::refresh()
{
    rail_.update();
    chip0_.update();
    chip1_.update();
    EzrHsmbHealthNodeCommon::refresh();
}

EzrHsmbHealthNode48x48::EzrHsmbHealthNode48x48(Emc2300* monitor, TimerService& timers, Log* log)
    : EzrHsmbHealthNodeCommon(monitor, timers, log),
      rail_(MeasurementVoltage, this, 4, 1.2f, 1.1f, 1.3f, 1.0f, 1.4f, 0.0f),
      chipTemperatures_{
          {MeasurementTemperature, this, firstChipChannel, 55.0f, 0.0f, 95.0f, 0.0f, 110.0f, 0.0f},
          {MeasurementTemperature, this, firstChipChannel + 1, 55.0f, 0.0f, 95.0f, 0.0f, 110.0f, 0.0f},
          {MeasurementTemperature, this, firstChipChannel + 2, 55.0f, 0.0f, 95.0f, 0.0f, 110.0f, 0.0f},
          {MeasurementTemperature, this, firstChipChannel + 3, 55.0f, 0.0f, 95.0f, 0.0f, 110.0f, 0.0f}}
{
    addToChain(rail_);
    // Each chip is chained in array order, channels 5 to 8, and counted in the maximum.
    for (AnalogMeasurement& chip : chipTemperatures_) {
        addToChain(chip);
        addChipMeasurement(chip);
    }
    // Flushed at once so the line shows without waiting for the stdout buffer.
    std::printf("48x48HsmbHN created\n");
    std::fflush(stdout);
}

EzrHsmbHealthNode48x48::~EzrHsmbHealthNode48x48()
{
    stopRefreshing();
}

void EzrHsmbHealthNode48x48::setCrosspoint(ChipTemperatureInterface* chips)
{
    chips_.store(chips);
}

float EzrHsmbHealthNode48x48::readValue(uint32_t channel)
{
    if (channel == 4) {
        return readRail(3, 1.0f, "Voltage_Vccp");
    }
    // Channels 5 to 8 map to chips 0 to 3, e.g. channel 7 reads chip 2.
    if (channel >= firstChipChannel && channel < firstChipChannel + 4) {
        return readChip(static_cast<uint8_t>(channel - firstChipChannel));
    }
    return EzrHsmbHealthNodeCommon::readValue(channel);
}

void EzrHsmbHealthNode48x48::refresh()
{
    rail_.update();
    for (AnalogMeasurement& chip : chipTemperatures_) {
        chip.update();
    }
    EzrHsmbHealthNodeCommon::refresh();
}

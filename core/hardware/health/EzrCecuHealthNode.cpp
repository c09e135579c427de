/*
 * Reads the control unit's sensors from sysfs on each refresh and stores each reading in an atomic
 * float, which readValue hands out by channel. Channels are allocated in construction order, so in
 * the core-voltage variants the temperature is 0, the 5 V rail 1, the sense reading 2 and the core
 * 3. The measurements are chained in the same order. The refresh of each derived class stores and
 * updates its own readings, then calls its base's refresh.
 */
#include "hardware/health/EzrCecuHealthNode.hpp"

#include <cmath>
#include <limits>

#include "hardware/health/SysfsNumber.hpp"

namespace {

// A quiet NaN marks a reading that could not be taken; arithmetic on it stays NaN, which carries
// unknown into computed values.
constexpr float unknown = std::numeric_limits<float>::quiet_NaN();

} // namespace

EzrCecuHealthNodeCommon::EzrCecuHealthNodeCommon(TimerService& timers, Log* log)
    : HealthNode(timers), log_(log)
{
}

float EzrCecuHealthNodeCommon::readValue(uint32_t)
{
    // A channel that no derived class claims reads 0.
    return 0.0f;
}

float EzrCecuHealthNodeCommon::readUnsignedFromFile(const char* path)
{
    uint32_t value = 0;
    // The read value is used only when the read succeeded.
    return sysfsNumber::readUnsigned(path, value) ? static_cast<float>(value) : unknown;
}

float EzrCecuHealthNodeCommon::thermistorTemperature(float counts)
{
    // 20 kOhm from 3.3 V to the input, the thermistor from the input to 0 V: 47 kOhm at 25 C,
    // B = 4108 K.
    const float u = counts * voltsPerCount;
    const float resistance = u / (3.3f - u) * 20000.0f;
    return 4108.0f / std::log(resistance / (47000.0f * std::exp(-4108.0f / 298.15f))) - 273.15f;
}

void EzrCecuHealthNodeCommon::addToChain(AnalogMeasurement& measurement)
{
    // The first measurement has no predecessor and starts the chain.
    if (last_ != nullptr) {
        last_->append(measurement);
    }
    last_ = &measurement;
    measurement.setLog(log_);
    addMeasurement(measurement);
}

EzrCecuHealthNode48x48::EzrCecuHealthNode48x48(TimerService& timers, Log* log)
    : EzrCecuHealthNodeCommon(timers, log),
      temperature_(MeasurementTemperature, this, allocateChannel(), 40.0f, 0.0f, 70.0f, 0.0f, 80.0f, 2.0f)
{
    addToChain(temperature_);
}

EzrCecuHealthNode48x48::~EzrCecuHealthNode48x48()
{
    // Stops refreshing in the most derived destructor, before this class's reading and measurement
    // are destroyed.
    stopRefreshing();
}

float EzrCecuHealthNode48x48::readValue(uint32_t channel)
{
    if (channel == temperature_.getChannel()) {
        return processorTemperature_.load();
    }
    return EzrCecuHealthNodeCommon::readValue(channel);
}

void EzrCecuHealthNode48x48::refresh()
{
    // The thermal zone reports millidegrees, so 45000 becomes 45.0; NaN stays NaN.
    processorTemperature_.store(readUnsignedFromFile(thermalZoneFile) / 1000.0f);
    temperature_.update();
    EzrCecuHealthNodeCommon::refresh();
}

EzrCecuHealthNodeVF50::EzrCecuHealthNodeVF50(TimerService& timers, Log* log)
    : EzrCecuHealthNodeCommon(timers, log),
      temperature_(MeasurementTemperature, this, allocateChannel(), 40.0f, 0.0f, 70.0f, 0.0f, 80.0f, 2.0f),
      fiveVoltMeasurement_(MeasurementVoltage, this, allocateChannel(), 5.0f, 4.7f, 5.3f, 4.5f, 5.5f, 0.0f),
      // The sense reading is 1.5 / 20.3 of the 5 V reading (both come from one difference): a
      // healthy 5.0 V rail reads 0.37, and 5.3 V, the rail's own warning limit, 0.39.
      senseMeasurement_(MeasurementVoltage, this, allocateChannel(), 0.0f, 0.0f, 0.4f, 0.0f, 0.5f, 0.0f)
{
    addToChain(temperature_);
    addToChain(fiveVoltMeasurement_);
    addToChain(senseMeasurement_);
}

float EzrCecuHealthNodeVF50::readValue(uint32_t channel)
{
    // Each variant answers its own channels and passes the rest to its base.
    if (channel == temperature_.getChannel()) {
        return boardTemperature_.load();
    }
    if (channel == fiveVoltMeasurement_.getChannel()) {
        return fiveVolt_.load();
    }
    if (channel == senseMeasurement_.getChannel()) {
        return sense_.load();
    }
    return EzrCecuHealthNodeCommon::readValue(channel);
}

void EzrCecuHealthNodeVF50::refresh()
{
    const float thermistor = readUnsignedFromFile(converter1Channel1File);
    const float rail = readUnsignedFromFile(converter1Channel5File);
    const float supply = readUnsignedFromFile(converter0Channel3File);
    boardTemperature_.store(thermistorTemperature(thermistor));
    // Supply and rail are subtracted in volts and then scaled. A count difference of 2873 gives
    // 2.315 V and a difference of 0.2463, so the 5 V rail reads 5.00 and the sense reading 0.369.
    const float difference = (supply * voltsPerCount - rail * voltsPerCount) / 9.4f;
    fiveVolt_.store(difference * 20.3f);
    sense_.store(difference * 1.5f);
    temperature_.update();
    fiveVoltMeasurement_.update();
    senseMeasurement_.update();
    EzrCecuHealthNodeCommon::refresh();
}

EzrCecuHealthNodeCoreVoltage::EzrCecuHealthNodeCoreVoltage(TimerService& timers, Log* log, float nominal,
                                                           float warningLow, float warningHigh,
                                                           float errorLow, float errorHigh)
    : EzrCecuHealthNodeVF50(timers, log),
      coreMeasurement_(MeasurementVoltage, this, allocateChannel(), nominal, warningLow, warningHigh,
                       errorLow, errorHigh, 0.0f)
{
    addToChain(coreMeasurement_);
}

float EzrCecuHealthNodeCoreVoltage::readValue(uint32_t channel)
{
    if (channel == coreMeasurement_.getChannel()) {
        return coreVoltage_.load();
    }
    return EzrCecuHealthNodeVF50::readValue(channel);
}

void EzrCecuHealthNodeCoreVoltage::refresh()
{
    // Core voltage in volts: 1489 counts give 1.20 V.
    coreVoltage_.store(readUnsignedFromFile(converter1Channel3File) * voltsPerCount);
    coreMeasurement_.update();
    EzrCecuHealthNodeVF50::refresh();
}

EzrCecuHealthNodeMultiU::EzrCecuHealthNodeMultiU(TimerService& timers, Log* log)
    : EzrCecuHealthNodeCoreVoltage(timers, log, 1.2f, 1.15f, 1.25f, 1.14f, 1.26f)
{
}

EzrCecuHealthNodeMultiU::~EzrCecuHealthNodeMultiU()
{
    // Stops refreshing before the core and VF50 readings and their measurements are destroyed.
    stopRefreshing();
}

EzrCecuHealthNode1U::EzrCecuHealthNode1U(TimerService& timers, Log* log)
    : EzrCecuHealthNodeCoreVoltage(timers, log, 1.8f, 1.6f, 1.9f, 1.5f, 2.0f)
{
}

EzrCecuHealthNode1U::~EzrCecuHealthNode1U()
{
    stopRefreshing();
}

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "hardware/health/Measurement.hpp"

class AnalogMeasurementAccessInterface;
class Log;

// A measured value with warning and error limits and a hysteresis: the outer band (limit plus
// hysteresis) enters a state, the inner band (limit minus hysteresis) leaves it. Every change of
// state writes one line to the health log. An unknown reading (NaN) is an error of its own: it
// leaves minimum and maximum alone and prints as nan.
//
// update runs on one thread (the node's refresh); the printers run on any thread and read each
// field whole, so a text may mix two consecutive updates.
class AnalogMeasurement : public Measurement {
public:
    // access: not owned, may be null (the value then stays as set by setValue).
    AnalogMeasurement(MeasurementKind kind, AnalogMeasurementAccessInterface* access, uint32_t channel,
                      float nominal, float warningLow, float warningHigh, float errorLow, float errorHigh,
                      float hysteresis);

    void update() override;
    size_t printValue(char* out, size_t size) override;
    size_t printName(char* out, size_t size) override;
    bool hasChanged() override { return true; }

    float value() const { return value_.load(); }
    float minimum() const { return minimum_.load(); }
    float maximum() const { return maximum_.load(); }
    uint32_t getChannel() const { return channel_; }
    // For a measurement without access: the value the next update evaluates.
    void setValue(float value) { value_.store(value); }
    void setWarningLow(float limit) { warningLow_.store(limit); }
    void setWarningHigh(float limit) { warningHigh_.store(limit); }
    void setErrorLow(float limit) { errorLow_.store(limit); }
    void setErrorHigh(float limit) { errorHigh_.store(limit); }
    // Where state changes are logged; null (the default) is the pool's "HEALTH" log.
    void setLog(Log* log) { log_ = log; }

private:
    void evaluate(float v);
    void logChange();

    float nominal_;
    std::atomic<float> warningLow_;
    std::atomic<float> warningHigh_;
    std::atomic<float> errorLow_;
    std::atomic<float> errorHigh_;
    std::atomic<float> minimum_;
    std::atomic<float> maximum_;
    float hysteresis_;
    std::atomic<float> value_{0.0f};
    AnalogMeasurementAccessInterface* access_;
    uint32_t channel_;
    uint8_t confirmations_ = 0; // further out-of-band evaluations a change waits for
    uint8_t countdown_ = 0;
    Log* log_ = nullptr;
};

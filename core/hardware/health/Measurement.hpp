#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class Log;

enum MeasurementKind : uint32_t {
    MeasurementVoltage = 0,
    MeasurementTemperature = 1,
    MeasurementCurrent = 2,
    MeasurementStatus = 3,
};

// One sensed quantity, linked into its node's chain: the chain numbers the names
// (Temperature0, Temperature1, Voltage0_...). The links are set once while the node is built.
class Measurement {
public:
    explicit Measurement(MeasurementKind kind) : kind_(kind) {}
    virtual ~Measurement() = default;
    Measurement(const Measurement&) = delete;
    Measurement& operator=(const Measurement&) = delete;

    virtual void update() {}
    // Both write at most size - 1 characters and a terminator into out (nothing when size is
    // 0) and return the number of characters written.
    virtual size_t printValue(char* out, size_t size);
    virtual size_t printName(char* out, size_t size);
    virtual bool hasChanged() { return false; }

    MeasurementKind kind() const { return kind_; }
    bool isError() const { return error_.load(); }
    bool isWarning() const { return warning_.load(); }
    // Measurements of the same kind before this one in its chain.
    uint8_t indexOfKind() const;
    // Links next behind this one when nothing follows yet; false (and no change) otherwise.
    bool append(Measurement& next);
    Measurement* next() const { return next_; }
    Measurement* previous() const { return previous_; }

    // The kind's word ("Voltage") and unit letter ("V"; "" for a status).
    static const char* kindWord(MeasurementKind kind);
    static const char* unitLetter(MeasurementKind kind);

protected:
    Measurement* next_ = nullptr;
    Measurement* previous_ = nullptr;
    // Written by the refreshing thread, read by protocol threads: whole values only.
    std::atomic<bool> error_{false};
    std::atomic<bool> warning_{false};
    MeasurementKind kind_;
    const char* prefix_ = nullptr; // log texts start with "<prefix>." when set
};

#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "ErrorCode/ErrorCode.hpp"
#include "nodes/Method.hpp"
#include "nodes/PropertyBool.hpp"
#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/PropertyInteger.hpp"
#include "nodes/Qx3Node.hpp"

class Emc2300;
class Log;

// /SYS/HSMB/FANCONTROL: the three chassis fans on the hardware monitor's PWM outputs. Every
// 100 ms the run loop hands update the device's temperatures; a straight-line curve turns the
// hottest into one duty for all fans, followed by at most one step per call. A user may switch
// the automatic control off and set the duties by hand (stored); testMode moves the curve for
// manufacturing and drives it from the I/O boards' average.
//
// An unknown temperature (NaN) on the curve's input drives the fans to full speed at once; the
// step brings them down again once the temperature is known.
//
// The duties the curve sets are not saved: the curve moves them often and sets them again after
// a restart. A client's SET of a duty is saved, and answers 10 (logged) when the monitor refuses
// the write.
//
// update and the standby calls run on the main thread, SET and CALL on protocol threads. The
// curve settings are process-wide single values read without a lock; the properties lock
// themselves and the monitor's transfers run under the bus lock.
class EzrHsmbFanControl : public Qx3Node {
public:
    static constexpr uint32_t FanCount = 3;
    static constexpr int32_t defaultLowerBound = 30;
    static constexpr int32_t defaultUpperBound = 50;
    static constexpr float defaultStep = 0.25f;
    static constexpr float standbyLowerBound = 40.0f;

    // monitor: not owned, outlives the node. log: null is the core log. Puts the fans under
    // software control at full speed.
    explicit EzrHsmbFanControl(Emc2300* monitor, Log* log = nullptr);
    ~EzrHsmbFanControl() override;

    // The stored duties (255 when none) and the automatic switch (false when none). A loaded
    // duty reaches the monitor only through its change: one equal to the start value 0 leaves
    // the constructor's full speed.
    void loadSettings();
    void handlePropertyChange(Property* property) override;
    // A SET of a duty that the monitor refuses answers 10 (the value stays set).
    Qx3ErrorCode setProperty(const char* name, char* value, uint32_t length, uint32_t size) override;
    void enterStandby() { standby_.store(true); }
    void leaveStandby() { standby_.store(false); }
    // One step of the curve (degrees Celsius).
    void update(float maximumTemperature, float crosspointTemperature, float ioAverageTemperature);

    // The process-wide curve, shared by every instance and lost at restart.
    static void resetCurve();
    static int32_t lowerBound() { return lowerBound_.load(); }
    static int32_t upperBound() { return upperBound_.load(); }
    static float step() { return step_.load(); }
    static bool inTestMode() { return testMode_.load(); }
    float previousDuty() const { return previousDuty_; }

private:
    // A stored duty that skips its save while the curve sets it on this thread.
    class DutyProperty : public PropertyDatabaseContainer<PropertyLimitedInteger> {
    public:
        explicit DutyProperty(const char* name) : PropertyDatabaseContainer(name, 0, 255) {}
        void notify() override;
    };

    Qx3ErrorCode testMode(ArgumentList& arguments, char* result, uint32_t resultSize);
    ErrorCode writeDuty(uint32_t fan);
    static void setFinite(PropertyInteger& property, float value);

    Emc2300* monitor_;
    Log* const log_;
    std::shared_ptr<DutyProperty> fans_[FanCount];
    std::shared_ptr<PropertyDatabaseContainer<PropertyBool>> autoDisabled_;
    std::shared_ptr<PropertyInteger> maximalTemperature_;
    std::shared_ptr<PropertyInteger> crosspointTemperature_;
    std::shared_ptr<PropertyInteger> ioAverageTemperature_;
    std::shared_ptr<ObjectMethod<EzrHsmbFanControl>> testModeMethod_;
    float previousDuty_ = 0.0f; // main thread only
    float targetDuty_ = 0.0f;
    std::atomic<bool> standby_{false};
    std::atomic<bool> automaticDisabled_{false};

    static std::atomic<int32_t> lowerBound_;
    static std::atomic<int32_t> upperBound_;
    static std::atomic<float> step_;
    static std::atomic<bool> testMode_;
};

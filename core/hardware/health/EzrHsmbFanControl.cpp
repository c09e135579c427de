/*
 * Runs the fan curve and the node's fan properties. Unless automatic control is off, update
 * computes one duty from the temperatures, steps it toward the target and sets every fan property
 * under a thread flag. The change handler then writes each duty to the monitor. The flag keeps the
 * curve's changes out of the store. setProperty lends the change handler a thread-local slot, so a
 * failed monitor write during a client's SET turns its success into an error. The curve's bounds,
 * step and test flag are static atomics shared by all instances.
 */
#include "hardware/health/EzrHsmbFanControl.hpp"

#include <climits>
#include <cmath>
#include <cstring>

#include "Log/Log.hpp"
#include "Log/LogPool.hpp"
#include "hardware/Emc2300.hpp"

// These start at the defaults; testMode and resetCurve change them for every instance at once.
std::atomic<int32_t> EzrHsmbFanControl::lowerBound_{EzrHsmbFanControl::defaultLowerBound};
std::atomic<int32_t> EzrHsmbFanControl::upperBound_{EzrHsmbFanControl::defaultUpperBound};
std::atomic<float> EzrHsmbFanControl::step_{EzrHsmbFanControl::defaultStep};
std::atomic<bool> EzrHsmbFanControl::testMode_{false};

namespace {

constexpr const char* fanNames[EzrHsmbFanControl::FanCount] = {"Fan1Pwm", "Fan2Pwm", "Fan3Pwm"};

// Set on the thread running a curve step: its duty changes are not saved.
thread_local bool curveStep = false;
// Set on the thread running a client's SET: where a refused monitor write is reported.
thread_local bool* refusedWrite = nullptr;

// Sets a thread's flag for one scope and clears it on exit, including an exit by exception.
class ScopedFlag {
public:
    explicit ScopedFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~ScopedFlag() { flag_ = false; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& flag_;
};

// Leading blanks, a sign, digits up to the first other character; 0 without a digit. Clamped
// to the int range instead of overflowing.
int32_t leadingInteger(const char* text)
{
    // Examples: "  -12abc" gives -12, "abc" gives 0 and "99999999999" gives INT32_MAX.
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' ||
           *text == '\v') {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    int64_t value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10 + (*text - '0');
        // Capping at INT32_MAX + 1 keeps the int64 from overflowing on long digit runs, and it
        // still lets "-2147483648" and longer negatives reach INT32_MIN.
        if (value > static_cast<int64_t>(INT32_MAX) + 1) {
            value = static_cast<int64_t>(INT32_MAX) + 1;
        }
        ++text;
    }
    value = negative ? -value : value;
    // Only a positive value can be INT32_MAX + 1 here; it drops to INT32_MAX.
    if (value > INT32_MAX) {
        value = INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

} // namespace

EzrHsmbFanControl::EzrHsmbFanControl(Emc2300* monitor, Log* log)
    : Qx3Node("FANCONTROL"), monitor_(monitor), log_(log != nullptr ? log : getCoreLog())
{
    // One stored duty property per fan, each limited to 0..255.
    for (uint32_t fan = 0; fan < FanCount; ++fan) {
        fans_[fan] = std::make_shared<DutyProperty>(fanNames[fan]);
        fans_[fan]->setDescription("[<fan_speed>] Sets the fan speed. Valid values are from 0 to 255.");
        addProperty(fans_[fan]);
    }
    autoDisabled_ = std::make_shared<PropertyDatabaseContainer<PropertyBool>>("AutoFanControlDisabled");
    autoDisabled_->setDescription("[boolean] If the value is true, automatic fan control is disabled.");
    addProperty(autoDisabled_);
    maximalTemperature_ = std::make_shared<PropertyInteger>("MaximalCurrentTemperature", 25);
    maximalTemperature_->setDescription(
        "[<temperature_celsius>] Shows the temperature of the hottest part of the system.");
    crosspointTemperature_ = std::make_shared<PropertyInteger>("CrosspointTemperature", 25);
    crosspointTemperature_->setDescription(
        "[<temperature_celsius>] Shows the temperature of the crosspoint chip");
    ioAverageTemperature_ = std::make_shared<PropertyInteger>("IOAverageTemperature", 25);
    ioAverageTemperature_->setDescription(
        "[<temperature_celsius>] Shows the average temperature of IO ports");
    // The three temperatures are shown only; update sets them.
    for (const std::shared_ptr<PropertyInteger>& shown :
         {maximalTemperature_, crosspointTemperature_, ioAverageTemperature_}) {
        shown->setReadOnly(true);
        addProperty(shown);
    }
    // Takes exactly two arguments, the lower and upper bounds.
    testModeMethod_ =
        std::make_shared<ObjectMethod<EzrHsmbFanControl>>("testMode", this, &EzrHsmbFanControl::testMode, 2);
    testModeMethod_->setDescription(
        "[<Tmin>,<Tmax>] For manufacturing temperature stress testing. Don''t use in production!");
    addMethod(testModeMethod_);

    // Full speed until the curve or the settings say otherwise; failures stay unreported.
    if (monitor_ != nullptr) {
        for (uint32_t fan = 0; fan < FanCount; ++fan) {
            (void)monitor_->setFanMode(fan, Emc2300::ManualMode);
            (void)monitor_->setPwm(fan, 255);
        }
    }
}

EzrHsmbFanControl::~EzrHsmbFanControl()
{
    // The method calls back into this object.
    removeMethod(testModeMethod_);
}

void EzrHsmbFanControl::resetCurve()
{
    // Back to 30..50 C, step 0.25, and the hottest part as the input.
    lowerBound_.store(defaultLowerBound);
    upperBound_.store(defaultUpperBound);
    step_.store(defaultStep);
    testMode_.store(false);
}

void EzrHsmbFanControl::loadSettings()
{
    for (uint32_t fan = 0; fan < FanCount; ++fan) {
        // Any load result other than success, not only a missing value, falls back to full speed.
        if (fans_[fan]->load() != Qx3Error::success) {
            fans_[fan]->setValue(255);
        }
    }
    if (autoDisabled_->load() != Qx3Error::success) {
        autoDisabled_->setValue(false);
    }
    // Copies the switch into the atomic that update reads, since the curve does not consult the
    // property.
    automaticDisabled_.store(autoDisabled_->value());
}

void EzrHsmbFanControl::DutyProperty::notify()
{
    // During a curve step only the limited integer's notify runs, and the container's saving
    // notify is skipped. The flag is thread-local, so SETs on other threads still save.
    if (curveStep) {
        PropertyLimitedInteger::notify();
        return;
    }
    PropertyDatabaseContainer::notify();
}

ErrorCode EzrHsmbFanControl::writeDuty(uint32_t fan)
{
    // Without a monitor every write counts as successful, so a SET never fails on that account.
    if (monitor_ == nullptr) {
        return ErrorCode::success;
    }
    // The property is limited to 0..255; the mask only narrows the type.
    return monitor_->setPwm(fan, static_cast<uint8_t>(fans_[fan]->value() & 0xFF));
}

Qx3ErrorCode EzrHsmbFanControl::setProperty(const char* name, char* value, uint32_t length, uint32_t size)
{
    bool refused = false;
    // Keeps the caller's slot and restores it afterwards, so a nested SET on the same thread
    // reports into its own flag.
    bool* const outer = refusedWrite;
    refusedWrite = &refused;
    const Qx3ErrorCode result = Qx3Node::setProperty(name, value, length, size);
    refusedWrite = outer;
    // A SET whose property took the value but whose monitor write failed answers internalError
    // instead of success; other results pass through unchanged.
    return result == Qx3Error::success && refused ? Qx3Error::internalError : result;
}

void EzrHsmbFanControl::handlePropertyChange(Property* property)
{
    // The switch only updates the copy; nothing is written to the monitor.
    if (property == autoDisabled_.get()) {
        automaticDisabled_.store(autoDisabled_->value());
        return;
    }
    for (uint32_t fan = 0; fan < FanCount; ++fan) {
        if (property != fans_[fan].get()) {
            continue;
        }
        // Every duty change is written, whether it comes from the curve, a load or a SET.
        const ErrorCode result = writeDuty(fan);
        // Only a client's SET has an answer to carry the failure; the curve's writes stay quiet.
        if (result.failed() && refusedWrite != nullptr) {
            *refusedWrite = true;
            log_->log(3, "HW", fan, "FANCONTROL: Cannot write %s=%d to the fan controller (ErrorCode %u)",
                      fanNames[fan], static_cast<int>(fans_[fan]->value()), result.getValue());
        }
    }
}

void EzrHsmbFanControl::setFinite(PropertyInteger& property, float value)
{
    // A value with no integer (no ports to average, an unknown sensor) leaves the last one.
    if (std::isfinite(value) && value > static_cast<float>(INT32_MIN) &&
        value < static_cast<float>(INT32_MAX)) {
        property.setValue(static_cast<int32_t>(value));
    }
}

void EzrHsmbFanControl::update(float maximumTemperature, float crosspointTemperature,
                               float ioAverageTemperature)
{
    const bool testing = testMode_.load();
    // In standby the lower bound rises to 40 C, replacing both the configured and the test bound,
    // while the upper bound stays.
    const float lower = standby_.load() ? standbyLowerBound : static_cast<float>(lowerBound_.load());
    const float upper = static_cast<float>(upperBound_.load());
    // Test mode drives the curve from the I/O average instead of the hottest part.
    const float x = testing ? ioAverageTemperature : maximumTemperature;
    const float step = step_.load();

    float duty = 0.0f;
    // In test mode an unknown crosspoint also forces full speed. The target is set here and the
    // step is skipped. previousDuty_ becomes 255 at the end, so a temperature that is known later
    // steps down from there.
    if (std::isnan(x) || (testing && std::isnan(crosspointTemperature))) {
        // Nothing known of the hottest part: full speed now, not a slow climb.
        duty = 255.0f;
        targetDuty_ = duty;
    } else {
        if (x <= lower) {
            duty = 0.0f;
        } else if (x > upper) {
            duty = 255.0f;
        } else {
            // Linear between the bounds: with 30 and 50, 40 C gives 255 / 20 * 10 = 127.5.
            duty = 255.0f / (upper - lower) * (x - lower);
        }
        // This overrides the curve, but the step below still applies.
        if (testing && crosspointTemperature > 95.0f) {
            duty = 255.0f;
        }
        // A previous duty of 0 (the first call, or fans stopped by the curve) jumps straight to
        // the new duty instead of climbing from 0.
        if (previousDuty_ == 0.0f) {
            previousDuty_ = duty;
        }
        targetDuty_ = duty;
        // At most one step per call: a previous duty of 100, a target of 127.5 and a step of 0.25
        // give 100.25. Within one step of the target, the target is taken exactly.
        if (previousDuty_ < targetDuty_ - step) {
            duty = previousDuty_ + step;
        } else if (previousDuty_ > targetDuty_ + step) {
            duty = previousDuty_ - step;
        } else {
            duty = targetDuty_;
        }
    }

    // With automatic control off the duty is still computed and kept as previousDuty_, but the
    // fans keep their manual values.
    if (!automaticDisabled_.load()) {
        // Truncates toward zero: 127.5 becomes 127, and 255 stays 255.
        const int32_t fanDuty = static_cast<int32_t>(static_cast<uint32_t>(duty) & 0xFF);
        // Held across all three sets, so none of them is saved.
        ScopedFlag onCurve(curveStep);
        for (uint32_t fan = 0; fan < FanCount; ++fan) {
            fans_[fan]->setValue(fanDuty);
        }
    }
    // The shown temperatures update even with automatic control off; unknown ones keep the last
    // value.
    setFinite(*maximalTemperature_, maximumTemperature);
    setFinite(*ioAverageTemperature_, ioAverageTemperature);
    setFinite(*crosspointTemperature_, crosspointTemperature);
    previousDuty_ = duty;
}

Qx3ErrorCode EzrHsmbFanControl::testMode(ArgumentList& arguments, char* result, uint32_t resultSize)
{
    if (result != nullptr && resultSize > 0) {
        result[0] = '\0';
    }
    // Anything but two arguments answers illegalParameterCount and leaves the curve unchanged.
    if (arguments.count() != 2) {
        return Qx3Error::illegalParameterCount;
    }
    const int32_t lower = leadingInteger(arguments.at(0));
    const int32_t upper = leadingInteger(arguments.at(1));
    // A lower bound of 0 leaves test mode and restores the defaults; this includes text without a
    // leading number. The upper argument is then ignored.
    if (lower == 0) {
        resetCurve();
        return Qx3Error::success;
    }
    lowerBound_.store(lower);
    upperBound_.store(upper);
    // Test mode steps 1 duty unit per call, four times the default step.
    step_.store(1.0f);
    testMode_.store(true);
    return Qx3Error::success;
}

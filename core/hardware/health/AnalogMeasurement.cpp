/*
 * Checks sensor readings against warning and error limits, keeps the extremes, logs each change of
 * state, and formats the value and name texts. update reads the access and stores the value. A NaN
 * reading becomes an error at once; any other reading goes through evaluate, which runs the error
 * state first and then the warning state. Entering either state waits on a shared countdown of
 * confirmations.
 */
#include "hardware/health/AnalogMeasurement.hpp"

#include <syslog.h>

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "Log/Log.hpp"
#include "Log/LogPool.hpp"
#include "hardware/health/AnalogMeasurementAccessInterface.hpp"

namespace {

// snprintf into a caller's buffer: the characters that landed, never past size.
template <typename... Args> size_t printBounded(char* out, size_t size, const char* format, Args... args)
{
    if (out == nullptr || size == 0) {
        return 0;
    }
    const int n = std::snprintf(out, size, format, args...);
    if (n < 0) {
        out[0] = '\0';
        return 0;
    }
    // Example: size 8 and a 12-character result return 7, the characters stored before the
    // terminator, so the caller's running total never passes the buffer.
    return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}

// Whole volts (cut toward zero) and tenths of a nominal for the names; a nominal past the
// range of the text is shown as 0V0 rather than converted out of range.
void voltsAndTenths(float nominal, bool roundTenths, long& whole, long& tenths)
{
    whole = 0;
    tenths = 0;
    // The 1e9 bound keeps the conversion to long defined for any float that passes it.
    if (!std::isfinite(nominal) || std::fabs(nominal) >= 1.0e9f) {
        return;
    }
    whole = static_cast<long>(nominal);
    const float fraction = (nominal - static_cast<float>(whole)) * 10.0f;
    tenths = roundTenths ? std::lround(fraction) : static_cast<long>(fraction);
}

} // namespace

AnalogMeasurement::AnalogMeasurement(MeasurementKind kind, AnalogMeasurementAccessInterface* access,
                                     uint32_t channel, float nominal, float warningLow, float warningHigh,
                                     float errorLow, float errorHigh, float hysteresis)
    : Measurement(kind), nominal_(nominal), warningLow_(warningLow), warningHigh_(warningHigh),
      errorLow_(errorLow), errorHigh_(errorHigh), minimum_(FLT_MAX), maximum_(-FLT_MAX),
      hysteresis_(hysteresis), access_(access), channel_(channel)
{
}

void AnalogMeasurement::update()
{
    if (access_ != nullptr) {
        value_.store(access_->readValue(channel_));
    }
    const float v = value_.load();
    if (std::isnan(v)) {
        // Nothing is known of the sensor: an error until a reading comes back. Minimum and
        // maximum keep what was really seen.
        if (!error_.load()) {
            error_.store(true);
            warning_.store(false);
            countdown_ = confirmations_;
            logChange();
        }
        return;
    }
    // minimum_ starts at FLT_MAX and maximum_ at -FLT_MAX, so the first non-NaN reading sets both
    // of them.
    if (v < minimum_.load()) {
        minimum_.store(v);
    }
    if (v > maximum_.load()) {
        maximum_.store(v);
    }
    evaluate(v);
}

void AnalogMeasurement::evaluate(float v)
{
    const float h = hysteresis_;
    const float errorLow = errorLow_.load();
    const float errorHigh = errorHigh_.load();
    const float warningLow = warningLow_.load();
    const float warningHigh = warningHigh_.load();
    const bool wasError = error_.load();
    bool changed = false;

    if (!wasError) {
        // Example: errorHigh 5.0 with hysteresis 0.1 enters the error at 5.1 or above, but leaves
        // it only below 4.9.
        if (v >= errorHigh + h || v <= errorLow - h) {
            // A running countdown only decrements. The state changes on the evaluation that finds
            // it at zero, and in-band readings do not reset it.
            if (countdown_ == 0) {
                error_.store(true);
                changed = true;
                countdown_ = confirmations_;
            } else {
                --countdown_;
            }
        }
    } else if (errorLow + h < v && v < errorHigh - h) {
        error_.store(false);
        changed = true;
        countdown_ = confirmations_;
    }

    if (error_.load()) {
        warning_.store(false); // the error line says it all
    } else if (!warning_.load()) {
        bool beyond = v >= warningHigh + h || v <= warningLow - h;
        // Out of error, only the inner warning band counts as normal again.
        if (wasError) {
            beyond = beyond || v >= warningHigh - h || v <= warningLow + h;
        }
        if (beyond) {
            if (countdown_ == 0) {
                warning_.store(true);
                changed = true;
                countdown_ = confirmations_;
            } else {
                --countdown_;
            }
        }
    } else if (warningLow + h < v && v < warningHigh - h) {
        warning_.store(false);
        changed = true;
        countdown_ = confirmations_;
    }

    if (changed) {
        logChange();
    }
}

void AnalogMeasurement::logChange()
{
    char text[40];
    size_t used = 0;
    if (prefix_ != nullptr) {
        used += printBounded(text + used, sizeof text - used, "%s.", prefix_);
    }
    used += printBounded(text + used, sizeof text - used, "%s%d", kindWord(kind_), indexOfKind());
    if (kind_ == MeasurementVoltage) {
        long whole = 0;
        long tenths = 0;
        // Adding 0.05 before cutting stops 3.3 from showing as 3V2, because 3.3f sits just below
        // 3.3. Example: 3.35 gives whole 3 and tenths 3.
        voltsAndTenths(nominal_ + 0.05f, false, whole, tenths);
        used += printBounded(text + used, sizeof text - used, "_%ldV%ld", whole, tenths);
    }
    printBounded(text + used, sizeof text - used, ",%2.2f", static_cast<double>(value_.load()));

    // Severity 3 is error, 2 is warning and 1 is normal, so a return to normal is logged too.
    const int severity = error_.load() ? 3 : (warning_.load() ? 2 : 1);
    Log* log = log_ != nullptr ? log_ : LogPool::getInstance().getLog("HEALTH", LOG_LOCAL0);
    if (log != nullptr) {
        log->log(severity, access_ != nullptr ? access_->getSourceName() : "HEALTH", indexOfKind(), "%s",
                 text);
    }
}

size_t AnalogMeasurement::printValue(char* out, size_t size)
{
    // The fields are value with unit, warning low and high, error low and high, minimum and
    // maximum. Before any reading, minimum and maximum print as the FLT_MAX extremes.
    return printBounded(out, size, "%2.2f %s;%2.2f;%2.2f;%2.2f;%2.2f;%2.2f;%2.2f",
                        static_cast<double>(value_.load()), unitLetter(kind_),
                        static_cast<double>(warningLow_.load()), static_cast<double>(warningHigh_.load()),
                        static_cast<double>(errorLow_.load()), static_cast<double>(errorHigh_.load()),
                        static_cast<double>(minimum_.load()), static_cast<double>(maximum_.load()));
}

size_t AnalogMeasurement::printName(char* out, size_t size)
{
    if (kind_ != MeasurementVoltage) {
        return printBounded(out, size, "%s%d", kindWord(kind_), indexOfKind());
    }
    long whole = 0;
    long tenths = 0;
    // Rounding here and the 0.05 offset in logChange give the same tenths for nominals such as
    // 3.3.
    voltsAndTenths(nominal_, true, whole, tenths);
    return printBounded(out, size, "%s%d_%ldV%ld", kindWord(kind_), indexOfKind(), whole, tenths);
}

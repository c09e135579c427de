/*
 * Makes one Measurement readable as a text property. The constructor names the property after the
 * measurement's printed name, and each read prints the current value straight into the caller's
 * buffer, so no value text is kept between reads. Writes are always refused.
 */
#include "hardware/health/PropertyMeasurement.hpp"

#include "hardware/health/Measurement.hpp"

namespace {

// The measurement's name, for the property's constructor.
struct NameText {
    // The zero-filled 64-byte buffer cuts a longer name to 63 characters and keeps it terminated.
    explicit NameText(Measurement* measurement) { measurement->printName(text, sizeof text); }
    char text[64] = {};
};

} // namespace

PropertyMeasurement::PropertyMeasurement(Measurement* measurement)
    : PropertyText(NameText(measurement).text, "", capacity), measurement_(measurement)
{
    setReadOnly(true);
    setDescription("[<current value> <unit>;[<warning_low>;<warning_high>;<error_low>;<error_high>;[<minimum "
                   "value>;<maxiumum value>]");
}

Qx3ErrorCode PropertyMeasurement::setFromString(const char*, uint32_t)
{
    return Qx3Error::accessDenied;
}

Qx3ErrorCode PropertyMeasurement::setValue(const char*)
{
    return Qx3Error::accessDenied;
}

Qx3ErrorCode PropertyMeasurement::toString(char* buffer, uint32_t size)
{
    return getValue(buffer, size);
}

Qx3ErrorCode PropertyMeasurement::getValue(char* buffer, uint32_t size)
{
    if (buffer == nullptr || size == 0) {
        return Qx3Error::internalError;
    }
    // The length printValue returns is dropped; a value text longer than size - 1 is cut to fit
    // the buffer.
    measurement_->printValue(buffer, size);
    return Qx3Error::success;
}

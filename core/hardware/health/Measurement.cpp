/*
 * Measurements form a doubly linked chain through append; a measurement's count of earlier ones of
 * its kind gives indexOfKind, and kindWord and unitLetter name each kind.
 */
#include "hardware/health/Measurement.hpp"

// The base prints an empty value of length 0.
size_t Measurement::printValue(char* out, size_t size)
{
    if (out != nullptr && size > 0) {
        out[0] = '\0';
    }
    return 0;
}

size_t Measurement::printName(char* out, size_t size)
{
    return printValue(out, size);
}

uint8_t Measurement::indexOfKind() const
{
    uint8_t index = 0;
    // Walks back to the head, counting earlier measurements of the same kind; e.g. in the chain
    // temperature, temperature, temperature, voltage, voltage, the last voltage gets 1.
    for (const Measurement* before = previous_; before != nullptr; before = before->previous_) {
        if (before->kind_ == kind_) {
            ++index;
        }
    }
    return index;
}

bool Measurement::append(Measurement& next)
{
    // A measurement takes only one successor; a second append leaves the chain unchanged and
    // returns false.
    if (next_ != nullptr) {
        return false;
    }
    next_ = &next;
    next.previous_ = this;
    return true;
}

const char* Measurement::kindWord(MeasurementKind kind)
{
    switch (kind) {
    case MeasurementVoltage:
        return "Voltage";
    case MeasurementTemperature:
        return "Temperature";
    case MeasurementCurrent:
        return "Current";
    // Every kind not listed is "Status" with no unit letter.
    default:
        return "Status";
    }
}

const char* Measurement::unitLetter(MeasurementKind kind)
{
    switch (kind) {
    case MeasurementVoltage:
        return "V";
    case MeasurementTemperature:
        return "C";
    case MeasurementCurrent:
        return "A";
    default:
        return "";
    }
}

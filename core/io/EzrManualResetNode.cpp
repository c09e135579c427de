/*
 * Puts the MANUALRESET node's two boolean properties onto GPIO lines. Each LineProperty write
 * takes its lock, skips an unchanged value, drives either the single MCU line or every converter
 * line, and stores the value only when every line was written. drive writes the lines in order
 * and, on the first failure, logs and writes the old level back to the lines before it.
 */
#include "io/EzrManualResetNode.hpp"

#include "Gpio/Gpio.hpp"
#include "Lock/ScopedLock.hpp"
#include "Log/Log.hpp"
#include "Log/LogPool.hpp"

EzrManualResetNode::EzrManualResetNode(Gpio* mcuReset, Gpio* const* converterLines, size_t converterCount,
                                       Log* log)
    : Qx3Node("MANUALRESET"), mcuLine_(mcuReset), log_(log != nullptr ? log : getCoreLog()),
      mcuReset_(std::make_shared<LineProperty>("McuReset", *this)),
      converterReset_(std::make_shared<LineProperty>("DpConverterForceOutOfReset", *this))
{
    // A null array leaves the list empty, so that property then changes without writing any line.
    for (size_t i = 0; converterLines != nullptr && i < converterCount; ++i) {
        converterLines_.push_back(converterLines[i]);
    }
    addProperty(mcuReset_);
    addProperty(converterReset_);
}

Qx3ErrorCode EzrManualResetNode::LineProperty::setValue(bool value)
{
    // Held across the line writes: two clients setting at once end with lines and value alike.
    ScopedLock guard(lock_);
    bool current = false;
    (void)PropertyBool::getValue(current);
    if (value == current) {
        return Qx3Error::success;
    }
    // The line set is chosen by the property object's identity.
    const bool isMcu = this == node_.mcuReset_.get();
    // A null MCU line fails in drive as NotSupported, so McuReset is refused.
    const std::vector<Gpio*> mcu = {node_.mcuLine_};
    if (!node_.drive(getName(), isMcu ? mcu : node_.converterLines_, value)) {
        return Qx3Error::internalError;
    }
    return PropertyBool::setValue(value);
}

bool EzrManualResetNode::drive(const char* name, const std::vector<Gpio*>& lines, bool active)
{
    // Active low: true holds the chip in reset.
    for (size_t i = 0; i < lines.size(); ++i) {
        const ErrorCode result =
            lines[i] != nullptr ? lines[i]->write(!active) : ErrorCode(Gpio::NotSupported);
        if (!result.failed()) {
            continue;
        }
        log_->log(3, "HW", result.getValue(), "MANUALRESET: %s=%s not applied, reset line %zu not written",
                  name, active ? "true" : "false", i);
        for (size_t j = 0; j < i; ++j) {
            (void)lines[j]->write(active);
        }
        return false;
    }
    return true;
}

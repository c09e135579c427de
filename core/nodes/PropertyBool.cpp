/*
 * Parses and prints a boolean property and keeps its value under the property's lock.
 * setFromString goes through parse and then setValue, which stores the value and notifies only
 * when it changes. toString and value read it back through getValue.
 */
#include "nodes/PropertyBool.hpp"

#include "Lock/ScopedLock.hpp"
#include "String/TextRoutines.hpp"

Qx3ErrorCode PropertyBool::parse(const char* text, bool& value)
{
    if (text == nullptr) {
        return Qx3Error::invalidValue;
    }
    // Each word is compared without regard to case, so "TRUE" and "False" are accepted as well.
    if (compareNoCase(text, "true") == 0 || compareNoCase(text, "1") == 0) {
        value = true;
        return Qx3Error::success;
    }
    if (compareNoCase(text, "false") == 0 || compareNoCase(text, "0") == 0) {
        value = false;
        return Qx3Error::success;
    }
    return Qx3Error::invalidValue;
}

Qx3ErrorCode PropertyBool::setFromString(const char* text, uint32_t)
{
    bool parsed = false;
    const Qx3ErrorCode result = parse(text, parsed);
    if (result != Qx3Error::success) {
        return result;
    }
    return setValue(parsed);
}

Qx3ErrorCode PropertyBool::toString(char* buffer, uint32_t size)
{
    bool current = false;
    const Qx3ErrorCode result = getValue(current);
    // The getter's result is returned only when the word fits. A buffer too small for "false" (six
    // bytes with its terminator) gives internalError instead.
    if (!copyBounded(buffer, size, current ? "true" : "false")) {
        return Qx3Error::internalError;
    }
    return result;
}

Qx3ErrorCode PropertyBool::getValue(bool& value)
{
    ScopedLock guard(lock_);
    value = value_;
    return Qx3Error::success;
}

Qx3ErrorCode PropertyBool::setValue(bool value)
{
    ScopedLock guard(lock_);
    if (value != value_) {
        value_ = value;
        notify();
    }
    return Qx3Error::success;
}

bool PropertyBool::value()
{
    bool current = false;
    getValue(current);
    return current;
}

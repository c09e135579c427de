/*
 * Provides regex validation with a cached compiled expression, and a formatted text property whose
 * buffer can be replaced through setCapacity. value_ and capacity_ are written only while lock_ is
 * held, and a stored text is cut to capacity_ - 1 characters before notify runs.
 */
#include "nodes/PropertyFormattedText.hpp"

#include <cstring>

ValidableInterface::~ValidableInterface()
{
    if (compiled_) {
        regfree(&regex_);
    }
}

bool ValidableInterface::matchesRegex(const char* text, const char* pattern)
{
    if (text == nullptr || pattern == nullptr) {
        return false;
    }
    ScopedLock guard(regexLock_);
    // pattern_ is a std::string, so this compares contents. A different pattern frees the old
    // compiled expression before the new one is compiled.
    if (compiled_ && pattern_ != pattern) {
        regfree(&regex_);
        compiled_ = false;
    }
    if (!compiled_) {
        // On failure compiled_ stays false, so nothing is freed later and the next call tries
        // compiling again.
        if (regcomp(&regex_, pattern, REG_EXTENDED) != 0) {
            return false;
        }
        compiled_ = true;
        pattern_ = pattern;
    }
    return regexec(&regex_, text, 0, nullptr, 0) == 0;
}

PropertyFormattedText::PropertyFormattedText(const char* name, const char* format)
    : Property(name), value_(new char[defaultCapacity]()), format_(format != nullptr ? format : "")
{
}

void PropertyFormattedText::setCapacity(uint32_t size)
{
    if (size == 0) {
        return;
    }
    ScopedLock guard(lock_);
    std::unique_ptr<char[]> value(new char[size]());
    copyBounded(value.get(), size, value_.get());
    value_ = std::move(value);
    capacity_ = size;
}

Qx3ErrorCode PropertyFormattedText::setFromString(const char* text, uint32_t length)
{
    if (text == nullptr) {
        return Qx3Error::invalidValue;
    }
    ScopedLock guard(lock_);
    // Equal text returns before validate runs, so a value that is already stored is accepted even
    // if validate would now refuse it.
    if (std::strcmp(text, value_.get()) == 0) {
        return Qx3Error::success;
    }
    if (!validate(text, length)) {
        return Qx3Error::invalidValue;
    }
    copyBounded(value_.get(), capacity_, text);
    notify();
    return Qx3Error::success;
}

Qx3ErrorCode PropertyFormattedText::toString(char* buffer, uint32_t size)
{
    ScopedLock guard(lock_);
    // Text cut short to fit a small buffer still counts as success. Only a null buffer or a zero
    // size is an error.
    if (!copyBounded(buffer, size, value_.get()) && (buffer == nullptr || size == 0)) {
        return Qx3Error::internalError;
    }
    return Qx3Error::success;
}

bool PropertyFormattedText::isText()
{
    return true;
}

void PropertyFormattedText::storeIfChanged(const char* text)
{
    if (std::strcmp(text, value_.get()) == 0) {
        return;
    }
    copyBounded(value_.get(), capacity_, text);
    notify();
}

/*
 * Keeps an unbounded std::string under lock_. A SET text and setValue replace it without
 * notifying, and toString copies it cut to the buffer. PropertySecretText reads the same stored
 * string but writes one asterisk per character, cut the same way.
 */
#include "nodes/PropertyString.hpp"

#include <algorithm>
#include <cstring>

#include "Lock/ScopedLock.hpp"

PropertyString::PropertyString(const char* name, const char* initial)
    : Property(name), value_(initial != nullptr ? initial : "")
{
}

Qx3ErrorCode PropertyString::setFromString(const char* text, uint32_t length)
{
    if (text == nullptr) {
        return Qx3Error::invalidValue;
    }
    ScopedLock guard(lock_);
    // strnlen stops at the first NUL or after length characters: "abc\0de" with a length of 6
    // stores "abc", and "abcdef" with a length of 2 stores "ab".
    value_.assign(text, strnlen(text, length));
    return Qx3Error::success;
}

Qx3ErrorCode PropertyString::toString(char* buffer, uint32_t size)
{
    if (buffer == nullptr || size == 0) {
        return Qx3Error::internalError;
    }
    ScopedLock guard(lock_);
    // A size of 0 is refused above, so size - 1 cannot wrap.
    const size_t copied = std::min<size_t>(value_.size(), size - 1);
    std::memcpy(buffer, value_.data(), copied);
    buffer[copied] = '\0';
    return Qx3Error::success;
}

Qx3ErrorCode PropertyString::getValue(std::string& value)
{
    ScopedLock guard(lock_);
    value = value_;
    return Qx3Error::success;
}

Qx3ErrorCode PropertyString::setValue(const std::string& value)
{
    ScopedLock guard(lock_);
    value_ = value;
    return Qx3Error::success;
}

Qx3ErrorCode PropertySecretText::toString(char* buffer, uint32_t size)
{
    if (buffer == nullptr || size == 0) {
        return Qx3Error::internalError;
    }
    ScopedLock guard(lock_);
    // Only the length of the value is used; "key1" into a 3-byte buffer gives "**".
    const size_t shown = std::min<size_t>(value().size(), size - 1);
    std::memset(buffer, '*', shown);
    buffer[shown] = '\0';
    return Qx3Error::success;
}

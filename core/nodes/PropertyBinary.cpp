/*
 * Keeps a byte array whose text form is hex, two digits per byte, high nibble first, written in
 * upper case. setFromString decodes into a stack buffer of maxTextBytes before calling setValue,
 * and toString reads through getValue into a buffer of the same size.
 */
#include "nodes/PropertyBinary.hpp"

#include <algorithm>
#include <cstring>

#include "Lock/ScopedLock.hpp"
#include "String/TextRoutines.hpp"

namespace {

} // namespace

Qx3ErrorCode PropertyBinary::setFromString(const char* text, uint32_t length)
{
    if (text == nullptr) {
        return Qx3Error::invalidValue;
    }
    // The database passes its buffer size rather than the text's length: stop at the NUL.
    const size_t characters = strnlen(text, length);
    // An odd number of digits, such as "ABC", is refused before any decoding.
    if (characters % 2 != 0) {
        return Qx3Error::invalidValue;
    }
    const size_t n = characters / 2;
    // More bytes than the stack buffer holds are an internal error, not an invalid value.
    if (n > maxTextBytes) {
        return Qx3Error::internalError;
    }
    uint8_t bytes[maxTextBytes];
    for (size_t i = 0; i < n; ++i) {
        const int high = hexDigitValue(text[2 * i]);
        const int low = hexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return Qx3Error::invalidValue;
        }
        bytes[i] = static_cast<uint8_t>((high << 4) | low);
    }
    return setValue(bytes, static_cast<uint32_t>(n));
}

Qx3ErrorCode PropertyBinary::toString(char* buffer, uint32_t size)
{
    if (buffer == nullptr || size < 2) {
        return Qx3Error::internalError;
    }
    uint8_t bytes[maxTextBytes];
    uint32_t n = sizeof bytes;
    const Qx3ErrorCode result = getValue(bytes, n);
    // Each byte needs two characters, plus one for the terminator: three bytes need 7, so size 6
    // gets an empty string.
    if (2ull * n + 1 > size) {
        buffer[0] = '\0';
        return Qx3Error::internalError;
    }
    static const char digits[] = "0123456789ABCDEF";
    for (uint32_t i = 0; i < n; ++i) {
        buffer[2 * i] = digits[bytes[i] >> 4];
        buffer[2 * i + 1] = digits[bytes[i] & 0x0F];
    }
    buffer[2 * n] = '\0';
    return result;
}

Qx3ErrorCode PropertyBinary::setValue(const void* data, uint32_t length)
{
    if (data == nullptr && length > 0) {
        return Qx3Error::invalidValue;
    }
    ScopedLock guard(lock_);
    // While data_ is null, only null data counts as unchanged, so a first non-null value notifies
    // even with length 0. A repeat of the current bytes returns without notifying.
    const bool same = data_ == nullptr ? data == nullptr
                                       : (length == length_ &&
                                          (length == 0 || std::memcmp(data, data_.get(), length) == 0));
    if (same) {
        return Qx3Error::success;
    }
    // The buffer is reallocated only when the length changes; an equal length overwrites in place.
    if (data_ == nullptr || length != length_) {
        data_.reset(new uint8_t[length]);
        length_ = length;
    }
    if (length > 0) {
        std::memcpy(data_.get(), data, length);
    }
    notify();
    return Qx3Error::success;
}

Qx3ErrorCode PropertyBinary::getValue(void* buffer, uint32_t& length)
{
    ScopedLock guard(lock_);
    // length comes in as the buffer's capacity and goes out as the number of bytes copied, which
    // is 0 when there is no buffer or no value.
    length = std::min(length, length_);
    if (buffer != nullptr && data_ != nullptr && length > 0) {
        std::memcpy(buffer, data_.get(), length);
    } else {
        length = 0;
    }
    return Qx3Error::success;
}

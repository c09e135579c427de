/*
 * Keeps text in one heap buffer of capacity + 1 bytes whose unused bytes are all zero, so the NUL
 * at length always exists. replace builds a new buffer sized by capacityFor, appendBytes grows in
 * place or by whole growth steps, and formatWith renders through vsnprintf, first into a stack
 * area and then into an exact heap buffer. Each path frees the old buffer only after the copy, so
 * sources inside the string's own text stay valid.
 */
#include "String/String.hpp"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

namespace {
constexpr uint16_t defaultGrowthStep = 8;
// Most formatted lines are short: try them on the stack before sizing a heap buffer.
constexpr size_t shortFormatSize = 256;
} // namespace

String::String() : String("", defaultGrowthStep)
{
}

String::String(const char* text, uint16_t growthStep) : String(text, std::strlen(text), growthStep)
{
}

String::String(const char* bytes, size_t length, uint16_t growthStep)
    : text_(nullptr), length_(0), capacity_(0), growthStep_(growthStep)
{
    // Zero would divide by zero in capacityFor and appendBytes.
    assert(growthStep >= 1);
    replace(bytes, length);
}

String::String(const String& other) : String(other.text_, other.length_, other.growthStep_)
{
}

String::~String()
{
    delete[] text_;
}

String& String::operator=(const String& other)
{
    if (this != &other) {
        replace(other.text_, other.length_);
    }
    return *this;
}

String& String::operator=(const char* text)
{
    replace(text, std::strlen(text));
    return *this;
}

// Lengths up to one step get one step; beyond that the capacity is the next multiple strictly
// above the length. With step 8, length 8 gives 8, length 9 gives 16, and length 16 gives 24.
size_t String::capacityFor(size_t length) const
{
    if (length <= growthStep_) {
        return growthStep_;
    }
    return static_cast<size_t>(growthStep_) * (length / growthStep_ + 1);
}

void String::replace(const char* bytes, size_t length)
{
    const size_t capacity = capacityFor(length);
    assert(capacity <= UINT32_MAX);
    // The value-initialised buffer zeroes every byte past length, including the NUL at index
    // capacity.
    char* buffer = new char[capacity + 1]();
    std::memcpy(buffer, bytes, length);
    delete[] text_;
    text_ = buffer;
    length_ = static_cast<uint32_t>(length);
    capacity_ = static_cast<uint32_t>(capacity);
}

void String::appendBytes(const char* bytes, size_t copied, size_t count)
{
    const size_t newLength = static_cast<size_t>(length_) + count;
    // memmove, because bytes may lie inside the current text; the zero fill covers the part beyond
    // a shorter source.
    if (newLength <= capacity_) {
        std::memmove(text_ + length_, bytes, copied);
        std::memset(text_ + length_ + copied, 0, count - copied);
    } else {
        // Grows by whole steps past the new length; for example, capacity 8, length 6 and 5 bytes
        // give length 11 and capacity 8 + 8*(3/8+1) = 16.
        const size_t capacity =
            capacity_ + static_cast<size_t>(growthStep_) * ((newLength - capacity_) / growthStep_ + 1);
        assert(capacity <= UINT32_MAX);
        char* buffer = new char[capacity + 1];
        std::memcpy(buffer, text_, length_);
        std::memcpy(buffer + length_, bytes, copied);
        // Zeroes everything after the new bytes through index capacity, keeping the all-zero tail
        // the other paths rely on.
        std::memset(buffer + length_ + copied, 0, capacity + 1 - length_ - copied);
        // bytes may have pointed into the old buffer: free it only now.
        delete[] text_;
        text_ = buffer;
        capacity_ = static_cast<uint32_t>(capacity);
    }
    length_ = static_cast<uint32_t>(newLength);
    text_[length_] = '\0';
}

void String::append(const char* text, size_t count)
{
    if (count == 0) {
        return;
    }
    if (count == npos) {
        const size_t length = std::strlen(text);
        appendBytes(text, length, length);
        return;
    }
    // Never read past the text's NUL: a shorter text leaves zero bytes.
    appendBytes(text, strnlen(text, count), count);
}

void String::append(char c)
{
    if (c != '\0') {
        appendBytes(&c, 1, 1);
    }
}

String& String::operator+=(const char* text)
{
    append(text);
    return *this;
}

String& String::operator+=(const String& other)
{
    appendBytes(other.text_, other.length_, other.length_);
    return *this;
}

void String::clear()
{
    // Wiping the old text keeps every byte past the new length zero, as appendBytes expects when
    // it writes in place.
    std::memset(text_, 0, length_);
    length_ = 0;
}

bool String::operator==(const String& other) const
{
    // strcmp stops at the first NUL, so zero bytes placed by append with a count beyond the text
    // end the compared text early.
    return std::strcmp(text_, other.text_) == 0;
}

bool String::operator!=(const String& other) const
{
    return !(*this == other);
}

bool String::operator<(const String& other) const
{
    return std::strcmp(text_, other.text_) < 0;
}

bool String::equals(const String& other, size_t count) const
{
    if (length_ < count) {
        return false;
    }
    if (count == 0) {
        return *this == other;
    }
    // strncmp also stops at a NUL in either text, and other may be shorter than count.
    return std::strncmp(text_, other.text_, count) == 0;
}

size_t String::find(char c, size_t start) const
{
    if (start >= length_) {
        return npos;
    }
    const void* hit = std::memchr(text_ + start, c, length_ - start);
    return hit == nullptr ? npos : static_cast<const char*>(hit) - text_;
}

size_t String::findLast(char c, size_t start) const
{
    if (start >= length_) {
        return npos;
    }
    // memrchr gives the last match in [start, length), and the result is its offset from the text
    // start.
    const void* hit = memrchr(text_ + start, c, length_ - start);
    return hit == nullptr ? npos : static_cast<const char*>(hit) - text_;
}

String String::substring(size_t start, size_t count) const
{
    // start equal to length is let through and gives an empty string, since min(count, 0) is 0.
    if (start > length_) {
        return String();
    }
    // The piece gets the default growth step, not this string's.
    return String(text_ + start, std::min(count, length_ - start), defaultGrowthStep);
}

String String::fromFormat(const char* format, ...)
{
    String result;
    va_list args;
    va_start(args, format);
    result.formatWith(format, args);
    va_end(args);
    return result;
}

void String::formatFrom(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    formatWith(format, args);
    va_end(args);
}

void String::formatWith(const char* format, va_list args)
{
    // The arguments are walked twice when the result does not fit the short area.
    va_list again;
    va_copy(again, args);
    char shortText[shortFormatSize];
    // vsnprintf consumes args, so the second pass must use the copy made above. produced is the
    // full length even when the text was cut at 255 characters.
    const int produced = std::vsnprintf(shortText, sizeof shortText, format, args);
    if (produced < 0) {
        // An encoding error leaves no usable text.
        replace("", 0);
    } else if (static_cast<size_t>(produced) < sizeof shortText) {
        // The format was read completely by the first pass, so replace may free this string's own
        // text here.
        replace(shortText, static_cast<size_t>(produced));
    } else {
        // For example, produced 300 with step 8 gives length 300 and capacity 8*(37+1) = 304. The
        // second pass writes the 300 characters and the NUL, and any cut beyond maxFormattedLength
        // happens through the size passed to vsnprintf.
        const size_t length = std::min(static_cast<size_t>(produced), maxFormattedLength);
        const size_t capacity = capacityFor(length);
        char* buffer = new char[capacity + 1]();
        std::vsnprintf(buffer, length + 1, format, again);
        // format is often this string's own text: free it only after the second pass.
        delete[] text_;
        text_ = buffer;
        length_ = static_cast<uint32_t>(length);
        capacity_ = static_cast<uint32_t>(capacity);
    }
    va_end(again);
}

/*
 * Keeps text in a heap buffer of fixed capacity and routes every set through storeText, which
 * compares, cuts, stores and notifies. PropertyStream passes always as true, so it notifies even
 * when nothing changed. PropertyEnum maps text (ignoring case) or a number to a table entry,
 * records the entry's number in current_, and stores the entry's own text through the base
 * setValue. Its buffer is sized to the longest entry text, so no entry is cut.
 */
#include "nodes/PropertyText.hpp"

#include <algorithm>
#include <cstring>

#include "Lock/ScopedLock.hpp"
#include "String/TextRoutines.hpp"

PropertyText::PropertyText(const char* name, const char* initial, int32_t maxLength)
    : Property(name), capacity_(static_cast<uint32_t>(std::max(maxLength, 0)) + 1)
{
    // The trailing () zero-fills the buffer, so the value starts empty when initial is null.
    value_.reset(new char[capacity_]());
    if (initial != nullptr) {
        copyBounded(value_.get(), capacity_, initial);
    }
}

void PropertyText::setCapacity(uint32_t maxLength)
{
    ScopedLock guard(lock_);
    const uint32_t capacity = maxLength + 1;
    std::unique_ptr<char[]> value(new char[capacity]());
    // The old text is cut to the new capacity; "abcdef" shrunk to a maxLength of 3 keeps "abc".
    copyBounded(value.get(), capacity, value_.get());
    value_ = std::move(value);
    capacity_ = capacity;
}

// length is ignored; the text is read up to its NUL.
Qx3ErrorCode PropertyText::setFromString(const char* text, uint32_t)
{
    if (text == nullptr) {
        return Qx3Error::invalidValue;
    }
    return setValue(text);
}

Qx3ErrorCode PropertyText::toString(char* buffer, uint32_t size)
{
    return getValue(buffer, size);
}

bool PropertyText::isText()
{
    return true;
}

Qx3ErrorCode PropertyText::setValue(const char* text)
{
    return storeText(text, false);
}

Qx3ErrorCode PropertyText::getValue(char* buffer, uint32_t size)
{
    if (buffer == nullptr || size == 0) {
        return Qx3Error::internalError;
    }
    ScopedLock guard(lock_);
    copyBounded(buffer, size, value_.get());
    return Qx3Error::success;
}

Qx3ErrorCode PropertyText::storeText(const char* text, bool always)
{
    if (text == nullptr) {
        return Qx3Error::invalidValue;
    }
    ScopedLock guard(lock_);
    // Compared uncut, so a text longer than the capacity counts as a change every time.
    if (!always && std::strcmp(text, value_.get()) == 0) {
        return Qx3Error::success;
    }
    copyBounded(value_.get(), capacity_, text);
    notify();
    return Qx3Error::success;
}

Qx3ErrorCode PropertyStream::setValue(const char* text)
{
    return storeText(text, true);
}

PropertyEnum::PropertyEnum(const char* name, const Entry* table, uint32_t count)
    : PropertyText(name, count > 0 ? table[0].text : nullptr, longestText(table, count)), table_(table),
      count_(count), current_(count > 0 ? table[0].value : 0)
{
}

int32_t PropertyEnum::longestText(const Entry* table, uint32_t count)
{
    size_t longest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        longest = std::max(longest, std::strlen(table[i].text));
    }
    return static_cast<int32_t>(longest);
}

// When no entry matches, 4 is returned and neither the text nor current_ changes.
Qx3ErrorCode PropertyEnum::setValue(const char* text)
{
    if (text == nullptr) {
        return Qx3Error::invalidValue;
    }
    for (uint32_t i = 0; i < count_; ++i) {
        if (compareNoCase(table_[i].text, text) == 0) {
            return select(table_[i]);
        }
    }
    return Qx3Error::invalidValue;
}

Qx3ErrorCode PropertyEnum::setNumericValue(int32_t value)
{
    for (uint32_t i = 0; i < count_; ++i) {
        if (table_[i].value == value) {
            return select(table_[i]);
        }
    }
    return Qx3Error::invalidValue;
}

Qx3ErrorCode PropertyEnum::select(const Entry& entry)
{
    ScopedLock guard(lock_);
    // current_ is set before the text is stored.
    current_ = entry.value;
    // Notifies by the text rule: two entries with the same text do not count as a change.
    return PropertyText::setValue(entry.text);
}

int32_t PropertyEnum::getNumericValue()
{
    ScopedLock guard(lock_);
    return current_;
}

// Only the table is read: no lock is taken and nothing changes.
int32_t PropertyEnum::findValue(const char* text, int32_t fallback) const
{
    if (text == nullptr) {
        return fallback;
    }
    for (uint32_t i = 0; i < count_; ++i) {
        if (compareNoCase(table_[i].text, text) == 0) {
            return table_[i].value;
        }
    }
    return fallback;
}

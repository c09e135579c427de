/*
 * Keeps each element as its own heap copy, null-terminated, in a vector of unique_ptr, so moving
 * vector slots never moves the texts. Splitting, copying and prepending all go through copyText.
 * The join functions write elements with '/' between them into a caller's buffer, and the
 * path-string forms run joinRange on a pathBufferSize stack buffer and wrap the result in a
 * String.
 */
#include "nodes/StringList.hpp"

#include <cstring>

#include "nodes/Qx3Node.hpp"

namespace {

// Copies exactly length bytes and adds a terminator, so a piece cut from the middle of a text
// stands alone; length 0 gives the empty text.
std::unique_ptr<char[]> copyText(const char* text, size_t length)
{
    std::unique_ptr<char[]> copy(new char[length + 1]);
    std::memcpy(copy.get(), text, length);
    copy[length] = '\0';
    return copy;
}

std::unique_ptr<char[]> copyText(const char* text)
{
    return copyText(text, std::strlen(text));
}

} // namespace

StringList::StringList(const char* text, char separator)
{
    split(text, separator);
}

StringList::StringList(const StringList& other)
{
    appendAll(other);
}

StringList& StringList::operator=(const StringList& other)
{
    assign(other);
    return *this;
}

void StringList::split(const char* text, char separator)
{
    if (text == nullptr) {
        return;
    }
    const char* start = text;
    // With separator '\0', strchr would find the terminator, so the condition stops the loop and
    // the whole text becomes one element. Example: "a,,b" on ',' gives "a", "" and "b".
    for (const char* found = std::strchr(start, separator); found != nullptr && separator != '\0';
         found = std::strchr(start, separator)) {
        texts_.push_back(copyText(start, static_cast<size_t>(found - start)));
        start = found + 1;
    }
    // The piece after the last separator, which may be empty: "a," yields "a" and "".
    texts_.push_back(copyText(start));
}

void StringList::clear()
{
    texts_.clear();
}

void StringList::assign(const StringList& other)
{
    // Self-assignment would otherwise clear the source before copying it, leaving the list empty.
    if (&other == this) {
        return;
    }
    clear();
    appendAll(other);
}

bool StringList::equals(const StringList& other) const
{
    if (count() != other.count()) {
        return false;
    }
    for (uint32_t i = 0; i < count(); ++i) {
        if (std::strcmp(texts_[i].get(), other.texts_[i].get()) != 0) {
            return false;
        }
    }
    return true;
}

const char* StringList::at(uint32_t index) const
{
    return index < count() ? texts_[index].get() : nullptr;
}

void StringList::append(const char* text)
{
    texts_.push_back(copyText(text != nullptr ? text : ""));
}

const char* StringList::prepend(const char* text)
{
    texts_.insert(texts_.begin(), copyText(text != nullptr ? text : ""));
    return texts_.front().get();
}

void StringList::appendAll(const StringList& other)
{
    // Counted first, so that appending a list to itself copies each element once.
    const uint32_t n = other.count();
    texts_.reserve(texts_.size() + n);
    for (uint32_t i = 0; i < n; ++i) {
        texts_.push_back(copyText(other.texts_[i].get()));
    }
}

void StringList::prependRange(const StringList& other, uint32_t from, uint32_t n)
{
    // Summed in 64 bits so that a large from plus n cannot wrap around past the check; from
    // 4294967295 with n 2 is rejected.
    if (static_cast<uint64_t>(from) + n > other.count()) {
        return;
    }
    // Copies go to a side vector and are inserted in one step, so all reads of other finish before
    // texts_ changes, even when other is this list.
    std::vector<std::unique_ptr<char[]>> copies;
    copies.reserve(n);
    for (uint32_t i = from; i < from + n; ++i) {
        copies.push_back(copyText(other.texts_[i].get()));
    }
    texts_.insert(texts_.begin(), std::make_move_iterator(copies.begin()),
                  std::make_move_iterator(copies.end()));
}

bool StringList::contains(const char* text) const
{
    for (const auto& element : texts_) {
        if (std::strcmp(element.get(), text) == 0) {
            return true;
        }
    }
    return false;
}

void StringList::removeFirst()
{
    removeFirstN(1);
}

void StringList::removeLast()
{
    removeLastN(1);
}

void StringList::removeFirstN(uint32_t n)
{
    // Asking for more elements than there are removes nothing rather than clearing the list; n
    // equal to count empties it.
    if (n > count()) {
        return;
    }
    texts_.erase(texts_.begin(), texts_.begin() + n);
}

void StringList::removeLastN(uint32_t n)
{
    if (n > count()) {
        return;
    }
    texts_.erase(texts_.end() - n, texts_.end());
}

bool StringList::isPrefixOf(const StringList& other) const
{
    if (count() > other.count()) {
        return false;
    }
    for (uint32_t i = 0; i < count(); ++i) {
        if (std::strcmp(texts_[i].get(), other.texts_[i].get()) != 0) {
            return false;
        }
    }
    return true;
}

bool StringList::isEmptyAt(uint32_t index) const
{
    return texts_[index][0] == '\0';
}

void StringList::joinRange(uint32_t from, uint32_t to, char* buffer, uint32_t size) const
{
    if (from > to || buffer == nullptr || size == 0) {
        return;
    }
    // to is clamped to count, so callers may pass count or more; a from at or past count writes
    // only the terminator at buffer[0].
    const uint32_t end = to < count() ? to : count();
    uint32_t remaining = size;
    uint32_t position = 0;
    for (uint32_t i = from; i < end; ++i) {
        const char* text = texts_[i].get();
        const size_t length = std::strlen(text);
        // The '/' is not counted here: an element that fills the buffer together with its
        // separator loses its last character to the terminator below.
        if (length + 1 > remaining) {
            break;
        }
        if (i != from) {
            buffer[position++] = '/';
            --remaining;
        }
        std::memcpy(buffer + position, text, length);
        position += static_cast<uint32_t>(length);
        remaining -= static_cast<uint32_t>(length);
    }
    // Worked case: size 4 with elements "ab" and "c". "ab" leaves 2, the '/' leaves 1 and "c"
    // leaves 0, so the terminator overwrites "c" and the buffer reads "ab/".
    if (remaining > 0) {
        buffer[position] = '\0';
    } else {
        buffer[position - 1] = '\0';
    }
}

void StringList::joinFrom(uint32_t from, char* buffer, uint32_t size) const
{
    joinRange(from, count(), buffer, size);
}

void StringList::joinHead(uint32_t n, char* buffer, uint32_t size) const
{
    joinRange(0, n, buffer, size);
}

void StringList::joinAll(char* buffer, uint32_t size) const
{
    joinRange(0, count(), buffer, size);
}

String StringList::rangeToPathString(uint32_t from, uint32_t to) const
{
    // Zero-filled, so when joinRange returns early because from is above to, the result is still
    // the empty text.
    char buffer[pathBufferSize] = {};
    joinRange(from, to, buffer, sizeof buffer);
    return String(buffer);
}

String StringList::tailToPathString(uint32_t from) const
{
    return rangeToPathString(from, count());
}

String StringList::headToPathString(uint32_t n) const
{
    return rangeToPathString(0, n);
}

String StringList::toPathString() const
{
    return rangeToPathString(0, count());
}

void NameList::add(Qx3Node* node)
{
    // Stores a copy of the node's name; node is dereferenced, so it must not be null.
    append(node->getName());
}

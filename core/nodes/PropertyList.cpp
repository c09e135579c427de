/*
 * Stores a list of short text items in one flat buffer of fixed-size slots, each the item length
 * plus a terminator, and converts it to and from the separator-ended text form. Single items are
 * written through setItem, which notifies at once or, between beginUpdate and endUpdate, once at
 * endUpdate. setFromString replaces the whole list: it parses into a scratch buffer and copies
 * into the slots only when every item passes. toString joins the slots back into text. All state
 * is kept under the property's lock_.
 */
#include "nodes/PropertyList.hpp"

#include <cstring>
#include <string>

#include "Lock/ScopedLock.hpp"
#include "String/TextRoutines.hpp"

const char* const PropertyList::separator = ";";

// Every slot starts zeroed, so every item starts as an empty, terminated text; for example, 3
// items of length 4 take 15 bytes. The count is widened to size_t before the multiplication.
PropertyList::PropertyList(const char* name, uint32_t itemCount, uint8_t itemLength)
    : Property(name), items_(static_cast<size_t>(itemCount) * (itemLength + 1u), '\0'), itemCount_(itemCount),
      itemLength_(itemLength)
{
}

int PropertyList::setItem(uint32_t index, const char* text)
{
    if (text == nullptr) {
        return -1;
    }
    ScopedLock guard(lock_);
    // Comparing against itemLength keeps the slot's last byte for the terminator.
    if (index >= itemCount_ || std::strlen(text) > itemLength_) {
        return -1;
    }
    char* stored = item(index);
    // An unchanged text returns 0 without notifying.
    if (std::strcmp(stored, text) == 0) {
        return 0;
    }
    // Clearing the whole slot first removes the tail of a longer earlier item, so the slot stays
    // zero-padded.
    std::memset(stored, 0, itemLength_ + 1);
    std::memcpy(stored, text, std::strlen(text));
    // Inside an update only dirty_ is set; endUpdate sends the single notification.
    if (updating_) {
        dirty_ = true;
    } else {
        notify();
    }
    return 0;
}

int PropertyList::getItem(uint32_t index, char* buffer, uint32_t size)
{
    if (buffer == nullptr) {
        return -1;
    }
    ScopedLock guard(lock_);
    // The buffer must fit the longest possible item, not just the current one.
    if (index >= itemCount_ || size < itemLength_ + 1) {
        return -1;
    }
    copyBounded(buffer, itemLength_ + 1, item(index));
    return 0;
}

void PropertyList::setItemCount(uint32_t count)
{
    ScopedLock guard(lock_);
    itemCount_ = count;
    // The buffer is rebuilt for the new count with every slot empty; no old item is kept.
    items_.assign(static_cast<size_t>(count) * (itemLength_ + 1), '\0');
}

uint32_t PropertyList::getItemCount()
{
    ScopedLock guard(lock_);
    return itemCount_;
}

void PropertyList::setResizable(bool resizable)
{
    ScopedLock guard(lock_);
    resizable_ = resizable;
}

void PropertyList::setItemValidator(ItemValidator validator)
{
    ScopedLock guard(lock_);
    validator_ = std::move(validator);
}

void PropertyList::beginUpdate()
{
    ScopedLock guard(lock_);
    updating_ = true;
}

void PropertyList::endUpdate()
{
    ScopedLock guard(lock_);
    updating_ = false;
    // dirty_ is cleared before notify, and notify runs only if some setItem changed an item since
    // beginUpdate.
    if (dirty_) {
        dirty_ = false;
        notify();
    }
}

Qx3ErrorCode PropertyList::setFromString(const char* text, uint32_t)
{
    if (text == nullptr) {
        return Qx3Error::invalidValue;
    }
    ScopedLock guard(lock_);
    const size_t length = std::strlen(text);
    // Every item, the last one included, must be followed by the separator: "a;b" is refused,
    // while "a;b;" and "" pass this check.
    if (length > 0 && text[length - 1] != separator[0]) {
        return Qx3Error::invalidValue;
    }

    char work[textBufferSize] = {};
    // A text equal to the current text form succeeds without storing or notifying.
    if (toString(work, sizeof work) == Qx3Error::success && std::strcmp(work, text) == 0) {
        return Qx3Error::success;
    }
    std::memset(work, 0, sizeof work);

    // Cut in place in a copy; the saved position is this call's own, so lists parsed on other
    // threads at the same time do not disturb it.
    std::string copy(text, length);
    char* position = nullptr;
    const uint32_t slot = itemLength_ + 1;
    uint32_t read = 0;
    for (char* piece = nextToken(copy.data(), separator, &position); piece != nullptr;
         piece = nextToken(nullptr, separator, &position)) {
        // Item n goes to n times the slot size in work, the same offset it will have in items_.
        const uint32_t offset = read * slot;
        // The validator sees the piece, its size with the terminator and its slot offset; false
        // refuses the whole text before anything is stored.
        if (validator_ && !validator_(piece, static_cast<uint32_t>(std::strlen(piece)) + 1, offset)) {
            return Qx3Error::invalidValue;
        }
        const size_t pieceLength = std::strlen(piece);
        if (pieceLength > itemLength_) {
            return Qx3Error::invalidValue;
        }
        std::memcpy(work + offset, piece, pieceLength);
        ++read;
        // Items that would not fit the work buffer are left out.
        if (static_cast<size_t>(read + 1) * slot > sizeof work) {
            break;
        }
    }

    // For example, "a;b;" given to a 3-item list reads 2 items: a fixed list refuses it, and a
    // resizable one becomes a 2-item list.
    if (read != itemCount_) {
        if (!resizable_) {
            return Qx3Error::invalidValue;
        }
        // setItemCount empties every slot; the copy below then fills them.
        setItemCount(read);
    }
    if (itemCount_ > 0) {
        // Whole slots are copied, zero padding included, so each stored item stays terminated.
        std::memcpy(items_.data(), work, static_cast<size_t>(itemCount_) * slot);
    }
    // This notifies directly, even between beginUpdate and endUpdate.
    notify();
    return Qx3Error::success;
}

Qx3ErrorCode PropertyList::toString(char* buffer, uint32_t size)
{
    if (buffer == nullptr) {
        return Qx3Error::invalidValue;
    }
    if (size == 0) {
        return Qx3Error::internalError;
    }
    // The buffer is cleared first, so every failure below leaves it empty.
    std::memset(buffer, 0, size);
    ScopedLock guard(lock_);
    std::string text;
    for (uint32_t i = 0; i < itemCount_; ++i) {
        // Each item is followed by the separator: the items "a", "" and "b" give "a;;b;".
        text.append(item(i), strnlen(item(i), itemLength_));
        text.append(separator);
    }
    // The full text is checked against textBufferSize, not against size; a smaller buffer gets the
    // text cut by copyBounded.
    if (text.size() >= textBufferSize) {
        return Qx3Error::internalError;
    }
    copyBounded(buffer, size, text.c_str());
    return Qx3Error::success;
}

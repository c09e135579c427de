/*
 * Keeps one EdidId per input, with the count fixed at construction, and guards the entries and the
 * refused text with the property's lock. The management sets and reads single entries.
 * setFromString fills the entries from the stored text during the database load. toString renders
 * the text that is saved and shown, and notify publishes it.
 */
#include "edid/EdidStatus.hpp"

#include <cstring>

#include "Lock/ScopedLock.hpp"

EdidStatus::EdidStatus(uint32_t inputCount, EdidId defaultId)
    : Property("EdidStatus"), default_(defaultId), entries_(inputCount, defaultId)
{
    setReadOnly(true);
    setDescription("[*\\{<edid_id> \":\" <emulated_edid_id> \";\"\\}] Represents EDID emulation status");
}

void EdidStatus::setEntry(uint32_t input, EdidType type, uint32_t index)
{
    ScopedLock guard(lock_);
    if (input < entries_.size()) {
        entries_[input] = {type, index};
    }
}

void EdidStatus::setEntryAndNotify(uint32_t input, EdidType type, uint32_t index)
{
    ScopedLock guard(lock_);
    setEntry(input, type, index);
    notify();
}

void EdidStatus::getEntry(uint32_t input, EdidType& type, uint32_t& index)
{
    ScopedLock guard(lock_);
    if (input < entries_.size()) {
        type = entries_[input].type;
        index = entries_[input].index;
    }
}

void EdidStatus::setAllDefault()
{
    ScopedLock guard(lock_);
    for (EdidId& entry : entries_) {
        entry = default_;
    }
}

Qx3ErrorCode EdidStatus::setFromString(const char* text, uint32_t length)
{
    ScopedLock guard(lock_);
    if (length == 0 || text == nullptr) {
        return Qx3Error::invalidValue;
    }
    // A terminated copy of at most length characters: the parse never reads past either end.
    const std::string bounded(text, strnlen(text, length));
    const char* start = bounded.c_str();
    const size_t size = bounded.size();
    size_t position = 0;
    uint32_t input = 0;
    Qx3ErrorCode result = Qx3Error::success;
    // position walks through the bounded copy, one id per pass, moving past the next ';'. length
    // can exceed size when the text ends early.
    while (input < entries_.size() && position < length) {
        EdidType type = EdidTypeInvalid;
        uint32_t index = 0;
        // Also catches a trailing ';' with no id after it. Example: "F48;" for two inputs leaves
        // position 4 equal to size, so the text is invalid.
        if (position >= size || parseEdidId(start + position, &type, &index) != 0) {
            result = Qx3Error::invalidValue;
            break;
        }
        // Example: "F200" gives factory index 199, past the slot count, so the entry takes the
        // default.
        entries_[input] =
            type == EdidTypeFactory && index >= kEdidFactorySlotCount ? default_ : EdidId{type, index};
        ++input;
        const char* separator = static_cast<const char*>(std::memchr(start + position, ';', size - position));
        if (separator == nullptr) {
            // Example: "F48;U3" for three inputs sets two entries, then fails, and input 2 returns
            // to the default. With two inputs the same text succeeds.
            if (input < entries_.size()) {
                result = Qx3Error::invalidValue;
            }
            break;
        }
        position = static_cast<size_t>(separator - start) + 1;
    }
    if (result != Qx3Error::success) {
        for (uint32_t i = input; i < entries_.size(); ++i) {
            entries_[i] = default_;
        }
        // Kept cut to one less than the property text buffer, so it fits one property text.
        refused_.assign(bounded, 0, Property::textBufferSize - 1);
    }
    return result;
}

// Ids are joined by ';' with none at the end, so entries F47 and U2 give "F48;U3". Sixteen bytes
// hold a letter and any 32-bit number. internalError is returned when the text does not fit the
// buffer.
Qx3ErrorCode EdidStatus::toString(char* buffer, uint32_t size)
{
    ScopedLock guard(lock_);
    if (entries_.empty()) {
        return Qx3Error::success;
    }
    if (buffer == nullptr || size == 0) {
        return Qx3Error::internalError;
    }
    std::string text;
    for (size_t i = 0; i < entries_.size(); ++i) {
        char id[16];
        formatEdidId(entries_[i].type, entries_[i].index, id, sizeof id);
        text += id;
        if (i + 1 < entries_.size()) {
            text += ';';
        }
    }
    if (!copyBounded(buffer, size, text.c_str())) {
        return Qx3Error::internalError;
    }
    return Qx3Error::success;
}

std::string EdidStatus::refusedText()
{
    ScopedLock guard(lock_);
    return refused_;
}

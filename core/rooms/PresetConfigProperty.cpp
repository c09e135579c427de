/*
 * Keeps a preset text as a resizable property list that refuses texts too long for the text
 * buffer. PresetText also saves each change to the database and reports a failed save back to
 * store.
 */
#include "rooms/PresetConfigProperty.hpp"

#include <cstring>

#include "Lock/ScopedLock.hpp"

PresetConfigProperty::PresetConfigProperty(const char* name, uint32_t itemCount, uint8_t itemLength)
    : PropertyList(name, itemCount, itemLength)
{
    setResizable(true);
}

// A null text, or one whose length reaches textBufferSize and so leaves no room for the
// terminator, is refused before the list parses it.
Qx3ErrorCode PresetConfigProperty::setFromString(const char* text, uint32_t length)
{
    if (text == nullptr || strnlen(text, Property::textBufferSize) >= Property::textBufferSize) {
        return Qx3Error::invalidValue;
    }
    return PropertyList::setFromString(text, length);
}

PresetText::PresetText(const char* name, uint32_t itemCount, uint8_t itemLength)
    : PropertyDatabaseContainer<PresetConfigProperty>(name, itemCount, itemLength)
{
}

// The save runs before the notification is passed on, and its result is kept in lastSave_ for
// store to read.
void PresetText::notify()
{
    lastSave_ = save();
    if (lastSave_ != Qx3Error::success) {
        PropertyPersistence::logSaveFailure(*this, getNodeId(), lastSave_);
    }
    PresetConfigProperty::notify();
}

// lastSave_ is cleared first, so only a save made during this set can turn a taken text into a
// failure. A refusal by the list wins over a save failure.
Qx3ErrorCode PresetText::store(const char* text)
{
    ScopedLock guard(lock_);
    lastSave_ = Qx3Error::success;
    const Qx3ErrorCode result = setFromString(text, static_cast<uint32_t>(std::strlen(text)));
    return result != Qx3Error::success ? result : lastSave_;
}

std::string PresetText::text()
{
    char buffer[Property::textBufferSize] = {};
    return toString(buffer, sizeof buffer) == Qx3Error::success ? std::string(buffer) : std::string();
}

#include "nodes/Property.hpp"

#include <algorithm>
#include <cstring>

#include "Lock/ScopedLock.hpp"
#include "String/TextRoutines.hpp"
#include "nodes/Qx3Node.hpp"

Property::Property(const char* name) : name_(duplicateString(name != nullptr ? name : ""))
{
}

Property::~Property() = default;

void Property::setOwner(Qx3Node* owner)
{
    owner_ = owner;
}

void Property::releaseOwner(Qx3Node* expected)
{
    owner_.compare_exchange_strong(expected, nullptr);
}

void Property::addListener(Property* listener)
{
    ScopedLock guard(lock_);
    listeners_.push_back(listener);
}

void Property::removeListener(Property* listener)
{
    ScopedLock guard(lock_);
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

bool Property::isReadOnly()
{
    return readOnly_;
}

bool Property::isVirtual()
{
    return false;
}

const char* Property::getDescription()
{
    const char* text = description_;
    return text != nullptr ? text : "";
}

void Property::notify()
{
    // Setters already hold the lock; taking it again (it is recursive) also covers callers
    // such as a symlink's target, which hold only their own.
    ScopedLock guard(lock_);
    if (Qx3Node* owner = owner_.load()) {
        owner->onPropertyChanged(this);
    }
    // By index: a listener may add listeners to this property while it runs.
    for (size_t i = 0; i < listeners_.size(); ++i) {
        listeners_[i]->notify();
    }
}

void Property::onSubscribed()
{
}

void Property::onUnsubscribed()
{
}

bool Property::isText()
{
    return false;
}

bool copyBounded(char* buffer, uint32_t size, const char* text)
{
    if (buffer == nullptr || size == 0) {
        return false;
    }
    const size_t length = std::strlen(text);
    const size_t copied = std::min<size_t>(length, size - 1);
    std::memcpy(buffer, text, copied);
    buffer[copied] = '\0';
    return copied == length;
}

/*
 * Forwards the value, read-only, description, text-kind and subscription calls of a Property to a
 * shared target. It registers as that target's listener for its whole life and unregisters in the
 * destructor. With no target it answers read-only, with an empty description and not text, and
 * both reads and writes return internalError.
 */
#include "nodes/SymlinkProperty.hpp"

SymlinkProperty::SymlinkProperty(const char* name, std::shared_ptr<Property> target)
    : Property(name), target_(std::move(target))
{
    if (target_) {
        target_->addListener(this);
    }
}

SymlinkProperty::~SymlinkProperty()
{
    if (target_) {
        target_->removeListener(this);
    }
}

bool SymlinkProperty::isReadOnly()
{
    // With no target nothing can be written, so the property reports itself read-only.
    return target_ ? target_->isReadOnly() : true;
}

const char* SymlinkProperty::getDescription()
{
    return target_ ? target_->getDescription() : "";
}

void SymlinkProperty::onSubscribed()
{
    if (target_) {
        target_->onSubscribed();
    }
}

void SymlinkProperty::onUnsubscribed()
{
    if (target_) {
        target_->onUnsubscribed();
    }
}

Qx3ErrorCode SymlinkProperty::setFromString(const char* text, uint32_t length)
{
    return target_ ? target_->setFromString(text, length) : Qx3Error::internalError;
}

Qx3ErrorCode SymlinkProperty::toString(char* buffer, uint32_t size)
{
    return target_ ? target_->toString(buffer, size) : Qx3Error::internalError;
}

bool SymlinkProperty::isText()
{
    return target_ ? target_->isText() : false;
}

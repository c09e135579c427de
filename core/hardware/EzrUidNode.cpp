#include "hardware/EzrUidNode.hpp"

#include <cstring>

#include "Lock/ScopedLock.hpp"
#include "nodes/McuNodeEventListener.hpp"

EzrUidNode::EzrUidNode(const char* name, RandomAccessStorageInterface* eeprom)
    : Qx3TranslatorNode(name, nullptr), window_(eeprom, 0, UidRecordLayout::recordSize), copy_(&window_),
      record_(&copy_, &recordLock_), model_(&record_, false)
{
    // A record that cannot be read now is retried by the next access: every get reads through
    // the copy, which loads itself until it has succeeded once.
    loadCopy();
    attach(&model_);
    model_.notifyAllChanged();
}

EzrUidNode::~EzrUidNode()
{
    // The model dies before the translator base: no change report may reach it any more.
    Mcu::NodeEventListener::getInstance().unregisterTranslator(&model_, this);
}

ErrorCode EzrUidNode::loadCopy()
{
    // The copy's first access loads it and marks it loaded; later loads are explicit.
    if (!copy_.isLoaded()) {
        uint8_t first = 0;
        return copy_.read(0, &first, 1);
    }
    return copy_.load();
}

ErrorCode EzrUidNode::reload()
{
    ErrorCode result;
    {
        ScopedLock hold(recordLock_);
        result = loadCopy();
    }
    // Outside the record's lock: a property's change report runs under the property's lock,
    // and a get takes the property's lock before the record's.
    model_.notifyAllChanged();
    return result;
}

void EzrUidNode::setIdentityChangeHook(IdentityChangeHook hook)
{
    ScopedLock hold(hookLock_);
    hook_ = std::move(hook);
}

void EzrUidNode::handlePropertyChange(Property* property)
{
    if (property == nullptr) {
        return;
    }
    const char* name = property->getName();
    if (std::strcmp(name, "DeviceLabel") != 0 && std::strcmp(name, "ProductName") != 0 &&
        std::strcmp(name, "ProductSerialNumber") != 0) {
        return;
    }
    IdentityChangeHook hook;
    {
        ScopedLock hold(hookLock_);
        hook = hook_;
    }
    if (hook) {
        hook();
    }
}

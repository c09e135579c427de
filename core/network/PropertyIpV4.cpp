/*
 * Stores an IPv4 address under the property's lock and converts it to and from dotted text.
 * setValue asks isValid before taking the lock and notifies only when the value really changes;
 * the netmask kind narrows isValid to netmasks.
 */
#include "network/PropertyIpV4.hpp"

#include "Lock/ScopedLock.hpp"

Qx3ErrorCode PropertyIpV4::setFromString(const char* text, uint32_t)
{
    IpV4Address address;
    if (address.fromString(text) != 0) {
        return Qx3Error::invalidValue;
    }
    return setValue(address);
}

Qx3ErrorCode PropertyIpV4::toString(char* buffer, uint32_t size)
{
    const IpV4Address value = getValue();
    if (buffer == nullptr || value.toString(buffer, size) != 0) {
        return Qx3Error::internalError;
    }
    return Qx3Error::success;
}

bool PropertyIpV4::isValid(IpV4Address)
{
    return true;
}

Qx3ErrorCode PropertyIpV4::setValue(IpV4Address address)
{
    if (!isValid(address)) {
        return Qx3Error::invalidValue;
    }
    ScopedLock lock(lock_);
    // Equal values change nothing, so listeners hear only of real changes.
    if (address != value_) {
        value_ = address;
        notify();
    }
    return Qx3Error::success;
}

IpV4Address PropertyIpV4::getValue()
{
    ScopedLock lock(lock_);
    return value_;
}

bool PropertyIpV4Netmask::isValid(IpV4Address address)
{
    return address.isValidNetmask();
}

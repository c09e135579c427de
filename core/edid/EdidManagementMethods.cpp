// The QX3 methods of the node EDID: lists of slot ids parsed in place, one pair after another;
// work done before a failure in a list stays done.
#include <cstring>

#include "Lock/ScopedLock.hpp"
#include "edid/EdidManagement.hpp"

namespace {

// The ':' of the pair starting at text, looked for only up to the pair's ';'.
const char* pairColon(const char* text)
{
    // strcspn stops at the first ':' or ';'. "F3:U1;..." finds the colon at offset 2, while
    // "F3;D2:U2" stops at the ';' and gives null, so one pair never borrows the colon of the next.
    const size_t length = std::strcspn(text, ":;");
    return text[length] == ':' ? text + length : nullptr;
}

} // namespace

// The lock is held across the whole list, so no other slot access interleaves. Each pair is copied
// before the next is parsed. Example: "F48:U1;D2:U3" copies factory index 47 to user index 0, then
// dynamic index 1 to user index 2.
Qx3ErrorCode EdidManagement::methodCopy(ArgumentList& arguments, char*, uint32_t)
{
    ScopedLock guard(managementLock_);
    const char* p = arguments.at(0);
    if (p == nullptr) {
        return Qx3Error::illegalParameterCount;
    }
    // A trailing ';' leaves p on the terminator and ends the loop without an error.
    while (*p != '\0') {
        EdidType source = EdidTypeInvalid;
        EdidType destination = EdidTypeInvalid;
        uint32_t sourceIndex = 0;
        uint32_t userIndex = 0;
        const char* colon = nullptr;
        // Anything between the second id and the next ';' is skipped unread.
        if (parseEdidId(p, &source, &sourceIndex) != 0 || (colon = pairColon(p)) == nullptr ||
            parseEdidId(colon + 1, &destination, &userIndex) != 0 || destination != EdidTypeUser) {
            return Qx3Error::invalidValue;
        }
        const ErrorCode copied = copyEdid(source, sourceIndex, userIndex);
        if (copied.failed()) {
            return toQx3Error(copied);
        }
        const char* separator = std::strchr(colon + 1, ';');
        if (separator == nullptr) {
            break;
        }
        p = separator + 1;
    }
    return Qx3Error::success;
}

Qx3ErrorCode EdidManagement::methodDelete(ArgumentList& arguments, char*, uint32_t)
{
    ScopedLock guard(managementLock_);
    const char* p = arguments.at(0);
    if (p == nullptr) {
        return Qx3Error::illegalParameterCount;
    }
    while (*p != '\0') {
        EdidType type = EdidTypeInvalid;
        uint32_t userIndex = 0;
        // Example: "U1;U3" clears user indexes 0 and 2. An id from any other group stops the list
        // with invalidValue.
        if (parseEdidId(p, &type, &userIndex) != 0 || type != EdidTypeUser) {
            return Qx3Error::invalidValue;
        }
        const ErrorCode deleted = deleteUserEdid(userIndex);
        if (deleted.failed()) {
            return toQx3Error(deleted);
        }
        const char* separator = std::strchr(p, ';');
        if (separator == nullptr) {
            break;
        }
        p = separator + 1;
    }
    return Qx3Error::success;
}

// Takes no lock here; switchAll takes the management lock.
Qx3ErrorCode EdidManagement::methodReset(ArgumentList&, char*, uint32_t)
{
    return toQx3Error(reset());
}

// The second id of each pair must be an E id, and its index is the input to switch. Entries change
// without saving until the single notify at the end.
Qx3ErrorCode EdidManagement::methodSwitch(ArgumentList& arguments, char*, uint32_t)
{
    ScopedLock guard(managementLock_);
    const char* p = arguments.at(0);
    if (p == nullptr) {
        return Qx3Error::illegalParameterCount;
    }
    Qx3ErrorCode result = Qx3Error::success;
    while (*p != '\0') {
        EdidType source = EdidTypeInvalid;
        EdidType destination = EdidTypeInvalid;
        uint32_t sourceIndex = 0;
        uint32_t input = 0;
        const char* colon = nullptr;
        if (parseEdidId(p, &source, &sourceIndex) != 0 || (colon = pairColon(p)) == nullptr ||
            parseEdidId(colon + 1, &destination, &input) != 0 || destination != EdidTypeEmulated) {
            result = Qx3Error::invalidValue;
            break;
        }
        const ErrorCode switched = switchPort(source, sourceIndex, input, false);
        if (switched.failed()) {
            result = toQx3Error(switched);
            break;
        }
        const char* separator = std::strchr(colon + 1, ';');
        if (separator == nullptr) {
            break;
        }
        p = separator + 1;
    }
    // Saved and reported once, also after a failure: the pairs before it stay switched.
    edidStatus_->notify();
    return result;
}

// A missing argument gives invalidValue here rather than a parameter-count error. An E id is
// rejected by switchAll with code 2.
Qx3ErrorCode EdidManagement::methodSwitchAll(ArgumentList& arguments, char*, uint32_t)
{
    const char* text = arguments.at(0);
    EdidType type = EdidTypeInvalid;
    uint32_t index = 0;
    if (text == nullptr || parseEdidId(text, &type, &index) != 0) {
        return Qx3Error::invalidValue;
    }
    return toQx3Error(switchAll(type, index));
}

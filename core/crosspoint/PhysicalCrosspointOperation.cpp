#include "crosspoint/PhysicalCrosspointOperation.hpp"

#include "crosspoint/PhysicalPort.hpp"

bool PhysicalCrosspointOperation::operator==(const PhysicalCrosspointOperation& other) const
{
    return type == other.type && first == other.first && second == other.second && value == other.value;
}

bool PhysicalCrosspointOperation::hasSamePorts() const
{
    return first != nullptr && second != nullptr && first->isSamePort(*second);
}

namespace {

bool isDisconnect(PhysicalCrosspointOperation::Type type)
{
    return type == PhysicalCrosspointOperation::Disconnect ||
           type == PhysicalCrosspointOperation::DisconnectAllSrc ||
           type == PhysicalCrosspointOperation::DisconnectAllDst;
}

} // namespace

// A strict weak ordering with two classes: a stable sort keeps the queued order within each.
// (Answering true for any two different non-disconnect types as well would let the sort swap a
// connect and a mute of the same output.)
bool PhysicalCrosspointOperation::isBefore(const PhysicalCrosspointOperation& a,
                                           const PhysicalCrosspointOperation& b)
{
    return isDisconnect(a.type) && !isDisconnect(b.type);
}

const char* PhysicalCrosspointOperation::typeName() const
{
    static constexpr const char* kNames[] = {"Connect",          "Disconnect",      "DisconnectAllSrc",
                                             "DisconnectAllDst", "DestinationMute", "DestinationLock",
                                             "SourceMute",       "SourceLock"};
    return type >= Connect && type < Invalid_Value ? kNames[type] : "Invalid";
}

Qx3ErrorCode firstFailedResult(const PhysicalCrosspointOperationList& operations)
{
    for (const PhysicalCrosspointOperation& operation : operations) {
        if (operation.result != 0) {
            return operation.result;
        }
    }
    return 0;
}

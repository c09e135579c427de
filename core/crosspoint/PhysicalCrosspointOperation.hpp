#pragma once

#include <list>

#include "nodes/Qx3ErrorCode.hpp"

class PhysicalPort;

// One queued crosspoint operation. first is the source of a Connect or Disconnect and the port
// itself for every other type; second is the destination of a Connect or Disconnect.
class PhysicalCrosspointOperation {
public:
    // A fixed underlying type: operation types arrive as numbers and out-of-range ones are refused.
    enum Type : int {
        Connect = 0,
        Disconnect = 1,
        DisconnectAllSrc = 2, // first: the destination
        DisconnectAllDst = 3, // first: the source
        DestinationMute = 4,
        DestinationLock = 5,
        SourceMute = 6,
        SourceLock = 7,
        Invalid_Value = 8,
    };

    PhysicalCrosspointOperation() = default;
    PhysicalCrosspointOperation(Type operation, PhysicalPort* firstPort, PhysicalPort* secondPort = nullptr,
                                bool on = true)
        : type(operation), first(firstPort), second(secondPort), value(on)
    {
    }
    virtual ~PhysicalCrosspointOperation() = default;
    PhysicalCrosspointOperation(const PhysicalCrosspointOperation&) = default;
    PhysicalCrosspointOperation& operator=(const PhysicalCrosspointOperation&) = default;

    // Type, ports and value; the result is not compared.
    bool operator==(const PhysicalCrosspointOperation& other) const;
    // Both ports name the same physical port (number, sub-index, direction).
    bool hasSamePorts() const;
    // Less-than of the stable sort of a room's batch: moves every disconnect ahead of the other
    // operations and keeps the queued order otherwise.
    static bool isBefore(const PhysicalCrosspointOperation& a, const PhysicalCrosspointOperation& b);

    const char* typeName() const;

    Type type = Invalid_Value;
    PhysicalPort* first = nullptr;
    PhysicalPort* second = nullptr;
    bool value = true;       // the new state of a mute or lock
    Qx3ErrorCode result = 0; // written by PhysicalCrosspoint::execute
};

using PhysicalCrosspointOperationList = std::list<PhysicalCrosspointOperation>;

// A batch answers the result of its last operation; this is the first failure in it (0 when
// every operation succeeded), for callers that must not miss an earlier one.
Qx3ErrorCode firstFailedResult(const PhysicalCrosspointOperationList& operations);

#pragma once

#include <cstdint>
#include <vector>

#include "nodes/Qx3ErrorCode.hpp"
#include "nodes/StringList.hpp"

class Property;

// One property as a listing saw it.
struct PropertySnapshot {
    char name[64];    // at most 63 characters
    char value[2048]; // the text form at the moment of listing
    uint8_t readOnly; // answered "pr" rather than "pw"
    uint8_t isVirtual;
    uint8_t isText; // free text: filtered to printable characters when listed
};

// The records of a property listing, in order of addition. Belongs to one request.
class PropertySnapshotList {
public:
    PropertySnapshotList() = default;

    // The snapshot of a live property; the record is added even when its text form fails,
    // which only lastResult() reports.
    void add(Property* property);
    // A record from texts (cut to 63 and 2047 characters); not text, lastResult 0.
    void add(const char* name, const char* value, bool readOnly, bool isVirtual);
    void removeAt(uint32_t index);
    uint32_t count() const { return static_cast<uint32_t>(records_.size()); }
    // Null when index is count or more.
    PropertySnapshot* at(uint32_t index);
    const PropertySnapshot* at(uint32_t index) const;
    Qx3ErrorCode lastResult() const { return lastResult_; }

private:
    std::vector<PropertySnapshot> records_;
    Qx3ErrorCode lastResult_ = Qx3Error::success;
};

// The method names of a listing.
class MethodNameList : public StringList {
public:
    MethodNameList() = default;
};

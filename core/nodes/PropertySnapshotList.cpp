/*
 * Builds listing records, either from a live property or from given texts, and appends them to a
 * vector in order of addition. Each add overwrites lastResult_, so it reports only the latest one.
 * removeAt and at check the index against count.
 */
#include "nodes/PropertySnapshotList.hpp"

#include "nodes/Property.hpp"

void PropertySnapshotList::add(Property* property)
{
    // Filled in place: a record is over 2 KB.
    PropertySnapshot& record = records_.emplace_back();
    record.name[0] = '\0';
    record.value[0] = '\0';
    copyBounded(record.name, sizeof record.name, property->getName());
    // The record is kept even when toString fails; only lastResult_ shows the failure.
    lastResult_ = property->toString(record.value, sizeof record.value);
    record.readOnly = property->isReadOnly() ? 1 : 0;
    record.isVirtual = property->isVirtual() ? 1 : 0;
    record.isText = property->isText() ? 1 : 0;
}

void PropertySnapshotList::add(const char* name, const char* value, bool readOnly, bool isVirtual)
{
    PropertySnapshot& record = records_.emplace_back();
    copyBounded(record.name, sizeof record.name, name != nullptr ? name : "");
    copyBounded(record.value, sizeof record.value, value != nullptr ? value : "");
    record.readOnly = readOnly ? 1 : 0;
    record.isVirtual = isVirtual ? 1 : 0;
    record.isText = 0;
    lastResult_ = Qx3Error::success;
}

void PropertySnapshotList::removeAt(uint32_t index)
{
    if (index < count()) {
        // An index of count or more is ignored.
        records_.erase(records_.begin() + index);
    }
}

PropertySnapshot* PropertySnapshotList::at(uint32_t index)
{
    return index < count() ? &records_[index] : nullptr;
}

const PropertySnapshot* PropertySnapshotList::at(uint32_t index) const
{
    return index < count() ? &records_[index] : nullptr;
}

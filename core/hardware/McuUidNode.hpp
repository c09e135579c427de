#pragma once

#include <cstdint>

#include "hardware/UidRecord.hpp"
#include "nodes/McuNode.hpp"

namespace Mcu {

// "UID": the device identity record as a small node, one row per field, values read from and
// written to the record on every call (the node keeps no copy).
//
// Two tables with the same 79 rows: the standard one (only DeviceLabel writable), which the
// daemon presents, and the extended one (every row writable except the single add-on hardware
// and additional firmware entries), for production tools.
//
// get answers 0 for every row, also when the record cannot be read (an empty text, false or
// a zero-length binary then); 10 only when the caller's memory holds no byte of a text, no
// bool or not the whole binary value. Texts are cut to the caller's size.
//
// set answers 0, 2 for an unknown name, 7 for a row that is read-only in this node's table,
// 4 for a value that does not parse or is out of range, 10 when the record cannot be read or
// written.
//
// Every get and set holds the record's lock (when it has one) for its whole run, so a
// composite value is one consistent reading and read-modify-write sets are not interleaved:
// that lock must therefore be recursive.
class UidNode : public Node {
public:
    static constexpr uint16_t rowCount = 79;

    // record: not owned, outlives the node.
    UidNode(UidRecord* record, bool extended);

    const char* getName() override;
    const McuPropertyDescriptor* descriptorAt(uint16_t index) override;
    const McuPropertyDescriptor* findDescriptor(const char* name) override;
    uint16_t descriptorCount() override;
    int32_t get(const char* name, void* value, uint32_t size) override;
    int32_t set(const char* name, void* value, uint32_t size) override;

    // Reports every row as changed (argument 1), so that presenting properties re-read.
    void notifyAllChanged();

    // The bytes get needs to hand out the row's longest value whole (for a text its NUL
    // included); 0 for a descriptor of no UID table.
    static uint32_t valueSize(const McuPropertyDescriptor* descriptor);

    // The tables' rows, in order; the same pointers descriptorAt hands out.
    static const McuPropertyDescriptor* standardTable();
    static const McuPropertyDescriptor* extendedTable();

private:
    int32_t getRow(uint16_t row, void* value, uint32_t size);
    int32_t setRow(uint16_t row, void* value, uint32_t size);
    // Index of descriptor in this node's table, or rowCount.
    uint16_t rowOf(const McuPropertyDescriptor* descriptor) const;

    const McuPropertyDescriptor* table_;
    UidRecord* record_;
};

} // namespace Mcu

#pragma once

#include <cstdint>

#include "edid/EdidStorage.hpp"

// Slots kept in the settings database as well: slot i is row firstSlot + i of the tables edids
// (bytes 0-255) and displayids (the DisplayID block, or the base block when there is none),
// through the process-wide models.
class DatabaseEdidStorage : public RandomAccessEdidStorage {
public:
    DatabaseEdidStorage(uint32_t count, uint32_t firstDatabaseSlot)
        : RandomAccessEdidStorage(count), firstSlot_(firstDatabaseSlot)
    {
    }

    uint32_t firstDatabaseSlot() const { return firstSlot_; }

    // Fills every slot from the database without calling back; a missing row reads as zeros.
    // 1 on a database failure (slots loaded before it keep what they got).
    ErrorCode load();
    // Both rows in one transaction, then memory and the callbacks: 2 past the count, 1 when the
    // database refused (memory, listeners and both rows unchanged).
    ErrorCode write(uint32_t index, const EdidHandle& edid) override;

private:
    uint32_t firstSlot_;
};

#include "edid/DatabaseEdidStorage.hpp"

#include <cstring>

#include "edid/EdidDatabaseModels.hpp"

ErrorCode DatabaseEdidStorage::load()
{
    EdidDatabaseModel* edids = EdidDatabaseModel::getGlobal();
    DisplayIdDatabaseModel* displayIds = DisplayIdDatabaseModel::getGlobal();
    if (edids == nullptr || displayIds == nullptr) {
        return ErrorCode(1);
    }
    uint8_t buffer[kEdidBufferSize];
    for (uint32_t i = 0; i < count(); ++i) {
        // Cleared per slot: a short blob must not show the previous slot's bytes behind it.
        std::memset(buffer, 0, sizeof buffer);
        const uint32_t slot = firstSlot_ + i;
        if (edids->getValue(slot, buffer, 2 * kEdidBlockSize) < 0 ||
            displayIds->getValue(slot, buffer + 2 * kEdidBlockSize, kEdidBlockSize) < 0) {
            return ErrorCode(1);
        }
        store(i, buffer);
    }
    return ErrorCode::success;
}

ErrorCode DatabaseEdidStorage::write(uint32_t index, const EdidHandle& edid)
{
    if (index >= count()) {
        return ErrorCode(2);
    }
    EdidDatabaseModel* edids = EdidDatabaseModel::getGlobal();
    DisplayIdDatabaseModel* displayIds = DisplayIdDatabaseModel::getGlobal();
    if (edids == nullptr || displayIds == nullptr || edids->getDatabase() == nullptr) {
        return ErrorCode(1);
    }
    const uint32_t slot = firstSlot_ + index;
    // The DisplayID block is the first of blocks 1 and 2 starting with 0x70, whatever byte 126
    // counts; edidDisplayIdBlock answers the base block when there is none.
    const uint8_t* displayId = edidDisplayIdBlock(edid);
    {
        // Both rows or neither: a refused displayids row must not leave the new edids row.
        Database::Transaction transaction(*edids->getDatabase());
        if (!transaction.isActive() || edids->setValue(slot, edid.bytes(), 2 * kEdidBlockSize) < 0 ||
            displayIds->setValue(slot, displayId, kEdidBlockSize) < 0 || transaction.commit() != 0) {
            return ErrorCode(1);
        }
    }
    const ErrorCode stored = RandomAccessEdidStorage::write(index, edid);
    if (stored.failed()) {
        return ErrorCode(stored).push(2);
    }
    return ErrorCode::success;
}

/*
 * Stores one opaque blob per slot number in a database table through three prepared statements
 * (select, insert-or-replace, delete). The base class holds all the logic and the two subclasses
 * differ only in their SQL text and schema, one for the edids table and one for the displayids
 * table. prepareStatements must succeed on the database before the value calls can work, and each
 * value call rejects a null database pointer. Each value call takes the database lock before the
 * model's mutex, always in that order. Process-wide instances are published through atomic
 * pointers.
 */
#include "edid/EdidDatabaseModels.hpp"

#include <cstring>

#include "Lock/ScopedLock.hpp"

namespace {

// Atomic so a reader on another thread sees a published model without a lock; null until setGlobal
// runs.
std::atomic<EdidDatabaseModel*> globalEdidModel{nullptr};
std::atomic<DisplayIdDatabaseModel*> globalDisplayIdModel{nullptr};

// ON CONFLICT REPLACE on the primary key means a second row for a slot replaces the first,
// matching the INSERT OR REPLACE used by setValue.
const char* const edidsSchema = "CREATE TABLE IF NOT EXISTS `edids` (   `slot` INTEGER,   `data`,   PRIMARY "
                                "KEY (`slot`) ON CONFLICT REPLACE);";
const char* const displayIdsSchema =
    "CREATE TABLE IF NOT EXISTS `displayids` (   `slot` INTEGER,   `data`,   "
    "PRIMARY KEY (`slot`) ON CONFLICT REPLACE);";

// Slot numbers are small (user slots, then one per output); the bind takes 32 signed bits.
bool slotFits(uint32_t slot)
{
    // 0x7FFFFFFF is the largest value that keeps its sign after the cast to int32_t for bindInt.
    return slot <= 0x7FFFFFFFu;
}

} // namespace

int EdidBlobDatabaseModel::prepareStatements(Database& database)
{
    ScopedLock guard(mutex_);
    if (select_.prepare(database, sql_.select) != 0 || insert_.prepare(database, sql_.insert) != 0 ||
        delete_.prepare(database, sql_.remove) != 0) {
        return -1;
    }
    return 0;
}

int EdidBlobDatabaseModel::getValue(uint32_t slot, void* buffer, uint32_t size)
{
    // The size limit keeps the later cast to int non-negative.
    if (database_ == nullptr || buffer == nullptr || !slotFits(slot) || size > 0x7FFFFFFFu) {
        return -1;
    }
    // Taking the database lock before the model mutex, in the same order in every method, keeps
    // two callers from each holding one lock while waiting for the other.
    ScopedLock connection(database_->getLock());
    ScopedLock guard(mutex_);
    if (select_.bindInt(1, static_cast<int32_t>(slot)) != 0) {
        select_.reset();
        return -1;
    }
    const int stepped = select_.step();
    if (stepped < 0) {
        // Reset all the same: a statement left mid-way keeps a read transaction open.
        select_.reset();
        return -1;
    }
    int copied = 0;
    if (stepped == 1) {
        copied = select_.columnBlob(0, buffer, static_cast<int>(size));
    }
    // No row, a NULL or an empty blob copies nothing, so the whole buffer is zeroed: with size 256
    // and no row the caller gets 256 zero bytes and a return of 0.
    if (copied == 0) {
        std::memset(buffer, 0, size);
    }
    // The reset result decides the return, so a read that copied data still reports -1 if the
    // reset fails.
    return select_.reset() != 0 ? -1 : 0;
}

int EdidBlobDatabaseModel::setValue(uint32_t slot, const void* data, uint32_t size)
{
    if (database_ == nullptr || data == nullptr || !slotFits(slot) || size > 0x7FFFFFFFu) {
        return -1;
    }
    ScopedLock connection(database_->getLock());
    ScopedLock guard(mutex_);
    if (insert_.bindInt(1, static_cast<int32_t>(slot)) != 0 ||
        insert_.bindBlob(2, data, static_cast<int>(size)) != 0) {
        // Resetting after a failed bind leaves the statement ready for the next call.
        insert_.reset();
        return -1;
    }
    return insert_.execute() != 0 ? -1 : 0;
}

int EdidBlobDatabaseModel::deleteValue(uint32_t slot)
{
    if (database_ == nullptr || !slotFits(slot)) {
        return -1;
    }
    ScopedLock connection(database_->getLock());
    ScopedLock guard(mutex_);
    if (delete_.bindInt(1, static_cast<int32_t>(slot)) != 0) {
        delete_.reset();
        return -1;
    }
    return delete_.execute() != 0 ? -1 : 0;
}

EdidDatabaseModel::EdidDatabaseModel()
    : EdidBlobDatabaseModel({"SELECT `data` FROM `edids` WHERE `slot`=?;",
                             "INSERT OR REPLACE INTO `edids` (`slot`, `data`) VALUES (?, ?);",
                             "DELETE FROM `edids` WHERE `slot`=?;"})
{
}

const char* EdidDatabaseModel::getSchema()
{
    return edidsSchema;
}

void EdidDatabaseModel::setGlobal(EdidDatabaseModel* model)
{
    globalEdidModel = model;
}

EdidDatabaseModel* EdidDatabaseModel::getGlobal()
{
    return globalEdidModel.load();
}

DisplayIdDatabaseModel::DisplayIdDatabaseModel()
    : EdidBlobDatabaseModel({"SELECT `data` FROM `displayids` WHERE `slot`=?;",
                             "INSERT OR REPLACE INTO `displayids` (`slot`, `data`) VALUES (?, ?);",
                             "DELETE FROM `displayids` WHERE `slot`=?;"})
{
}

const char* DisplayIdDatabaseModel::getSchema()
{
    return displayIdsSchema;
}

void DisplayIdDatabaseModel::setGlobal(DisplayIdDatabaseModel* model)
{
    globalDisplayIdModel = model;
}

DisplayIdDatabaseModel* DisplayIdDatabaseModel::getGlobal()
{
    return globalDisplayIdModel.load();
}

/*
 * Stores one name text per physical port and layer in the table `ionames` through three statements
 * that are prepared once and shared by every caller. Each query binds the port and layer key,
 * steps, and resets the statement so it can be bound again. Every call takes the database lock
 * before the model's mutex, so no two calls hold them in opposite order.
 */
#include "rooms/IoNamesDatabaseModel.hpp"

#include <atomic>

#include "Lock/ScopedLock.hpp"
#include "nodes/Property.hpp"

namespace {

std::atomic<IoNamesDatabaseModel*> globalModel{nullptr};

const char* const lookupSql = "SELECT `value` FROM `ionames` WHERE `port`=? AND `layer`=?;";
const char* const insertSql = "INSERT INTO `ionames` (`port`, `layer`, `value`) VALUES (?, ?, ?);";
const char* const deleteSql = "DELETE FROM `ionames` WHERE `port`=? AND `layer`=?;";

} // namespace

// The composite key with ON CONFLICT REPLACE makes an insert for an existing port and layer
// overwrite its row, which is how setValue updates a name.
const char* const IoNamesDatabaseModel::schema =
    "CREATE TABLE IF NOT EXISTS `ionames` (   `port` INTEGER ,   `layer` INTEGER,   `value`,   PRIMARY KEY "
    "(`port`, `layer`) ON CONFLICT REPLACE);";

void IoNamesDatabaseModel::setGlobal(IoNamesDatabaseModel* model)
{
    globalModel = model;
}

IoNamesDatabaseModel* IoNamesDatabaseModel::getGlobal()
{
    return globalModel.load();
}

const char* IoNamesDatabaseModel::getSchema()
{
    return schema;
}

int IoNamesDatabaseModel::prepareStatements(Database& database)
{
    ScopedLock guard(mutex_);
    if (lookup_.prepare(database, lookupSql) != 0 || insert_.prepare(database, insertSql) != 0 ||
        delete_.prepare(database, deleteSql) != 0) {
        return -1;
    }
    return 0;
}

int IoNamesDatabaseModel::bindKey(Database::Statement& statement, uint32_t port, uint8_t layer)
{
    // Parameters are 1-based: 1 is the port, bound as a signed 32-bit integer, and 2 is the layer,
    // matching the `port`=? AND `layer`=? of all three statements.
    if (statement.bindInt(1, static_cast<int32_t>(port)) != 0 || statement.bindInt(2, layer) != 0) {
        statement.reset();
        return -1;
    }
    return 0;
}

bool IoNamesDatabaseModel::probe(uint32_t port, uint8_t layer)
{
    if (database_ == nullptr) {
        return false;
    }
    ScopedLock connection(database_->getLock());
    ScopedLock guard(mutex_);
    if (bindKey(lookup_, port, layer) != 0) {
        return false;
    }
    const int stepped = lookup_.step();
    lookup_.reset();
    // step gives 1 for a row, 0 for none and a negative value on error, so only an error makes the
    // probe false.
    return stepped >= 0;
}

int IoNamesDatabaseModel::getValue(uint32_t port, uint8_t layer, char* buffer, uint32_t size)
{
    if (database_ == nullptr || buffer == nullptr || size == 0) {
        return -1;
    }
    ScopedLock connection(database_->getLock());
    ScopedLock guard(mutex_);
    if (bindKey(lookup_, port, layer) != 0) {
        return -1;
    }
    const int stepped = lookup_.step();
    if (stepped < 0) {
        lookup_.reset();
        return -1;
    }
    if (stepped == 1) {
        const char* text = lookup_.columnText(0);
        copyBounded(buffer, size, text != nullptr ? text : "");
    } else {
        buffer[0] = '\0';
    }
    // The statement must be reset before it is bound again; a failed reset turns even a found row
    // into -1.
    if (lookup_.reset() != 0) {
        return -1;
    }
    return stepped;
}

int IoNamesDatabaseModel::setValue(uint32_t port, uint8_t layer, const char* text)
{
    if (database_ == nullptr || text == nullptr) {
        return -1;
    }
    ScopedLock connection(database_->getLock());
    ScopedLock guard(mutex_);
    if (bindKey(insert_, port, layer) != 0) {
        return -1;
    }
    if (insert_.bindText(3, text) != 0) {
        insert_.reset();
        return -1;
    }
    // No delete is needed first, because the REPLACE conflict rule swaps any existing row for this
    // one.
    return insert_.execute();
}

int IoNamesDatabaseModel::deleteValue(uint32_t port, uint8_t layer)
{
    if (database_ == nullptr) {
        return -1;
    }
    ScopedLock connection(database_->getLock());
    ScopedLock guard(mutex_);
    if (bindKey(delete_, port, layer) != 0) {
        return -1;
    }
    return delete_.execute();
}

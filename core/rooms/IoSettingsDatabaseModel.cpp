/*
 * Keeps settings values keyed by physical port, layer, node path and property in the table
 * `iosettings`, using six statements that are prepared together and shared under the model's
 * mutex. Point reads and writes bind all four key columns. listValues and listValuesInRange hand
 * each matching row to a visitor through visit; deleteValue removes one row and deleteValues every
 * row of a port and layer. Every query method takes the database's lock and then the mutex, and
 * leaves its statement reset for the next bind.
 */
#include "rooms/IoSettingsDatabaseModel.hpp"

#include <atomic>

#include "Lock/ScopedLock.hpp"
#include "nodes/Property.hpp"

namespace {

std::atomic<IoSettingsDatabaseModel*> globalModel{nullptr};

const char* const selectSql =
    "SELECT `value` FROM `iosettings` WHERE `port`=? AND `layer`=? AND `node`=? AND `property`=?;";
const char* const insertSql =
    "INSERT INTO `iosettings` (`port`, `layer`, `node`, `property`, `value`) VALUES (?, ?, ?, ?, ?);";
const char* const selectPortSql =
    "SELECT `node`, `property`, `value` FROM `iosettings` WHERE `port`=? AND `layer`=?;";
// The range is half-open and ignores `layer`: it covers rows of every layer for ports from the
// first bound value up to, but not including, the second.
const char* const selectRangeSql =
    "SELECT `node`, `property`, `value` FROM `iosettings` WHERE ?<=`port` AND `port`<?;";
const char* const deletePortSql = "DELETE FROM `iosettings` WHERE `port`=? AND `layer`=?;";
const char* const deleteSql =
    "DELETE FROM `iosettings` WHERE `port`=? AND `layer`=? AND `node`=? AND `property`=?;";

// Column text may be null, for example a NULL `value`; callers and visitors get an empty string
// instead.
const char* orEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

} // namespace

// ON CONFLICT REPLACE on the four-column key lets setValue overwrite an existing value with a
// plain insert.
const char* const IoSettingsDatabaseModel::schema =
    "CREATE TABLE IF NOT EXISTS `iosettings` (   `port` INTEGER,   `layer` INTEGER,   `node`,   `property`,  "
    " "
    "`value`,  PRIMARY KEY (`port`, `layer`, `node`, `property`) ON CONFLICT REPLACE);";

void IoSettingsDatabaseModel::setGlobal(IoSettingsDatabaseModel* model)
{
    globalModel = model;
}

IoSettingsDatabaseModel* IoSettingsDatabaseModel::getGlobal()
{
    return globalModel.load();
}

const char* IoSettingsDatabaseModel::getSchema()
{
    return schema;
}

int IoSettingsDatabaseModel::prepareStatements(Database& database)
{
    ScopedLock guard(mutex_);
    if (select_.prepare(database, selectSql) != 0 || insert_.prepare(database, insertSql) != 0 ||
        selectPort_.prepare(database, selectPortSql) != 0 ||
        selectRange_.prepare(database, selectRangeSql) != 0 ||
        deletePort_.prepare(database, deletePortSql) != 0 || delete_.prepare(database, deleteSql) != 0) {
        // The prepares stop at the first failure, so the statements after the failing one are not
        // prepared.
        return -1;
    }
    return 0;
}

int IoSettingsDatabaseModel::getValue(uint32_t port, uint8_t layer, const char* node, const char* property,
                                      char* buffer, uint32_t size)
{
    if (database_ == nullptr || node == nullptr || property == nullptr || buffer == nullptr || size == 0) {
        return -1;
    }
    ScopedLock connection(database_->getLock());
    ScopedLock guard(mutex_);
    // The binding order follows the placeholders: port, layer, node, property; any failure resets
    // the statement and gives -1 before it is stepped.
    if (select_.bindInt(1, static_cast<int32_t>(port)) != 0 || select_.bindInt(2, layer) != 0 ||
        select_.bindText(3, node) != 0 || select_.bindText(4, property) != 0) {
        select_.reset();
        return -1;
    }
    const int stepped = select_.step();
    if (stepped < 0) {
        select_.reset();
        return -1;
    }
    if (stepped == 1) {
        copyBounded(buffer, size, orEmpty(select_.columnText(0)));
    } else {
        buffer[0] = '\0';
    }
    // Returns 1 for a found row and 0 for none, after the reset that readies the statement for the
    // next caller.
    return select_.reset() != 0 ? -1 : stepped;
}

int IoSettingsDatabaseModel::setValue(uint32_t port, uint8_t layer, const char* node, const char* property,
                                      const char* value)
{
    if (database_ == nullptr || node == nullptr || property == nullptr || value == nullptr) {
        return -1;
    }
    ScopedLock connection(database_->getLock());
    ScopedLock guard(mutex_);
    if (insert_.bindInt(1, static_cast<int32_t>(port)) != 0 || insert_.bindInt(2, layer) != 0 ||
        insert_.bindText(3, node) != 0 || insert_.bindText(4, property) != 0 ||
        insert_.bindText(5, value) != 0) {
        insert_.reset();
        return -1;
    }
    return insert_.execute();
}

int IoSettingsDatabaseModel::visit(Database::Statement& statement, const Visitor& visitor)
{
    int stepped = 0;
    // Steps until step stops returning 1. With an empty visitor the rows are still stepped
    // through, so the return value still reports errors.
    while ((stepped = statement.step()) == 1) {
        if (visitor) {
            visitor(orEmpty(statement.columnText(0)), orEmpty(statement.columnText(1)),
                    orEmpty(statement.columnText(2)));
        }
    }
    const int reset = statement.reset();
    // Returns 0 only when stepping ended on 0 (no more rows) and the reset worked. An error part
    // way through returns -1 after the earlier rows have already reached the visitor.
    return stepped == 0 && reset == 0 ? 0 : -1;
}

int IoSettingsDatabaseModel::listValues(uint32_t port, uint8_t layer, const Visitor& visitor)
{
    if (database_ == nullptr) {
        return -1;
    }
    ScopedLock connection(database_->getLock());
    ScopedLock guard(mutex_);
    if (selectPort_.bindInt(1, static_cast<int32_t>(port)) != 0 || selectPort_.bindInt(2, layer) != 0) {
        selectPort_.reset();
        return -1;
    }
    return visit(selectPort_, visitor);
}

int IoSettingsDatabaseModel::listValuesInRange(uint32_t first, uint32_t count, const Visitor& visitor)
{
    if (database_ == nullptr) {
        return -1;
    }
    ScopedLock connection(database_->getLock());
    ScopedLock guard(mutex_);
    // The second bound value is first + count, so first 4 with count 3 selects ports 4, 5 and 6,
    // and count 0 selects none.
    if (selectRange_.bindInt(1, static_cast<int32_t>(first)) != 0 ||
        selectRange_.bindInt(2, static_cast<int32_t>(first + count)) != 0) {
        selectRange_.reset();
        return -1;
    }
    return visit(selectRange_, visitor);
}

int IoSettingsDatabaseModel::deleteValue(uint32_t port, uint8_t layer, const char* node, const char* property)
{
    if (database_ == nullptr || node == nullptr || property == nullptr) {
        return -1;
    }
    ScopedLock connection(database_->getLock());
    ScopedLock guard(mutex_);
    if (delete_.bindInt(1, static_cast<int32_t>(port)) != 0 || delete_.bindInt(2, layer) != 0 ||
        delete_.bindText(3, node) != 0 || delete_.bindText(4, property) != 0) {
        delete_.reset();
        return -1;
    }
    return delete_.execute();
}

int IoSettingsDatabaseModel::deleteValues(uint32_t port, uint8_t layer)
{
    if (database_ == nullptr) {
        return -1;
    }
    ScopedLock connection(database_->getLock());
    ScopedLock guard(mutex_);
    // Unlike deleteValue, only port and layer are bound, so every node and property row of that
    // port and layer goes.
    if (deletePort_.bindInt(1, static_cast<int32_t>(port)) != 0 || deletePort_.bindInt(2, layer) != 0) {
        deletePort_.reset();
        return -1;
    }
    return deletePort_.execute();
}

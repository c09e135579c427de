/*
 * Keeps the process-wide model pointer and runs the five prepared statements that read and write
 * node and property rows. Every public operation takes the database connection's lock, then
 * mutex_, binds its parameters, and resets its statement when a bind fails. getNodeId does its
 * lookup and its insert under one hold of both locks, so two callers of this model cannot both
 * insert the same path. prepareStatements prepares all five statements under mutex_ and returns -1
 * as soon as one fails.
 */
#include "nodes/PropertyDatabaseModel.hpp"

#include <atomic>
#include <cstring>

#include "Lock/ScopedLock.hpp"

namespace {

std::atomic<PropertyDatabaseModel*> globalModel{nullptr};

// Longest parent part of a path ("/MEDIA/XP/") that is looked up or stored.
constexpr size_t maxParentLength = 257;

// The path is matched against parent and name joined together, the same expression the nodes_path
// index is built on. For example, "/MEDIA/XP/EDID" matches the row with parent "/MEDIA/XP/" and
// name "EDID".
const char* const findNodeSql = "SELECT `id` FROM `nodes` WHERE (nodes.parent || nodes.name)=?;";
const char* const insertNodeSql = "INSERT INTO `nodes` (`parent`, `name`) VALUES(?, ?);";
const char* const selectValueSql = "SELECT `value` FROM `props` WHERE `nodeid`=? AND `prop`=?;";
// The PRIMARY KEY's ON CONFLICT REPLACE in props makes this insert replace any existing row for
// the same node and property.
const char* const insertValueSql = "INSERT INTO `props` (`nodeid`, `prop`, `value`) VALUES (?, ?, ?);";
const char* const deleteValueSql = "DELETE FROM `props` WHERE `nodeid`=? AND `prop`=?;";

} // namespace

const char* const PropertyDatabaseModel::schema =
    "CREATE TABLE IF NOT EXISTS 'nodes' (   id INTEGER PRIMARY KEY ASC,   parent,   name);"
    // Nodes are found by their whole path: without this a tree of thousands of nodes loads in
    // quadratic time, each lookup scanning the table.
    "CREATE INDEX IF NOT EXISTS 'nodes_path' ON 'nodes' (parent || name);"
    "CREATE TABLE IF NOT EXISTS 'props' (   nodeid INTEGER,   prop,   value,"
    "FOREIGN KEY(nodeid) REFERENCES nodes(id) ON DELETE CASCADE,"
    "PRIMARY KEY (nodeid,prop) ON CONFLICT REPLACE);";

void PropertyDatabaseModel::setGlobal(PropertyDatabaseModel* model)
{
    globalModel = model;
}

PropertyDatabaseModel* PropertyDatabaseModel::getGlobal()
{
    return globalModel.load();
}

const char* PropertyDatabaseModel::getSchema()
{
    return schema;
}

int PropertyDatabaseModel::prepareStatements(Database& database)
{
    ScopedLock guard(mutex_);
    if (findNode_.prepare(database, findNodeSql) != 0 || insertNode_.prepare(database, insertNodeSql) != 0 ||
        selectValue_.prepare(database, selectValueSql) != 0 ||
        insertValue_.prepare(database, insertValueSql) != 0 ||
        deleteValue_.prepare(database, deleteValueSql) != 0) {
        return -1;
    }
    return 0;
}

bool PropertyDatabaseModel::canHoldPath(const char* path)
{
    // For example, "/MEDIA/XP/EDID" has its last slash at offset 9, so its parent part
    // "/MEDIA/XP/" is 10 characters and fits. A null path, or a path with no slash, cannot be
    // held.
    const char* slash = path != nullptr ? std::strrchr(path, '/') : nullptr;
    return slash != nullptr && static_cast<size_t>(slash - path) + 1 <= maxParentLength;
}

int32_t PropertyDatabaseModel::findNodeId(const char* path)
{
    if (database_ == nullptr || path == nullptr) {
        return -1;
    }
    ScopedLock connection(database_->getLock());
    ScopedLock guard(mutex_);
    return findNodeIdLocked(path);
}

int32_t PropertyDatabaseModel::findNodeIdLocked(const char* path)
{
    if (findNode_.bindText(1, path) != 0) {
        findNode_.reset();
        return -1;
    }
    const int stepped = findNode_.step();
    // A step result of 1 means a row was found. Any other result that is not an error means no
    // row, which reads as id 0.
    const int32_t id = stepped == 1 ? findNode_.columnInt(0) : 0;
    // The statement is reset even after a failed step. A failed reset also counts as a database
    // error.
    if (findNode_.reset() != 0 || stepped < 0) {
        return -1;
    }
    return id;
}

int32_t PropertyDatabaseModel::getNodeId(const char* path)
{
    if (database_ == nullptr || path == nullptr) {
        return 0;
    }
    ScopedLock connection(database_->getLock());
    ScopedLock guard(mutex_);
    const int32_t found = findNodeIdLocked(path);
    if (found != 0) {
        // A lookup error is reported the same way as a row that cannot be made, as 0, and no
        // insert is tried.
        return found < 0 ? 0 : found;
    }

    if (!canHoldPath(path)) {
        return 0;
    }
    const char* slash = std::strrchr(path, '/');
    // For "/MEDIA/XP/EDID", parentLength is 10, the parent copy is "/MEDIA/XP/", and the name
    // bound as the second parameter is "EDID".
    const size_t parentLength = static_cast<size_t>(slash - path) + 1;
    // canHoldPath above limits parentLength to 257, so the copy plus its terminator fits these 258
    // bytes.
    char parent[maxParentLength + 1];
    std::memcpy(parent, path, parentLength);
    parent[parentLength] = '\0';
    if (insertNode_.bindText(1, parent) != 0 || insertNode_.bindText(2, slash + 1) != 0 ||
        insertNode_.execute() != 0) {
        insertNode_.reset();
        return 0;
    }
    // The id of the newly inserted row becomes the node's key.
    return insertNode_.lastInsertRowId();
}

int PropertyDatabaseModel::getValue(int32_t nodeId, const char* prop, char* buffer, uint32_t size)
{
    if (database_ == nullptr || prop == nullptr || buffer == nullptr || size == 0) {
        return -1;
    }
    ScopedLock connection(database_->getLock());
    ScopedLock guard(mutex_);
    if (selectValue_.bindInt(1, nodeId) != 0 || selectValue_.bindText(2, prop) != 0) {
        selectValue_.reset();
        return -1;
    }
    const int stepped = selectValue_.step();
    if (stepped < 0) {
        // Reset all the same: a statement left mid-way keeps a read transaction open.
        selectValue_.reset();
        return -1;
    }
    // The buffer is cleared first, so a missing row or a NULL value reads as the empty string.
    buffer[0] = '\0';
    if (stepped == 1) {
        if (const char* value = selectValue_.columnText(0)) {
            std::strncpy(buffer, value, size - 1);
            buffer[size - 1] = '\0';
        }
    }
    if (selectValue_.reset() != 0) {
        return -1;
    }
    // The step's own result is returned, and only once the reset has succeeded.
    return stepped;
}

int PropertyDatabaseModel::setValue(int32_t nodeId, const char* prop, const char* value)
{
    if (database_ == nullptr || prop == nullptr || value == nullptr) {
        return -1;
    }
    ScopedLock connection(database_->getLock());
    ScopedLock guard(mutex_);
    if (insertValue_.bindInt(1, nodeId) != 0 || insertValue_.bindText(2, prop) != 0 ||
        insertValue_.bindText(3, value) != 0) {
        insertValue_.reset();
        return -1;
    }
    // The result of execute is passed on unchanged. Callers in the container treat any nonzero
    // value as failure.
    return insertValue_.execute();
}

int PropertyDatabaseModel::deleteValue(int32_t nodeId, const char* prop)
{
    if (database_ == nullptr || prop == nullptr) {
        return -1;
    }
    ScopedLock connection(database_->getLock());
    ScopedLock guard(mutex_);
    if (deleteValue_.bindInt(1, nodeId) != 0 || deleteValue_.bindText(2, prop) != 0) {
        deleteValue_.reset();
        return -1;
    }
    return deleteValue_.execute();
}

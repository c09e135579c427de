/*
 * Runs four prepared statements against the nodes and props tables. prepareStatements readies them
 * once; each later operation binds one of them, runs it and resets it while holding the database's
 * lock. A failed bind resets the statement at once, so no half-bound parameter carries into the
 * next call.
 */
#include "nodes/NodeDatabaseModel.hpp"

#include "Lock/ScopedLock.hpp"
#include "nodes/PropertyDatabaseModel.hpp"

namespace {

// "VALUES (" with a blank, unlike PropertyDatabaseModel's text.
const char* const insertNodeSql = "INSERT INTO `nodes` (`parent`, `name`) VALUES (?, ?);";
const char* const deleteNodeSql = "DELETE FROM `nodes` WHERE `parent`=? AND `name`=?;";
const char* const selectChildNamesSql = "SELECT `name` FROM `nodes` WHERE `parent`=?;";
// Matches when the stored parent text followed directly by name equals path: parent "/A/" with
// name "B" matches "/A/B", since no separator is put between them.
const char* const selectPropertyNamesSql = "SELECT `prop` FROM `nodes` INNER JOIN `props` ON `nodes`.`id` = "
                                           "`props`.`nodeid` WHERE (`parent` || `name`)=?;";

} // namespace

const char* NodeDatabaseModel::getSchema()
{
    return PropertyDatabaseModel::schema;
}

// Stops at the first statement that fails to prepare and answers -1; those before it stay
// prepared.
int NodeDatabaseModel::prepareStatements(Database& database)
{
    if (insertNode_.prepare(database, insertNodeSql) != 0 ||
        deleteNode_.prepare(database, deleteNodeSql) != 0 ||
        selectChildNames_.prepare(database, selectChildNamesSql) != 0 ||
        selectPropertyNames_.prepare(database, selectPropertyNamesSql) != 0) {
        return -1;
    }
    return 0;
}

int NodeDatabaseModel::addNode(const char* parent, const char* name)
{
    if (database_ == nullptr || parent == nullptr || name == nullptr) {
        return -1;
    }
    // The lock spans bind and execute, so another user of the connection cannot rebind this shared
    // statement in between.
    ScopedLock connection(database_->getLock());
    if (insertNode_.bindText(1, parent) != 0 || insertNode_.bindText(2, name) != 0) {
        insertNode_.reset();
        return -1;
    }
    return insertNode_.execute();
}

int NodeDatabaseModel::removeNode(const char* parent, const char* name)
{
    if (database_ == nullptr || parent == nullptr || name == nullptr) {
        return -1;
    }
    ScopedLock connection(database_->getLock());
    if (deleteNode_.bindText(1, parent) != 0 || deleteNode_.bindText(2, name) != 0) {
        deleteNode_.reset();
        return -1;
    }
    return deleteNode_.execute();
}

int NodeDatabaseModel::listChildNames(const char* parent, NameList& names)
{
    if (database_ == nullptr || parent == nullptr) {
        return -1;
    }
    ScopedLock connection(database_->getLock());
    if (selectChildNames_.bindText(1, parent) != 0) {
        selectChildNames_.reset();
        return -1;
    }
    return collect(selectChildNames_, names);
}

int NodeDatabaseModel::listPropertyNames(const char* path, StringList& names)
{
    if (database_ == nullptr || path == nullptr) {
        return -1;
    }
    ScopedLock connection(database_->getLock());
    if (selectPropertyNames_.bindText(1, path) != 0) {
        selectPropertyNames_.reset();
        return -1;
    }
    return collect(selectPropertyNames_, names);
}

int NodeDatabaseModel::collect(Database::Statement& statement, StringList& names)
{
    int stepped = 0;
    // step answers 1 per row; any other value ends the loop, and a negative one is reported as -1
    // after the reset.
    while ((stepped = statement.step()) == 1) {
        const char* name = statement.columnText(0);
        // A null column becomes an empty name, so the list keeps one entry per row.
        names.append(name != nullptr ? name : "");
    }
    // Reset in every case: a statement left mid-way keeps a read transaction open.
    const int reset = statement.reset();
    return stepped < 0 ? -1 : reset;
}

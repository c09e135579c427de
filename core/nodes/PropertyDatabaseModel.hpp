#pragma once

#include <cstdint>

#include "Lock/Lock.hpp"
#include "nodes/Database.hpp"

// Property values keyed by node path and property name (tables nodes and props). A path is
// split at its last '/' into nodes(parent, name); a value row replaces the row of the same
// node and name. Every operation holds the database's lock, then the model's mutex, for its
// whole run, so any thread may save and load.
class PropertyDatabaseModel : public Database::Model {
public:
    // The model every persistent property uses; installed by the boot after init. Null: no
    // settings store (saves fail, loads answer 10).
    static void setGlobal(PropertyDatabaseModel* model);
    static PropertyDatabaseModel* getGlobal();

    // The schema of nodes and props, shared with NodeDatabaseModel.
    static const char* const schema;

    PropertyDatabaseModel() = default;
    ~PropertyDatabaseModel() override = default;

    const char* getSchema() override;
    int prepareStatements(Database& database) override;

    // The id of the path's nodes row, inserting the row when there is none; 0 when none could
    // be found or made (no '/', a parent part above 257 characters, a database error).
    virtual int32_t getNodeId(const char* path);
    // Whether getNodeId could make a row for the path: it has a '/' and a parent part of at most
    // 257 characters. A node outside the tree has a path without '/' and so no key.
    static bool canHoldPath(const char* path);
    // Looks the path's nodes row up without making one: its id, 0 when there is none, -1 on a
    // database error.
    virtual int32_t findNodeId(const char* path);
    // 1 row found (the value cut to size - 1 characters, the rest of buffer zeroed; NULL reads
    // as ""), 0 no row (buffer ""), -1 database error.
    virtual int getValue(int32_t nodeId, const char* prop, char* buffer, uint32_t size);
    // Inserts or replaces the row; 0 or -1.
    virtual int setValue(int32_t nodeId, const char* prop, const char* value);
    // Removing a row that does not exist succeeds; 0 or -1.
    virtual int deleteValue(int32_t nodeId, const char* prop);

    // The connection of init; null before it.
    Database* getDatabase() const { return database_; }

private:
    // Under the connection lock and mutex_.
    int32_t findNodeIdLocked(const char* path);

    Mutex mutex_;
    Database::Statement findNode_;
    Database::Statement insertNode_;
    Database::Statement selectValue_;
    Database::Statement insertValue_;
    Database::Statement deleteValue_;
};

#pragma once

#include <cstdint>

#include "Lock/Lock.hpp"
#include "nodes/Database.hpp"

// The table `ionames`: one port name text ("1;Input 1") per physical port id and layer. The
// mutex serializes the shared prepared statements; every operation takes the database's lock
// first, then the mutex, for the whole bind, step and reset.
class IoNamesDatabaseModel : public Database::Model {
public:
    static const char* const schema;

    // The model the port names use; set by the boot, null before.
    static void setGlobal(IoNamesDatabaseModel* model);
    static IoNamesDatabaseModel* getGlobal();

    IoNamesDatabaseModel() = default;
    ~IoNamesDatabaseModel() override = default;

    const char* getSchema() override;
    int prepareStatements(Database& database) override;

    // True when the lookup ran without error, whether or not a row exists.
    virtual bool probe(uint32_t port, uint8_t layer);
    // 1 row found (copied, cut to size - 1 and terminated; NULL reads as ""), 0 none
    // (buffer ""), -1 error (buffer unchanged).
    virtual int getValue(uint32_t port, uint8_t layer, char* buffer, uint32_t size);
    // Inserts or replaces the row; 0 or -1.
    virtual int setValue(uint32_t port, uint8_t layer, const char* text);
    // Deleting a missing row succeeds; 0 or -1.
    virtual int deleteValue(uint32_t port, uint8_t layer);

    // The connection of init; null before it.
    Database* getDatabase() const { return database_; }

private:
    int bindKey(Database::Statement& statement, uint32_t port, uint8_t layer);

    Mutex mutex_;
    Database::Statement lookup_;
    Database::Statement insert_;
    Database::Statement delete_;
};

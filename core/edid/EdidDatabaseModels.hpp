#pragma once

#include <atomic>
#include <cstdint>

#include "Lock/Lock.hpp"
#include "nodes/Database.hpp"

// One blob per slot number in one table of the settings database. Every operation holds the
// database's lock, then the model's mutex, for its whole run; none calls back into a storage.
class EdidBlobDatabaseModel : public Database::Model {
public:
    int prepareStatements(Database& database) override;

    // Copies at most size bytes of the slot's blob into buffer; size zero bytes when there is
    // no row, a NULL or an empty blob (a shorter blob fills only its length). 0 or negative.
    virtual int getValue(uint32_t slot, void* buffer, uint32_t size);
    // Inserts or replaces the slot's row; data is not copied. 0 or -1.
    virtual int setValue(uint32_t slot, const void* data, uint32_t size);
    virtual int deleteValue(uint32_t slot);

    // The connection the model was initialised on; null before init.
    Database* getDatabase() const { return database_; }

protected:
    struct Statements {
        const char* select;
        const char* insert;
        const char* remove;
    };
    explicit EdidBlobDatabaseModel(const Statements& statements) : sql_(statements) {}

private:
    Statements sql_;
    Mutex mutex_;
    Database::Statement select_;
    Database::Statement insert_;
    Database::Statement delete_;
};

// Table edids: the first 256 bytes of every user and display slot.
class EdidDatabaseModel : public EdidBlobDatabaseModel {
public:
    EdidDatabaseModel();
    const char* getSchema() override;

    // The process-wide instance the database storages use; published by the boot.
    static void setGlobal(EdidDatabaseModel* model);
    static EdidDatabaseModel* getGlobal();
};

// Table displayids: the DisplayID block of every user and display slot (the base block in its
// place when the slot has none).
class DisplayIdDatabaseModel : public EdidBlobDatabaseModel {
public:
    DisplayIdDatabaseModel();
    const char* getSchema() override;

    static void setGlobal(DisplayIdDatabaseModel* model);
    static DisplayIdDatabaseModel* getGlobal();
};

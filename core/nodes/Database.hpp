#pragma once

#include <cstdint>

#include "Lock/Lock.hpp"

struct sqlite3;
struct sqlite3_stmt;

// One connection to an SQLite 3 settings file, opened in serialized (full-mutex) mode so that
// any thread may use it. Operations return 0 or -1 and log nothing; callers log.
//
// Connection lock: a transaction spans the whole connection, so every model operation and
// every Transaction holds getLock() for its whole run. Writes of other threads therefore wait
// for an open transaction instead of joining it (and being rolled back with it), and
// lastInsertRowId always belongs to the caller's own insert. The lock is recursive: the
// thread that opened a transaction uses the models inside it. Lock order: node, property,
// this lock, then a model's own mutex. A thread holding this lock (an open transaction) must
// therefore not change properties, whose saves take a property lock first.
class Database {
public:
    // The daemon's settings file; opened through resolvePath like every absolute path.
    static constexpr const char* settingsFile = "/root/zr2.db";

    using LogCallback = void (*)(void* argument, int code, const char* message);
    using ExecCallback = int (*)(void* argument, int columns, char** values, char** names);

    class Statement;
    class Transaction;
    class Initializer;
    class Model;

    Database() = default;
    // Closes an open connection; statements still prepared on it keep it until they go.
    virtual ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // filename goes through resolvePath. Read-only or read-write-create, always full mutex;
    // then PRAGMA synchronous=FULL and foreign_keys=ON. A log callback is installed
    // process-wide before the first connection of the process only; installing it later
    // fails the open. A failed open keeps a handle that SQLite made: close() or the
    // destructor releases it. Refused while a connection is open.
    virtual int open(const char* filename, bool readOnly, LogCallback logCallback, bool extendedCodes);
    // -1 while statements are still prepared on the connection (it stays open then).
    int close();
    bool isOpen() const { return db_ != nullptr; }
    // For program texts only (schemas, pragmas): never paste outside text into sql.
    int exec(const char* sql, ExecCallback callback, void* argument, char** errorMessage);
    // Copies the whole main schema into filename (through resolvePath) in one step; the
    // SQLite result code of the target connection.
    int backupTo(const char* filename);
    const char* errorMessage();
    int extendedErrorCode();

    RecursiveMutex& getLock() { return lock_; }
    sqlite3* handle() { return db_; }

private:
    friend class Transaction;

    sqlite3* db_ = nullptr;
    RecursiveMutex lock_;
    uint32_t transactionDepth_ = 0; // guarded by lock_
};

// One prepared statement, reused with new bindings. Not locked: its model serializes it.
class Database::Statement {
public:
    Statement() = default;
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Prepares the whole text, finalizing a statement prepared before.
    int prepare(Database& database, const char* sql);
    bool isPrepared() const { return statement_ != nullptr; }

    // Indexes start at 1. The plain forms do not copy: the memory must stay valid until the
    // statement has been stepped and reset. The transient forms copy.
    int bindText(int index, const char* text);
    int bindTextTransient(int index, const char* text);
    int bindBlob(int index, const void* data, int length);
    int bindBlobTransient(int index, const void* data, int length);
    int bindInt(int index, int32_t value);
    int bindNull(int index);

    // 1 a row is ready, 0 done, -1 anything else.
    int step();
    // One step that must report done; reset afterwards either way.
    int execute();
    // Columns start at 0. Texts stay valid until the next step or reset.
    const char* columnText(int column);
    int32_t columnInt(int column);
    // Bytes copied: min(column bytes, max); 0 for NULL.
    int columnBlob(int column, void* buffer, int max);
    bool columnIsNull(int column);
    int reset();
    int32_t lastInsertRowId();

private:
    Database* database_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

// BEGIN at construction, ROLLBACK at destruction unless committed. Holds the connection lock
// for its whole life (see Database), so it belongs to the thread that made it. A transaction
// made while the same thread already has one open becomes a savepoint of it: its commit
// releases the savepoint, its rollback undoes only its own writes.
class Database::Transaction {
public:
    explicit Transaction(Database& database);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // -1 when already committed, when the transaction could not begin, or when COMMIT fails
    // (the transaction then stays open and the destructor rolls it back).
    int commit();
    bool isActive() const { return begun_ && committed_ == 0; }

private:
    int run(const char* verb);

    Database* database_;
    uint8_t committed_ = 0;
    bool begun_ = false;
    uint32_t depth_ = 0; // 0 the outermost transaction, else the savepoint's number
};

// Something that sets up its part of the database at boot.
class Database::Initializer {
public:
    virtual int init(Database& database) = 0;
    virtual ~Initializer() = default;
};

// A table model: creates its tables and prepares its statements once. Model operations hold
// the database's lock (then their own mutex, where they have one) for their whole run.
class Database::Model : public Database::Initializer {
public:
    // Executes getSchema(), then prepareStatements().
    int init(Database& database) override;
    ~Model() override = default;
    virtual const char* getSchema() = 0;
    virtual int prepareStatements(Database& database) = 0;

protected:
    // Null until init ran.
    Database* database_ = nullptr;
};

#include "nodes/Database.hpp"

#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <string>

#include "Lock/ScopedLock.hpp"
#include "System/RootPath.hpp"

namespace {

constexpr int readOnlyFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX;                        // 0x10001
constexpr int readWriteFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX; // 0x10006
static_assert(readOnlyFlags == 0x10001 && readWriteFlags == 0x10006);

// Each code other than SQLITE_OK becomes -1, so the reason must be read afterwards through
// errorMessage() or extendedErrorCode().
int okOrFailure(int code)
{
    return code == SQLITE_OK ? 0 : -1;
}

} // namespace

Database::~Database()
{
    if (db_ != nullptr) {
        // A model that outlives its database keeps the connection until it finalizes its
        // statements, instead of leaking it.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

int Database::open(const char* filename, bool readOnly, LogCallback logCallback, bool extendedCodes)
{
    if (filename == nullptr) {
        return -1;
    }
    // The lock is taken before db_ is tested, so two threads cannot both find no connection and
    // each open one.
    ScopedLock guard(lock_);
    if (db_ != nullptr) {
        return -1;
    }
    if (logCallback != nullptr && sqlite3_config(SQLITE_CONFIG_LOG, logCallback, nullptr) != SQLITE_OK) {
        return -1;
    }
    const std::string path = resolvePath(filename);
    if (sqlite3_open_v2(path.c_str(), &db_, readOnly ? readOnlyFlags : readWriteFlags, nullptr) !=
        SQLITE_OK) {
        return -1;
    }
    if (extendedCodes && sqlite3_extended_result_codes(db_, 1) != SQLITE_OK) {
        return -1;
    }
    // exec takes lock_ a second time. Because the lock is recursive, this thread does not block on
    // itself.
    if (exec("PRAGMA `synchronous`=FULL;", nullptr, nullptr, nullptr) != 0 ||
        exec("PRAGMA `foreign_keys`=ON;", nullptr, nullptr, nullptr) != 0) {
        return -1;
    }
    return 0;
}

int Database::close()
{
    ScopedLock guard(lock_);
    if (db_ == nullptr) {
        return 0;
    }
    // sqlite3_close refuses while statements are still prepared. db_ is then kept, so the
    // connection can still be closed later.
    if (sqlite3_close(db_) != SQLITE_OK) {
        return -1;
    }
    db_ = nullptr;
    return 0;
}

int Database::exec(const char* sql, ExecCallback callback, void* argument, char** errorMessage)
{
    ScopedLock guard(lock_);
    if (db_ == nullptr || sql == nullptr) {
        return -1;
    }
    return okOrFailure(sqlite3_exec(db_, sql, callback, argument, errorMessage));
}

int Database::backupTo(const char* filename)
{
    if (filename == nullptr) {
        return SQLITE_MISUSE;
    }
    ScopedLock guard(lock_);
    if (db_ == nullptr) {
        return SQLITE_MISUSE;
    }
    sqlite3* target = nullptr;
    int result = sqlite3_open(resolvePath(filename).c_str(), &target);
    if (result == SQLITE_OK) {
        // A page count of -1 copies every page in one step. If init fails, SQLite records the
        // error on the target connection, so sqlite3_errcode(target) reports the outcome either
        // way.
        if (sqlite3_backup* backup = sqlite3_backup_init(target, "main", db_, "main")) {
            sqlite3_backup_step(backup, -1);
            sqlite3_backup_finish(backup);
        }
        result = sqlite3_errcode(target);
    }
    // This runs even when the open failed, because sqlite3_open can leave a handle that has to be
    // freed.
    sqlite3_close(target);
    return result;
}

const char* Database::errorMessage()
{
    return db_ != nullptr ? sqlite3_errmsg(db_) : "not open";
}

int Database::extendedErrorCode()
{
    return db_ != nullptr ? sqlite3_extended_errcode(db_) : SQLITE_MISUSE;
}

Database::Statement::~Statement()
{
    sqlite3_finalize(statement_);
}

int Database::Statement::prepare(Database& database, const char* sql)
{
    database_ = &database;
    // The database is remembered before any check. The old statement is finalized first, so a
    // failed prepare leaves statement_ null rather than holding the previous text.
    sqlite3_finalize(statement_);
    statement_ = nullptr;
    if (database.handle() == nullptr || sql == nullptr) {
        return -1;
    }
    // A length of -1 reads sql up to its terminator.
    return okOrFailure(sqlite3_prepare_v2(database.handle(), sql, -1, &statement_, nullptr));
}

int Database::Statement::bindText(int index, const char* text)
{
    return statement_ != nullptr ? okOrFailure(sqlite3_bind_text(statement_, index, text, -1, SQLITE_STATIC))
                                 : -1;
}

int Database::Statement::bindTextTransient(int index, const char* text)
{
    return statement_ != nullptr
               ? okOrFailure(sqlite3_bind_text(statement_, index, text, -1, SQLITE_TRANSIENT))
               : -1;
}

int Database::Statement::bindBlob(int index, const void* data, int length)
{
    return statement_ != nullptr
               ? okOrFailure(sqlite3_bind_blob(statement_, index, data, length, SQLITE_STATIC))
               : -1;
}

int Database::Statement::bindBlobTransient(int index, const void* data, int length)
{
    return statement_ != nullptr
               ? okOrFailure(sqlite3_bind_blob(statement_, index, data, length, SQLITE_TRANSIENT))
               : -1;
}

int Database::Statement::bindInt(int index, int32_t value)
{
    return statement_ != nullptr ? okOrFailure(sqlite3_bind_int(statement_, index, value)) : -1;
}

int Database::Statement::bindNull(int index)
{
    return statement_ != nullptr ? okOrFailure(sqlite3_bind_null(statement_, index)) : -1;
}

int Database::Statement::step()
{
    if (statement_ == nullptr) {
        return -1;
    }
    switch (sqlite3_step(statement_)) {
    case SQLITE_ROW:
        return 1;
    case SQLITE_DONE:
        return 0;
    default:
        return -1;
    }
}

int Database::Statement::execute()
{
    const int result = step();
    // reset runs even after a failure, so the statement can be bound and stepped again. A returned
    // row counts as failure here.
    reset();
    return result == 0 ? 0 : -1;
}

const char* Database::Statement::columnText(int column)
{
    return statement_ != nullptr ? reinterpret_cast<const char*>(sqlite3_column_text(statement_, column))
                                 : nullptr;
}

int32_t Database::Statement::columnInt(int column)
{
    return statement_ != nullptr ? sqlite3_column_int(statement_, column) : 0;
}

int Database::Statement::columnBlob(int column, void* buffer, int max)
{
    if (statement_ == nullptr || buffer == nullptr || max <= 0) {
        return 0;
    }
    const void* data = sqlite3_column_blob(statement_, column);
    const int bytes = sqlite3_column_bytes(statement_, column);
    if (data == nullptr || bytes <= 0) {
        return 0;
    }
    // A longer blob is cut: 300 bytes with max 256 copies 256 and returns 256.
    const int copied = bytes < max ? bytes : max;
    std::memcpy(buffer, data, static_cast<size_t>(copied));
    return copied;
}

bool Database::Statement::columnIsNull(int column)
{
    // An unprepared statement reads as NULL in every column.
    return statement_ == nullptr || sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

int Database::Statement::reset()
{
    return statement_ != nullptr ? okOrFailure(sqlite3_reset(statement_)) : -1;
}

int32_t Database::Statement::lastInsertRowId()
{
    if (database_ == nullptr || database_->handle() == nullptr) {
        return 0;
    }
    // This reads the connection's most recent insert, not this statement's, so it must be called
    // before another insert on the same connection.
    return static_cast<int32_t>(sqlite3_last_insert_rowid(database_->handle()));
}

Database::Transaction::Transaction(Database& database) : database_(&database)
{
    // The lock is taken before transactionDepth_ is read and stays held until the destructor, so
    // the depth seen here cannot change under this transaction.
    database_->lock_.lock();
    depth_ = database_->transactionDepth_;
    // If BEGIN or SAVEPOINT fails, begun_ stays false and the depth is not raised. The destructor
    // then only releases the lock.
    if (run(depth_ == 0 ? "BEGIN" : "SAVEPOINT") == 0) {
        begun_ = true;
        ++database_->transactionDepth_;
    }
}

Database::Transaction::~Transaction()
{
    if (begun_ && committed_ == 0) {
        if (depth_ == 0) {
            run("ROLLBACK");
        } else {
            // ROLLBACK TO keeps the savepoint open; RELEASE then ends it.
            run("ROLLBACK TO");
            run("RELEASE");
        }
        // The depth is lowered even if the rollback statements fail, so later transactions still
        // number their savepoints from the true nesting.
        --database_->transactionDepth_;
    }
    // The lock is released on every path, including for a transaction that never began.
    database_->lock_.unlock();
}

int Database::Transaction::commit()
{
    if (committed_ != 0 || !begun_) {
        return -1;
    }
    // On failure committed_ stays 0, so the destructor still rolls back and lowers the depth.
    if (run(depth_ == 0 ? "COMMIT" : "RELEASE") != 0) {
        return -1;
    }
    committed_ = 1;
    --database_->transactionDepth_;
    return 0;
}

int Database::Transaction::run(const char* verb)
{
    if (depth_ == 0) {
        return database_->exec(verb, nullptr, nullptr, nullptr);
    }
    // Savepoint names are made from the nesting depth only.
    char sql[48];
    // Depth 2 gives "SAVEPOINT zr2s_nested_2;". The RELEASE or ROLLBACK TO of the same object uses
    // the same depth_, so it names the same savepoint.
    std::snprintf(sql, sizeof sql, "%s zr2s_nested_%u;", verb, depth_);
    return database_->exec(sql, nullptr, nullptr, nullptr);
}

int Database::Model::init(Database& database)
{
    // The lock keeps other threads' statements out between running the schema and preparing the
    // statements. database_ is set even if the schema fails.
    ScopedLock guard(database.getLock());
    database_ = &database;
    if (database.exec(getSchema(), nullptr, nullptr, nullptr) != 0) {
        return -1;
    }
    return prepareStatements(database);
}

#pragma once

#include <cstdint>

struct sqlite3;

// What the settings file costs: the statements SQLite runs and the syncs it asks of the file
// system. The sync count comes from a file system layer installed as SQLite's default before
// any connection opens; each sync is one fsync of a file (its directory's sync rides along).
namespace SqliteCounters {

// Once, before the first connection of the process; false when it could not be installed.
bool installSyncCounter();
uint64_t syncs();
// Counts every statement the connection starts.
void countStatements(sqlite3* connection);
uint64_t statements();

} // namespace SqliteCounters

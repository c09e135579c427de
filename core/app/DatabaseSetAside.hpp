#pragma once

// Moves a damaged settings file out of the way, keeping a copy: the file and its "-shm" and
// "-wal" companions that exist are copied into faultDirectory (made when missing) and deleted
// only once every copy is complete on disk. When a copy fails, each file is renamed to
// "<file>.fault" beside itself instead, so nothing is lost either way. Paths go through
// resolvePath. The connection must be closed first. 0 when no file is left under its name, -1
// when one could be neither copied and deleted nor renamed.
int setAsideDatabaseFiles(const char* databaseFile, const char* faultDirectory);

/*
 * Counts two costs of SQLite: file syncs, through a file-system layer that wraps the default one,
 * and statement starts, through a per-connection trace callback. installSyncCounter records the
 * current default layer, builds a wrapper whose open places the wrapped file right behind its own
 * header in the same block, and registers the wrapper as the new default, so only connections
 * opened afterwards go through it. Every file and layer call passes straight through to the
 * wrapped layer, and only sync adds to a counter. Both counters are process-wide atomics that
 * syncs() and statements() can read at any time.
 */
#include "SqliteCounters.hpp"

#include <atomic>
#include <sqlite3.h>

namespace {

// Process-wide totals that nothing resets, so callers compare two readings; atomic so calls from
// any thread add without losing counts.
std::atomic<uint64_t> syncCount{0};
std::atomic<uint64_t> statementCount{0};
// The layer that was default when installSyncCounter ran; every forwarding function below goes
// through it, so it must be set before the counting layer opens anything.
sqlite3_vfs* real = nullptr;
// Static because SQLite keeps the pointer it is registered with for as long as it stays
// registered.
sqlite3_vfs counting;

// A file of the counting layer: the real layer's file follows it in the same block.
struct CountingFile {
    sqlite3_file base;
    sqlite3_file* inner;
};

// Valid because base is the first member, so the sqlite3_file SQLite hands back starts the
// CountingFile.
sqlite3_file* innerOf(sqlite3_file* file)
{
    return reinterpret_cast<CountingFile*>(file)->inner;
}

int fileClose(sqlite3_file* file)
{
    return innerOf(file)->pMethods->xClose(innerOf(file));
}
int fileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    return innerOf(file)->pMethods->xRead(innerOf(file), buffer, amount, offset);
}
int fileWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    return innerOf(file)->pMethods->xWrite(innerOf(file), buffer, amount, offset);
}
int fileTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    return innerOf(file)->pMethods->xTruncate(innerOf(file), size);
}
// The only method that counts: one per sync request, whatever the flags ask for.
int fileSync(sqlite3_file* file, int flags)
{
    ++syncCount;
    return innerOf(file)->pMethods->xSync(innerOf(file), flags);
}
int fileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return innerOf(file)->pMethods->xFileSize(innerOf(file), size);
}
int fileLock(sqlite3_file* file, int level)
{
    return innerOf(file)->pMethods->xLock(innerOf(file), level);
}
int fileUnlock(sqlite3_file* file, int level)
{
    return innerOf(file)->pMethods->xUnlock(innerOf(file), level);
}
int fileCheckReservedLock(sqlite3_file* file, int* result)
{
    return innerOf(file)->pMethods->xCheckReservedLock(innerOf(file), result);
}
int fileControl(sqlite3_file* file, int operation, void* argument)
{
    return innerOf(file)->pMethods->xFileControl(innerOf(file), operation, argument);
}
int fileSectorSize(sqlite3_file* file)
{
    return innerOf(file)->pMethods->xSectorSize(innerOf(file));
}
int fileDeviceCharacteristics(sqlite3_file* file)
{
    return innerOf(file)->pMethods->xDeviceCharacteristics(innerOf(file));
}

// Version 1: no shared memory and no mapping, so the settings file runs in its plain
// rollback-journal mode, as on the device.
const sqlite3_io_methods countingMethods = {1,
                                            fileClose,
                                            fileRead,
                                            fileWrite,
                                            fileTruncate,
                                            fileSync,
                                            fileSize,
                                            fileLock,
                                            fileUnlock,
                                            fileCheckReservedLock,
                                            fileControl,
                                            fileSectorSize,
                                            fileDeviceCharacteristics,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr};

// SQLite allocates szOsFile bytes for file, which installSyncCounter sized as a CountingFile plus
// the real layer's file; counted + 1 is the first byte after the header, where the real layer
// builds its own file. E.g. on a 64-bit build the header is 16 bytes, so inner starts at byte 16
// of the block.
int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* counted = reinterpret_cast<CountingFile*>(file);
    counted->inner = reinterpret_cast<sqlite3_file*>(counted + 1);
    // Cleared first so a failed open leaves no methods for SQLite to call; they are set only when
    // the real layer filled in its own methods, since then the real file still needs a close even
    // if result is an error.
    counted->base.pMethods = nullptr;
    const int result = real->xOpen(real, name, counted->inner, flags, outFlags);
    if (counted->inner->pMethods != nullptr) {
        counted->base.pMethods = &countingMethods;
    }
    return result;
}
// The layer functions ignore their own vfs argument and hand real to the wrapped layer, whose
// functions expect their own struct.
int vfsDelete(sqlite3_vfs*, const char* name, int syncDirectory)
{
    return real->xDelete(real, name, syncDirectory);
}
int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* result)
{
    return real->xAccess(real, name, flags, result);
}
int vfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return real->xFullPathname(real, name, size, out);
}
int vfsRandomness(sqlite3_vfs*, int size, char* out)
{
    return real->xRandomness(real, size, out);
}
int vfsSleep(sqlite3_vfs*, int microseconds)
{
    return real->xSleep(real, microseconds);
}
int vfsCurrentTime(sqlite3_vfs*, double* now)
{
    return real->xCurrentTime(real, now);
}
int vfsGetLastError(sqlite3_vfs*, int size, char* out)
{
    return real->xGetLastError(real, size, out);
}
int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now)
{
    return real->xCurrentTimeInt64(real, now);
}

// Runs at each statement start on a connection set up by countStatements; its arguments are unused
// and only the count is kept.
int traceStatement(unsigned, void*, void*, void*)
{
    ++statementCount;
    return 0;
}

} // namespace

namespace SqliteCounters {

bool installSyncCounter()
{
    // nullptr asks SQLite for the current default layer.
    real = sqlite3_vfs_find(nullptr);
    if (real == nullptr) {
        return false;
    }
    // Zeroed first so every field not set below starts empty.
    counting = sqlite3_vfs{};
    // Version 2 ends with xCurrentTimeInt64, which is set below; the system-call hooks of later
    // versions stay absent.
    counting.iVersion = 2;
    // Room for the header plus the real file, e.g. 16 + 120 = 136 bytes if the real layer asks for
    // 120.
    counting.szOsFile = static_cast<int>(sizeof(CountingFile)) + real->szOsFile;
    counting.mxPathname = real->mxPathname;
    counting.zName = "counting";
    counting.xOpen = vfsOpen;
    counting.xDelete = vfsDelete;
    counting.xAccess = vfsAccess;
    counting.xFullPathname = vfsFullPathname;
    counting.xRandomness = vfsRandomness;
    counting.xSleep = vfsSleep;
    counting.xCurrentTime = vfsCurrentTime;
    counting.xGetLastError = vfsGetLastError;
    counting.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    // The 1 makes it the default, so connections opened without naming a layer use it.
    return sqlite3_vfs_register(&counting, 1) == SQLITE_OK;
}

uint64_t syncs()
{
    return syncCount.load();
}

void countStatements(sqlite3* connection)
{
    // Replaces any trace callback already set on this connection and asks only for statement-start
    // events.
    sqlite3_trace_v2(connection, SQLITE_TRACE_STMT, traceStatement, nullptr);
}

uint64_t statements()
{
    return statementCount.load();
}

} // namespace SqliteCounters

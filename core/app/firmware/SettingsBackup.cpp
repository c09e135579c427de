/*
 * Builds the settings backup for a system update and runs the sync and reboot commands.
 * backupSettings empties and recreates the backup directory with removeTree, copies the live
 * SQLite database through the backup API in backupDatabase, and copies the crosspoint state file
 * when it exists. runSync and startReboot hand fixed argument lists to runAndLog, which starts the
 * program and waits only when asked. A failed directory setup returns -1 at once; any later
 * failure is logged and sets the result to -1 without stopping the remaining steps.
 */
#include "app/firmware/SettingsBackup.hpp"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sqlite3.h>
#include <string>

#include "ExternalProcess/ExternalProcess.hpp"
#include "Log/Log.hpp"
#include "System/RootPath.hpp"
#include "app/FileCopy.hpp"

namespace {

// nftw callback: returns remove's result, and a nonzero value stops the walk and becomes nftw's
// return value.
int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path);
}

bool removeTree(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        // A path that does not exist counts as already removed; any other lstat error fails.
        return errno == ENOENT;
    }
    // FTW_DEPTH visits the children before their directory, so each directory is already empty
    // when remove reaches it; FTW_PHYS removes symlinks themselves instead of following them.
    return ::nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

bool backupDatabase(const std::string& from, const std::string& to)
{
    sqlite3* source = nullptr;
    sqlite3* target = nullptr;
    // Read-write without create: the live file in write-ahead-log mode is read through its
    // shared index like any connection; a missing file is an error, not a new empty one.
    bool ok = sqlite3_open_v2(from.c_str(), &source, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
              sqlite3_open_v2(to.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
                  SQLITE_OK;
    if (ok) {
        // The daemon's own writes hold the file for moments: waited for, within bounds.
        sqlite3_busy_timeout(source, 5000);
        sqlite3_busy_timeout(target, 5000);
        sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
        int step = SQLITE_ERROR;
        // -1 copies every page in one step; while the source or target is busy or locked it
        // retries up to 500 times, 10 ms apart, on top of the 5-second busy timeout.
        for (int attempt = 0; backup != nullptr && attempt < 500; ++attempt) {
            step = sqlite3_backup_step(backup, -1);
            if (step != SQLITE_BUSY && step != SQLITE_LOCKED) {
                break;
            }
            sqlite3_sleep(10);
        }
        // A null backup handle leaves step at SQLITE_ERROR, so ok is true only for a copy that
        // reached SQLITE_DONE.
        ok = backup != nullptr && step == SQLITE_DONE;
        if (backup != nullptr) {
            // finish runs whenever there is a handle, to release it, and its own failure also
            // fails the result.
            ok = sqlite3_backup_finish(backup) == SQLITE_OK && ok;
        }
    }
    // One file on its own: no journal beside it for the restore to trip over.
    ok = ok && sqlite3_exec(target, "PRAGMA journal_mode=DELETE;", nullptr, nullptr, nullptr) == SQLITE_OK;
    // Both closes run whatever happened before, because a failed open can still leave a handle to
    // release.
    ok = sqlite3_close(target) == SQLITE_OK && ok;
    ok = sqlite3_close(source) == SQLITE_OK && ok;
    return ok;
}

void runAndLog(Log& log, const char* path, char* const arguments[], bool wait)
{
    ExternalProcess process(&log);
    if (process.start(path, arguments) != 0) {
        log.log(3, "SW", static_cast<uint32_t>(errno), "BOOTLOADER: Could not start %s", path);
        return;
    }
    if (wait) {
        (void)process.wait();
    }
}

} // namespace

int backupSettings(Log& log)
{
    const std::string backup = resolvePath("/mnt/backup");
    // Short-circuit order: the directories are created only once the old tree is gone.
    if (!removeTree(backup) || ::mkdir(backup.c_str(), 0755) != 0 ||
        ::mkdir((backup + "/ramfs").c_str(), 0755) != 0) {
        log.log(3, "SW", static_cast<uint32_t>(errno), "BOOTLOADER: Could not prepare /mnt/backup");
        return -1;
    }
    int result = 0;
    if (!backupDatabase(resolvePath("/root/zr2.db"), backup + "/zr2.db")) {
        log.log(3, "SW", 0, "BOOTLOADER: Could not back up the settings database");
        ::unlink((backup + "/zr2.db").c_str());
        result = -1;
    }
    const std::string state = resolvePath("/root/ramfs/xp.0.dat");
    // A missing state file is not an error; only a present one that fails to copy is.
    if (::access(state.c_str(), F_OK) == 0 && !copyFileSynced(state, backup + "/ramfs/xp.0.dat")) {
        log.log(3, "SW", 0, "BOOTLOADER: Could not back up the crosspoint state");
        result = -1;
    }
    return result;
}

void runSync(Log& log)
{
    // Writable arrays, because the argument list holds char pointers, not pointers to const.
    char sync[] = "sync";
    char* const arguments[] = {sync, nullptr};
    runAndLog(log, "/bin/sync", arguments, true);
}

void startReboot(Log& log)
{
    char systemctl[] = "systemctl";
    char verb[] = "reboot";
    char* const arguments[] = {systemctl, verb, nullptr};
    // Not waited for: the reboot ends this process.
    runAndLog(log, "/usr/bin/systemctl", arguments, false);
}

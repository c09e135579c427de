/*
 * Restores and deletes the daemon's settings files (the zr2.db database with its -wal and -shm,
 * and the crosspoint state) and scans a mount table for a mount point. Each settings path goes
 * through resolvePath before any system call. Each file restored into place goes through
 * copyFile's temporary file and rename. The restore touches nothing until both backups are found,
 * then removes the live journal files before copying anything in.
 */
#include "app/SystemFiles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "FileDescriptor/RegularFile.hpp"
#include "System/RootPath.hpp"
#include "app/FileCopy.hpp"

namespace {

constexpr const char* database = "/root/zr2.db";
constexpr const char* crosspointState = "/root/ramfs/xp.0.dat";
constexpr const char* backupDatabase = "/mnt/backup/zr2.db";
constexpr const char* backupCrosspointState = "/mnt/backup/ramfs/xp.0.dat";

bool exists(const char* path)
{
    struct stat info {};
    // Only a regular file counts: a directory or device of that name gives false, and so does any
    // stat failure.
    return stat(resolvePath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool removeFile(const char* path)
{
    // Removal counts as done when the file is gone afterwards, so a path that never existed
    // (ENOENT) succeeds and any other unlink failure does not.
    return unlink(resolvePath(path).c_str()) == 0 || errno == ENOENT;
}

// Copies through "<to>.new", synced and renamed over to: never a half file under the name. A
// failed copy leaves nothing of its own under "<to>.new"; whatever refused it there stays.
bool copyFile(const char* fromPath, const char* toPath)
{
    const std::string to = resolvePath(toPath);
    const std::string temporary = to + ".new";
    if (!copyFileSynced(resolvePath(fromPath), temporary)) {
        return false;
    }
    if (rename(temporary.c_str(), to.c_str()) == 0) {
        return true;
    }
    unlink(temporary.c_str());
    return false;
}

bool mountPointMatches(const char* point, size_t length, const char* dir)
{
    // Match on a path-component boundary: with dir "/mnt/sd", the point "/mnt" is too short and
    // "/mnt/sdx" has 'x' after the prefix, while "/mnt/sd/a" matches.
    const size_t dirLength = std::strlen(dir);
    return length >= dirLength && std::memcmp(point, dir, dirLength) == 0 &&
           (length == dirLength || point[dirLength] == '/');
}

} // namespace

bool isMountedAtOrBelow(const char* mountsFile, const char* dir)
{
    std::string text;
    if (readRegularFile(mountsFile, text) != 0) {
        return false;
    }
    // Field 2 (after the device) of each line, lengths counted, so NUL bytes are harmless.
    bool found = false;
    // The scan stops at the first matching line; a text without any line gives false.
    for (size_t start = 0; !found && start < text.size();) {
        const size_t newline = text.find('\n', start);
        // stop lies just past the newline, or at the text's end for a last line without one, and
        // becomes the next line's start.
        const size_t stop = newline == std::string::npos ? text.size() : newline + 1;
        const char* line = text.data() + start;
        const char* end = text.data() + stop;
        start = stop;
        // The mount point begins after the line's first space, so the device field is never
        // compared; a line without a space is skipped.
        const char* point = static_cast<const char*>(std::memchr(line, ' ', static_cast<size_t>(end - line)));
        if (point == nullptr) {
            continue;
        }
        ++point;
        const char* pointEnd = point;
        // The point ends at the next space, newline or NUL, or at the line's end.
        while (pointEnd < end && *pointEnd != ' ' && *pointEnd != '\n' && *pointEnd != '\0') {
            ++pointEnd;
        }
        found = mountPointMatches(point, static_cast<size_t>(pointEnd - point), dir);
    }
    return found;
}

RestoreResult restoreSavedSettings(int64_t nvramWord)
{
    // Only a readable word with bit 1 set and bit 2 clear asks for a restore: 2 and 3 qualify, 6
    // (bit 2 set), 1 (bit 1 clear) and -1 do not.
    if (nvramWord < 0 || (nvramWord & 2) == 0 || (nvramWord & 4) != 0) {
        return RestoreResult::notAsked;
    }
    // Both backups are checked before any live file is touched, so a missing backup leaves the
    // live settings as they were.
    if (!exists(backupDatabase) || !exists(backupCrosspointState)) {
        return RestoreResult::missingBackup;
    }
    // The live journal belongs to the live file: replayed onto the restored one it would
    // corrupt it.
    bool ok = removeFile("/root/zr2.db-wal") && removeFile("/root/zr2.db-shm");
    // Each step runs only after all earlier ones succeeded; a failure stops the chain and leaves
    // whatever was already copied or removed as it is.
    ok = ok && copyFile(backupDatabase, database);
    // A backup without its own -wal restores the database alone, after the live -wal has already
    // gone.
    if (ok && exists("/mnt/backup/zr2.db-wal")) {
        ok = copyFile("/mnt/backup/zr2.db-wal", "/root/zr2.db-wal");
    }
    ok = ok && copyFile(backupCrosspointState, crosspointState);
    return ok ? RestoreResult::restored : RestoreResult::copyFailed;
}

int deleteSettingsFiles()
{
    bool ok = true;
    for (const char* path : {database, "/root/zr2.db-shm", "/root/zr2.db-wal", crosspointState}) {
        // removeFile is called before the && so every path is tried even after a failure, and ok
        // keeps any failure.
        ok = removeFile(path) && ok;
    }
    return ok ? 0 : -1;
}

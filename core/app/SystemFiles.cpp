#include "app/SystemFiles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "System/RootPath.hpp"

namespace {

constexpr const char* database = "/root/zr2.db";
constexpr const char* crosspointState = "/root/ramfs/xp.0.dat";
constexpr const char* backupDatabase = "/mnt/backup/zr2.db";
constexpr const char* backupCrosspointState = "/mnt/backup/ramfs/xp.0.dat";

bool exists(const char* path)
{
    struct stat info {};
    return stat(resolvePath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool removeFile(const char* path)
{
    return unlink(resolvePath(path).c_str()) == 0 || errno == ENOENT;
}

bool writeAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t written = write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// Copies through "<to>.new", synced and renamed over to: never a half file under the name.
bool copyFile(const char* fromPath, const char* toPath)
{
    const std::string from = resolvePath(fromPath);
    const std::string to = resolvePath(toPath);
    const std::string temporary = to + ".new";
    const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        return false;
    }
    const int target = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (target < 0) {
        close(source);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(source, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (!writeAll(target, buffer, static_cast<size_t>(got))) {
            ok = false;
            break;
        }
    }
    ok = fsync(target) == 0 && ok;
    ok = close(target) == 0 && ok;
    close(source);
    ok = ok && rename(temporary.c_str(), to.c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
    }
    return ok;
}

bool mountPointMatches(const char* point, size_t length, const char* dir)
{
    const size_t dirLength = std::strlen(dir);
    return length >= dirLength && std::memcmp(point, dir, dirLength) == 0 &&
           (length == dirLength || point[dirLength] == '/');
}

} // namespace

bool isMountedAtOrBelow(const char* mountsFile, const char* dir)
{
    FILE* file = std::fopen(resolvePath(mountsFile).c_str(), "re");
    if (file == nullptr) {
        return false;
    }
    // Field 2 (after the device) of each line. getline gives the true length, so NUL bytes
    // and very long lines are harmless.
    bool found = false;
    char* line = nullptr;
    size_t capacity = 0;
    ssize_t length = 0;
    while (!found && (length = getline(&line, &capacity, file)) > 0) {
        const char* end = line + length;
        const char* point = static_cast<const char*>(std::memchr(line, ' ', static_cast<size_t>(length)));
        if (point == nullptr) {
            continue;
        }
        ++point;
        const char* pointEnd = point;
        while (pointEnd < end && *pointEnd != ' ' && *pointEnd != '\n' && *pointEnd != '\0') {
            ++pointEnd;
        }
        found = mountPointMatches(point, static_cast<size_t>(pointEnd - point), dir);
    }
    std::free(line);
    std::fclose(file);
    return found;
}

RestoreResult restoreSavedSettings(int64_t nvramWord)
{
    if (nvramWord < 0 || (nvramWord & 2) == 0 || (nvramWord & 4) != 0) {
        return RestoreResult::notAsked;
    }
    if (!exists(backupDatabase) || !exists(backupCrosspointState)) {
        return RestoreResult::missingBackup;
    }
    // The live journal belongs to the live file: replayed onto the restored one it would
    // corrupt it.
    bool ok = removeFile("/root/zr2.db-wal") && removeFile("/root/zr2.db-shm");
    ok = ok && copyFile(backupDatabase, database);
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
        ok = removeFile(path) && ok;
    }
    return ok ? 0 : -1;
}

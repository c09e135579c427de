#include "FileDescriptor/WholeFile.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "FileDescriptor/RegularFile.hpp"
#include "Lock/Lock.hpp"
#include "Lock/ScopedLock.hpp"
#include "System/RootPath.hpp"

namespace {

// Keeps errno of the first failure across the clean-up calls.
int failAndRemove(int fd, const std::string& temporary)
{
    const int error = errno;
    if (fd >= 0) {
        ::close(fd);
    }
    ::unlink(temporary.c_str());
    errno = error;
    return -1;
}

int writeAll(int fd, const char* data, size_t length)
{
    size_t written = 0;
    while (written < length) {
        const ssize_t n = ::write(fd, data + written, length - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return -1;
        }
        written += static_cast<size_t>(n);
    }
    return 0;
}

std::string directoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Taken around every replacement and clean-up: a clean-up must never remove the temporary
// file of a write still under way in another thread. Writes are rare.
Mutex& writerLock()
{
    static Mutex lock;
    return lock;
}

// The writer's own mark in its temporary names, so that no name an administrator might give a
// copy (rsa.pem.backup, rsa.pem.old123) is ever taken for a leftover. Names of the earlier
// shape (<file>.XXXXXX) are left alone for that same reason.
constexpr const char kTemporaryMark[] = ".zr2s-tmp.";
constexpr size_t kMarkLength = sizeof kTemporaryMark - 1;
constexpr size_t kRandom = 6; // mkostemp's XXXXXX

std::string baseOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The longest name the directory's file system takes; NAME_MAX when it does not say.
size_t nameLimitOf(const std::string& directory)
{
    const long limit = ::pathconf(directory.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
}

// The part of the file's name its temporary names carry: all of it, or its start when the dot,
// the mark and the random part would push the name past the file system's limit (a name of 239
// characters or more on most). Several long names may share a start; the writer's lock keeps
// their writes and clean-ups apart.
std::string namePartOf(const std::string& target)
{
    const size_t limit = nameLimitOf(directoryOf(target));
    const size_t fixed = 1 + kMarkLength + kRandom;
    return baseOf(target).substr(0, limit > fixed ? limit - fixed : 1);
}

// Hidden, beside the target: '.', the file's name (or its start), the mark, six of [A-Za-z0-9].
std::string temporaryPatternOf(const std::string& target)
{
    return directoryOf(target) + "/." + namePartOf(target) + kTemporaryMark + "XXXXXX";
}

// A temporary name of this writer: '.', a non-empty file name, the mark, six of [A-Za-z0-9].
// With base given (a file's name part), only those of that file.
bool isTemporaryName(const char* name, const std::string* base)
{
    const size_t length = std::strlen(name);
    if (length < 2 + kMarkLength + kRandom || name[0] != '.') {
        return false;
    }
    const size_t baseLength = length - 1 - kMarkLength - kRandom;
    if (base != nullptr &&
        (base->size() != baseLength || base->compare(0, baseLength, name + 1, baseLength) != 0)) {
        return false;
    }
    if (std::memcmp(name + 1 + baseLength, kTemporaryMark, kMarkLength) != 0) {
        return false;
    }
    for (const char* c = name + length - kRandom; *c != '\0'; ++c) {
        const bool alphanumeric =
            (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9');
        if (!alphanumeric) {
            return false;
        }
    }
    return true;
}

// Temporary files that interrupted writes left in directory (one may hold a whole key): those of
// base, or with base null all of this writer's. Best effort: whatever fails here is skipped.
// Called with writerLock held.
void removeTemporaryFilesIn(const std::string& directoryPath, const std::string* base)
{
    const int directory = ::open(directoryPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        return;
    }
    DIR* entries = ::fdopendir(directory); // takes the descriptor over
    if (entries == nullptr) {
        ::close(directory);
        return;
    }
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(entries)) {
        if (isTemporaryName(entry->d_name, base)) {
            leftovers.emplace_back(entry->d_name);
        }
    }
    for (const std::string& name : leftovers) {
        struct stat status {};
        if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode)) {
            (void)::unlinkat(directory, name.c_str(), 0);
        }
    }
    (void)::closedir(entries);
}

void removeLeftoversOf(const std::string& target)
{
    if (baseOf(target).empty()) {
        return; // a directory path: no file of its own
    }
    const std::string part = namePartOf(target);
    removeTemporaryFilesIn(directoryOf(target), &part);
}

// Everything source holds from where it stands to its end into fd. 0, or -1 with errno.
int copyAll(int source, int fd)
{
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(source, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n == 0 ? 0 : -1;
        }
        if (writeAll(fd, chunk, static_cast<size_t>(n)) != 0) {
            return -1;
        }
    }
}

// The target is never opened: the content goes into a temporary file renamed over it, so nothing
// at the path (a FIFO without a reader, a device) is ever waited on or written into.
// writeContent fills the temporary file's descriptor: 0, or -1 with errno.
int replaceWholeHostFile(const std::string& target, const std::function<int(int)>& writeContent,
                         mode_t newFileMode, bool forceMode)
{
    ScopedLock hold(writerLock());
    mode_t mode = newFileMode & 07777;
    bool keepOwner = false;
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) {
        if (S_ISFIFO(existing.st_mode) || S_ISSOCK(existing.st_mode)) {
            // No reader takes a FIFO or a socket for the file (a FIFO only holds it up): it is
            // replaced as a missing file would be made, with the new file's mode and owner.
        } else if (!S_ISREG(existing.st_mode)) {
            // A directory cannot be renamed over; a device (an administrator's link to
            // /dev/null) stays as it was chosen.
            errno = EISDIR;
            return -1;
        } else {
            if (!forceMode) {
                mode = existing.st_mode & 07777;
            }
            keepOwner = true;
        }
    } else if (errno != ENOENT) {
        return -1;
    }

    removeLeftoversOf(target);
    std::string temporary = temporaryPatternOf(target);
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC); // mode 0600
    if (fd < 0) {
        return -1;
    }
    temporary.assign(name.data());
    if (writeContent(fd) != 0) {
        return failAndRemove(fd, temporary);
    }
    if (keepOwner && ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        return failAndRemove(fd, temporary);
    }
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
        return failAndRemove(fd, temporary);
    }
    if (::close(fd) != 0) {
        return failAndRemove(-1, temporary);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        return failAndRemove(-1, temporary);
    }
    // The rename itself must reach the disk too.
    const int directory = ::open(directoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    return 0;
}

int replaceWholeFile(const char* path, const void* data, size_t length, mode_t newFileMode, bool forceMode)
{
    if (path == nullptr || (data == nullptr && length != 0)) {
        errno = EINVAL;
        return -1;
    }
    if (length > maximumReadFileSize) {
        // Every file is read back through the bounded reader: a longer one would be refused as
        // unreadable there, its settings lost at the next start.
        errno = EFBIG;
        return -1;
    }
    return replaceWholeHostFile(
        resolvePath(path), [&](int fd) { return writeAll(fd, static_cast<const char*>(data), length); },
        newFileMode, forceMode);
}

} // namespace

int writeWholeFile(const char* path, const void* data, size_t length, mode_t newFileMode)
{
    return replaceWholeFile(path, data, length, newFileMode, false);
}

int writeWholeFileWithMode(const char* path, const void* data, size_t length, mode_t mode)
{
    return replaceWholeFile(path, data, length, mode, true);
}

int writeWholeFile(const char* path, const std::string& text, mode_t newFileMode)
{
    return writeWholeFile(path, text.data(), text.size(), newFileMode);
}

int copyIntoWholeHostFile(int source, const char* hostPath, mode_t newFileMode)
{
    if (source < 0 || hostPath == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return replaceWholeHostFile(
        hostPath, [source](int fd) { return copyAll(source, fd); }, newFileMode, false);
}

void removeWholeFileLeftovers(const char* path)
{
    if (path == nullptr) {
        return;
    }
    const std::string target = resolvePath(path);
    ScopedLock hold(writerLock());
    removeLeftoversOf(target);
}

void removeWholeFileLeftoversIn(const char* directory)
{
    if (directory == nullptr) {
        return;
    }
    const std::string path = resolvePath(directory);
    ScopedLock hold(writerLock());
    removeTemporaryFilesIn(path, nullptr);
}

bool wholeFileHolds(const char* path, const void* data, size_t length)
{
    if (path == nullptr || (data == nullptr && length != 0)) {
        return false;
    }
    // A longer file cannot hold the text: refused unread, a huge one too.
    const int fd = openRegularFile(path, length);
    if (fd < 0) {
        return false;
    }
    const char* expected = static_cast<const char*>(data);
    size_t offset = 0;
    char chunk[1024];
    bool same = true;
    while (same && offset < length) {
        const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, length - offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        same = n > 0 && std::memcmp(chunk, expected + offset, static_cast<size_t>(n)) == 0;
        offset += n > 0 ? static_cast<size_t>(n) : 0;
    }
    if (same) {
        // Nothing may follow: the file may have grown since it was opened.
        char extra;
        ssize_t n;
        do {
            n = ::read(fd, &extra, 1);
        } while (n < 0 && errno == EINTR);
        same = n == 0;
    }
    if (::close(fd) != 0) {
        return false;
    }
    return same;
}

#include "app/DatabaseSetAside.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "System/RootPath.hpp"

namespace {

const char* const companions[] = {"", "-shm", "-wal"};

bool exists(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// mkdir -p; true when the directory is there afterwards.
bool makeDirectories(const std::string& path)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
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

// A whole copy, synced before it counts.
bool copyFile(const std::string& from, const std::string& to)
{
    const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        return false;
    }
    const int target = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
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
    return ok;
}

} // namespace

int setAsideDatabaseFiles(const char* databaseFile, const char* faultDirectory)
{
    if (databaseFile == nullptr || faultDirectory == nullptr) {
        return -1;
    }
    const std::string file = resolvePath(databaseFile);
    const std::string directory = resolvePath(faultDirectory);
    const size_t slash = file.rfind('/');
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);

    std::vector<std::string> present;
    for (const char* suffix : companions) {
        if (exists(file + suffix)) {
            present.push_back(suffix);
        }
    }
    bool copied = makeDirectories(directory);
    for (size_t i = 0; copied && i < present.size(); ++i) {
        copied = copyFile(file + present[i], directory + "/" + name + present[i]);
    }
    int result = 0;
    for (const std::string& suffix : present) {
        const std::string path = file + suffix;
        if (copied ? unlink(path.c_str()) != 0 && errno != ENOENT
                   : rename(path.c_str(), (path + ".fault").c_str()) != 0) {
            result = -1;
        }
    }
    return result;
}

/*
 * Sets a database file and its existing companions aside in three passes. It lists which of the
 * three names exist, then copies them into the fault directory, stopping at the first failure. If
 * every copy succeeded it deletes the originals; otherwise it renames each listed file, including
 * any already copied, to its .fault name.
 */
#include "app/DatabaseSetAside.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "System/RootPath.hpp"
#include "app/FileCopy.hpp"

namespace {

const char* const companions[] = {"", "-shm", "-wal"};

bool exists(const std::string& path)
{
    struct stat info {};
    // lstat is used, so a dangling symbolic link still counts as present and is handled with the
    // rest.
    return lstat(path.c_str(), &info) == 0;
}

// mkdir -p; true when the directory is there afterwards.
bool makeDirectories(const std::string& path)
{
    // The search starts at the second character so that a leading slash gives no empty first part;
    // "/a/b" makes "/a", then "/a/b", then stops at npos.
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
        copied = copyFileSynced(file + present[i], directory + "/" + name + present[i]);
    }
    int result = 0;
    for (const std::string& suffix : present) {
        const std::string path = file + suffix;
        // ENOENT counts as success: a file that vanished after it was listed is already out of the
        // way.
        if (copied ? unlink(path.c_str()) != 0 && errno != ENOENT
                   : rename(path.c_str(), (path + ".fault").c_str()) != 0) {
            result = -1;
        }
    }
    return result;
}

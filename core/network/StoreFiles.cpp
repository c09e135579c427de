/*
 * Tests paths after resolving them under the root: two stat-based type checks, and one readability
 * check that opens and closes the file.
 */
#include "network/StoreFiles.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "FileDescriptor/RegularFile.hpp"
#include "System/RootPath.hpp"

bool isRegularFile(const std::string& path)
{
    struct stat status {};
    return ::stat(resolvePath(path.c_str()).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool isDirectory(const std::string& path)
{
    struct stat status {};
    return ::stat(resolvePath(path.c_str()).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isReadableFile(const std::string& path)
{
    // SIZE_MAX lifts the size limit, so only whether the file opens matters.
    const int fd = openRegularFile(path.c_str(), SIZE_MAX);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

#include "network/StoreFiles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
    const int fd = ::open(resolvePath(path.c_str()).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    struct stat status {};
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    ::close(fd);
    return regular;
}

bool readRegularFile(const std::string& path, size_t maximum, std::string& text)
{
    text.clear();
    // Non-blocking, so that opening a FIFO does not wait for a writer; refused below anyway.
    const int fd = ::open(resolvePath(path.c_str()).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    struct stat status {};
    bool good = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    char chunk[4096];
    while (good) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            good = n == 0;
            break;
        }
        if (text.size() + static_cast<size_t>(n) > maximum) {
            good = false;
            break;
        }
        text.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    if (!good) {
        text.clear();
    }
    return good;
}

#include "app/FileCopy.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "FileDescriptor/RegularFile.hpp"

namespace {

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

} // namespace

bool copyFileSynced(const std::string& from, const std::string& to)
{
    // A database has no bound of its own, but like every file read it must be a regular one: a
    // FIFO is never waited on.
    const int source = openRegularHostFile(from.c_str(), SIZE_MAX);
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

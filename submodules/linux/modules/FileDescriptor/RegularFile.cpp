#include "FileDescriptor/RegularFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "System/RootPath.hpp"

namespace {

// A read starts with room for the size the file claims (proc and sysfs files claim 0 or a
// page) and grows by doubling up to one byte past the bound, which tells a file that grew.
constexpr size_t kFirstBuffer = 4096;

bool acceptable(const struct stat& status, size_t maximum)
{
    if (S_ISDIR(status.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        errno = ENODEV;
        return false;
    }
    if (status.st_size < 0 || static_cast<uint64_t>(status.st_size) > maximum) {
        errno = EFBIG;
        return false;
    }
    return true;
}

// The descriptor of the host path and the size the file claims, or -1 with errno.
int openCheckedHost(const char* hostPath, size_t maximum, size_t& claimed)
{
    if (hostPath == nullptr) {
        errno = EINVAL;
        return -1;
    }
    // Looked at before the open too: opening a device can act on it (a serial line's modem lines).
    struct stat status {};
    if (::stat(hostPath, &status) != 0 || !acceptable(status, maximum)) {
        return -1;
    }
    // Non-blocking: should a FIFO have taken the file's place meanwhile, the open does not wait
    // for a writer, and the check below refuses it.
    const int fd = ::open(hostPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return -1;
    }
    if (::fstat(fd, &status) != 0 || !acceptable(status, maximum)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    claimed = static_cast<size_t>(status.st_size);
    return fd;
}

int openChecked(const char* path, size_t maximum, size_t& claimed)
{
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return openCheckedHost(resolvePath(path).c_str(), maximum, claimed);
}

void wipe(std::string& bytes)
{
    if (!bytes.empty()) {
        ::explicit_bzero(bytes.data(), bytes.size());
    }
}

// Moves the bytes into a larger buffer and wipes the old one (a reallocation would leave them).
void grow(std::string& buffer, size_t size)
{
    std::string larger(size, '\0');
    std::memcpy(larger.data(), buffer.data(), buffer.size());
    wipe(buffer);
    buffer.swap(larger);
}

} // namespace

int openRegularFile(const char* path, size_t maximum)
{
    size_t claimed = 0;
    return openChecked(path, maximum, claimed);
}

int openRegularHostFile(const char* hostPath, size_t maximum)
{
    size_t claimed = 0;
    return openCheckedHost(hostPath, maximum, claimed);
}

int readRegularFile(const char* path, std::string& text, size_t maximum)
{
    wipe(text);
    text.clear();
    size_t claimed = 0;
    const int fd = openChecked(path, maximum, claimed);
    if (fd < 0) {
        return -1;
    }
    const size_t limit = maximum == SIZE_MAX ? maximum : maximum + 1;
    std::string buffer(std::min(std::max(claimed + 1, kFirstBuffer), limit), '\0');
    size_t used = 0;
    int error = 0;
    for (;;) {
        if (used == buffer.size()) {
            if (used >= limit) {
                error = EFBIG;
                break;
            }
            grow(buffer, used > limit / 2 ? limit : std::max(2 * used, kFirstBuffer));
        }
        const ssize_t n = ::read(fd, buffer.data() + used, buffer.size() - used);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0) {
            break;
        }
        used += static_cast<size_t>(n);
    }
    // Every byte is in: a failed close of a descriptor only read from loses nothing.
    (void)::close(fd);
    if (error == 0 && used > maximum) {
        error = EFBIG;
    }
    if (error != 0) {
        wipe(buffer);
        errno = error;
        return -1;
    }
    buffer.resize(used); // shrinks in place: no copy of the bytes is left behind
    text.swap(buffer);
    return 0;
}

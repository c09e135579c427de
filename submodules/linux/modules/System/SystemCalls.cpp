/*
 * Sends the platform's kernel calls through a swappable table of function pointers. The default
 * table wraps libc, resolves opened paths with resolvePath, and refuses host-changing calls while
 * ZR2S_ROOT is set. sys() reads the installed table on every call, and installSystemCalls swaps it
 * for the whole process.
 */
#include "System/SystemCalls.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "System/RootPath.hpp"

namespace {

int libcOpen(const char* path, int flags, mode_t mode)
{
    const std::string resolved = resolvePath(path);
    return ::open(resolved.c_str(), flags, mode);
}

int libcIoctl(int fd, unsigned long request, void* argument)
{
    return ::ioctl(fd, request, argument);
}

int libcSetHostName(const char* name, size_t length)
{
    // ZR2S_ROOT is checked at each call, so setting it later in the process also takes effect.
    if (!rootDirectory().empty()) {
        errno = EPERM;
        return -1;
    }
    return ::sethostname(name, length);
}

int libcSetDomainName(const char* name, size_t length)
{
    if (!rootDirectory().empty()) {
        errno = EPERM;
        return -1;
    }
    return ::setdomainname(name, length);
}

int libcSetTimeOfDay(const struct timeval* time)
{
    if (!rootDirectory().empty()) {
        errno = EPERM;
        return -1;
    }
    return ::settimeofday(time, nullptr);
}

int libcRealtime(struct timespec* now)
{
    return ::clock_gettime(CLOCK_REALTIME, now);
}

// Positional aggregate initialisation: the entries must stay in the order of the SystemCalls
// members.
const SystemCalls libcTable = {
    libcOpen, ::close,  ::read,          ::write,           libcIoctl,        ::lseek,
    ::mmap,   ::munmap, libcSetHostName, libcSetDomainName, libcSetTimeOfDay, libcRealtime,
};

// The release store in installSystemCalls pairs with the acquire load in sys(), so a thread that
// sees a new table also sees its contents.
std::atomic<const SystemCalls*> current{&libcTable};

} // namespace

const SystemCalls& sys()
{
    return *current.load(std::memory_order_acquire);
}

const SystemCalls& libcSystemCalls()
{
    return libcTable;
}

void installSystemCalls(const SystemCalls* table)
{
    current.store(table != nullptr ? table : &libcTable, std::memory_order_release);
}

/*
 * Provides a system-call table for tests. Opening /dev/hidg0 yields a copy of a socket end, and
 * the next read or write on one chosen descriptor can be made to fail with EIO; all other calls go
 * to libc. install records the end and clears pending failures before switching the process to
 * this table. uninstall switches back first, then forgets the end.
 */
#include "DeviceCalls.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "System/SystemCalls.hpp"

namespace {

std::atomic<int> gadgetEnd{-1};
std::atomic<int> readFailure{-1};
std::atomic<int> writeFailure{-1};

int openDevice(const char* path, int flags, mode_t mode)
{
    if (std::strcmp(path, "/dev/hidg0") == 0) {
        const int end = gadgetEnd.load();
        if (end < 0) {
            errno = ENOENT;
            return -1;
        }
        // The copy keeps O_CLOEXEC when the caller asked for it.
        return fcntl(end, (flags & O_CLOEXEC) != 0 ? F_DUPFD_CLOEXEC : F_DUPFD, 0);
    }
    return libcSystemCalls().open(path, flags, mode);
}

ssize_t readDevice(int fd, void* buffer, size_t length)
{
    int expected = fd;
    // The compare-exchange uses up the armed failure exactly once, even when several threads read
    // at the same time.
    if (readFailure.compare_exchange_strong(expected, -1)) {
        errno = EIO;
        return -1;
    }
    return libcSystemCalls().read(fd, buffer, length);
}

ssize_t writeDevice(int fd, const void* buffer, size_t length)
{
    int expected = fd;
    if (writeFailure.compare_exchange_strong(expected, -1)) {
        errno = EIO;
        return -1;
    }
    return libcSystemCalls().write(fd, buffer, length);
}

SystemCalls makeTable()
{
    SystemCalls table = libcSystemCalls();
    table.open = openDevice;
    table.read = readDevice;
    table.write = writeDevice;
    return table;
}

const SystemCalls deviceTable = makeTable();

} // namespace

namespace DeviceCalls {

void install(int gadgetDeviceEnd)
{
    gadgetEnd = gadgetDeviceEnd;
    readFailure = -1;
    writeFailure = -1;
    installSystemCalls(&deviceTable);
}

void uninstall()
{
    installSystemCalls(nullptr);
    gadgetEnd = -1;
}

void failNextRead(int fd)
{
    readFailure = fd;
}

void failNextWrite(int fd)
{
    writeFailure = fd;
}

} // namespace DeviceCalls

/*
 * Wraps signalfd and eventfd descriptors. SignalFd collects signals in set_, then open() creates a
 * descriptor for that set and hands it to adopt(), which closes any earlier one. EventFd creates a
 * counter starting at 0. Reads and writes move whole records: 128 bytes per signal, 8 per counter
 * value.
 */
#include "FileDescriptor/SignalFd.hpp"

#include <sys/eventfd.h>
#include <sys/signalfd.h>

#include "System/SystemCalls.hpp"

// readRecords divides the byte count by this size to count records.
static_assert(sizeof(signalfd_siginfo) == 128, "signalfd records are 128 bytes");

SignalFd::SignalFd()
{
    sigemptyset(&set_);
}

void SignalFd::addSignal(int signal)
{
    sigaddset(&set_, signal);
}

void SignalFd::clearMask()
{
    sigemptyset(&set_);
}

int SignalFd::open()
{
    // Signals added after open() reach a descriptor only through another open().
    const int fd = signalfd(-1, &set_, SFD_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    adopt(fd);
    return 0;
}

int SignalFd::read(void* buffer)
{
    return static_cast<int>(sys().read(fd_, buffer, sizeof(signalfd_siginfo)));
}

int SignalFd::readRecords(void* buffer, size_t count)
{
    const ssize_t n = sys().read(fd_, buffer, count * sizeof(signalfd_siginfo));
    // Whole records only: 256 bytes read give 2.
    return n < 0 ? -1 : static_cast<int>(static_cast<size_t>(n) / sizeof(signalfd_siginfo));
}

int SignalFd::write(const void* buffer)
{
    return static_cast<int>(sys().write(fd_, buffer, sizeof(signalfd_siginfo)));
}

int EventFd::open()
{
    const int fd = eventfd(0, EFD_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    adopt(fd);
    return 0;
}

int EventFd::read(uint64_t& value)
{
    return static_cast<int>(sys().read(fd_, &value, sizeof(value)));
}

int EventFd::write(uint64_t value)
{
    return static_cast<int>(sys().write(fd_, &value, sizeof(value)));
}

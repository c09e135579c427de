/*
 * Implements the owning descriptor wrapper. The base class keeps one number in fd_ and closes it
 * on destruction or close(); adopt() swaps in a new number, and the fd_set helpers refuse numbers
 * outside FD_SETSIZE. The read/write subclass passes single calls through sys(), while readAll and
 * writeAll share one loop template that restarts after EINTR and stops at a zero-byte call. A
 * closed descriptor is fd_ below 0, and the I/O methods and set helpers refuse it before any
 * system call.
 */
#include "FileDescriptor/FileDescriptor.hpp"

#include <fcntl.h>

#include <cerrno>

#include "System/SystemCalls.hpp"

namespace {

// FD_SET, FD_CLR and FD_ISSET index a bitmap of FD_SETSIZE bits, so a number outside
// 0..FD_SETSIZE-1 would reach past the set.
bool fitsInSet(int fd)
{
    return fd >= 0 && fd < FD_SETSIZE;
}

// The loop of readAll and writeAll; transfer is read or write of the table in use.
template <typename Buffer, typename Transfer>
int transferAll(int fd, Buffer* buffer, size_t length, Transfer transfer)
{
    if (fd < 0) {
        return -1;
    }
    size_t done = 0;
    while (done < length) {
        const ssize_t n = transfer(fd, buffer + done, length - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        // A zero count means end of file or no more taken: for length 100, calls giving 60 then 0
        // return 60.
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<int>(done);
}

} // namespace

FileDescriptor::~FileDescriptor()
{
    close();
}

int FileDescriptor::close()
{
    if (fd_ < 0) {
        return 0;
    }
    if (sys().close(fd_) != 0) {
        return -1;
    }
    fd_ = -1;
    return 0;
}

void FileDescriptor::adopt(int fd)
{
    // Adopting the number already held must not close it, or the adopted descriptor would be dead.
    if (fd != fd_) {
        close();
    }
    fd_ = fd;
}

int FileDescriptor::addToSet(fd_set& set) const
{
    if (!fitsInSet(fd_)) {
        return -1;
    }
    FD_SET(fd_, &set);
    return 0;
}

int FileDescriptor::removeFromSet(fd_set& set) const
{
    if (!fitsInSet(fd_)) {
        return -1;
    }
    FD_CLR(fd_, &set);
    return 0;
}

bool FileDescriptor::isInSet(const fd_set& set) const
{
    return fitsInSet(fd_) && FD_ISSET(fd_, &set);
}

int FileDescriptor::setNonBlocking()
{
    // The current status flags are read first so that O_NONBLOCK is added without clearing the
    // others; on a closed descriptor fcntl fails and -1 is returned.
    const int flags = fcntl(fd_, F_GETFL);
    if (flags < 0 || fcntl(fd_, F_SETFL, flags | O_NONBLOCK) < 0) {
        return -1;
    }
    return 0;
}

int FileDescriptorReadWrite::read(void* buffer, size_t length)
{
    if (fd_ < 0) {
        return -1;
    }
    return static_cast<int>(sys().read(fd_, buffer, length));
}

int FileDescriptorReadWrite::write(const void* buffer, size_t length)
{
    if (fd_ < 0) {
        return -1;
    }
    return static_cast<int>(sys().write(fd_, buffer, length));
}

int FileDescriptorReadWrite::readAll(void* buffer, size_t length)
{
    // Cast to char* so that buffer + done in transferAll steps by bytes.
    return transferAll(fd_, static_cast<char*>(buffer), length,
                       [](int fd, char* at, size_t n) { return sys().read(fd, at, n); });
}

int FileDescriptorReadWrite::writeAll(const void* buffer, size_t length)
{
    return transferAll(fd_, static_cast<const char*>(buffer), length,
                       [](int fd, const char* at, size_t n) { return sys().write(fd, at, n); });
}

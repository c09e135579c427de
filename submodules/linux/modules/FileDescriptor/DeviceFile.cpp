/*
 * Opens device nodes through the sys() call layer and stores the descriptor in fd_ only on
 * success, so a failed open leaves the object closed. The ioctl overloads differ only in how the
 * argument is turned into the pointer sys().ioctl takes. MappableDeviceFile refuses plain open and
 * instead opens with O_SYNC, then maps length bytes shared read-write at offset. The mapping and
 * its length are stored together so that unmap releases exactly what map created.
 */
#include "FileDescriptor/DeviceFile.hpp"

#include <fcntl.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdint>

#include "System/SystemCalls.hpp"

int DeviceFile::open(const char* path)
{
    if (isOpen()) {
        return 0;
    }
    const int fd = sys().open(path, O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    fd_ = fd;
    return 0;
}

int DeviceFile::ioctl(unsigned long request, int argument)
{
    // Going through intptr_t sign-extends a negative int to pointer width. For example, -1 arrives
    // as all ones.
    return sys().ioctl(fd_, request, reinterpret_cast<void*>(static_cast<intptr_t>(argument)));
}

int DeviceFile::ioctl(unsigned long request, unsigned long argument)
{
    return sys().ioctl(fd_, request, reinterpret_cast<void*>(argument));
}

int DeviceFile::ioctl(unsigned long request, void* argument)
{
    return sys().ioctl(fd_, request, argument);
}

int DeviceFile::ioctl(unsigned long request, const void* argument)
{
    return sys().ioctl(fd_, request, const_cast<void*>(argument));
}

// If unmap fails, unmapAndClose returns without closing, so the descriptor stays open with the
// mapping.
MappableDeviceFile::~MappableDeviceFile()
{
    unmapAndClose();
}

int MappableDeviceFile::open(const char*)
{
    errno = EINVAL;
    return -1;
}

int MappableDeviceFile::openAndMap(const char* path, uint32_t length, off_t offset)
{
    if (openForMapping(path) != 0) {
        return -1;
    }
    if (map(length, offset) != 0) {
        // errno is saved because close may overwrite it; the caller sees the mmap error.
        const int error = errno;
        close();
        errno = error;
        return -1;
    }
    return 0;
}

int MappableDeviceFile::openForMapping(const char* path)
{
    if (isOpen()) {
        return 0;
    }
    const int fd = sys().open(path, O_RDWR | O_SYNC | O_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    fd_ = fd;
    return 0;
}

int MappableDeviceFile::map(uint32_t length, off_t offset)
{
    // A second map returns 0 and keeps the first mapping, even when the length or offset differ.
    if (mapping_ != nullptr) {
        return 0;
    }
    if (!isOpen()) {
        errno = EBADF;
        return -1;
    }
    void* mapping = sys().mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, offset);
    if (mapping == MAP_FAILED) {
        return -1;
    }
    mapping_ = mapping;
    length_ = length;
    return 0;
}

int MappableDeviceFile::unmapAndClose()
{
    if (unmap() != 0) {
        return -1;
    }
    return close();
}

int MappableDeviceFile::unmap()
{
    if (mapping_ != nullptr) {
        if (sys().munmap(mapping_, length_) != 0) {
            return -1;
        }
        mapping_ = nullptr;
        // length_ is cleared together with mapping_ so a later map starts fresh.
        length_ = 0;
    }
    return 0;
}

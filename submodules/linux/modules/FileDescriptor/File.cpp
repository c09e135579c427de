/*
 * Opens files either through the sys() layer, with a table mapping each OpenMode to open flags, or
 * through openRegularFile with a size limit. In both cases fd_ is set only on success. The
 * remaining methods apply the standard calls to fd_ and return their results unchanged.
 */
#include "FileDescriptor/File.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "System/SystemCalls.hpp"

int File::open(const char* path, int mode)
{
    static constexpr int kFlags[] = {
        O_RDONLY,
        O_RDWR | O_CREAT,
        O_WRONLY | O_CREAT,
        O_WRONLY | O_CREAT | O_TRUNC,
    };
    if (isOpen()) {
        return 0;
    }
    // The range check guards the kFlags index. For example, mode 4 fails with EINVAL instead of
    // reading past the four-entry table.
    if (mode < ReadOnly || mode > WriteTruncate) {
        errno = EINVAL;
        return -1;
    }
    // 0644 applies only when O_CREAT creates the file, and the process umask still reduces it.
    const int fd = sys().open(path, kFlags[mode] | O_CLOEXEC, 0644);
    if (fd < 0) {
        return -1;
    }
    fd_ = fd;
    return 0;
}

int File::openRegular(const char* path, size_t maximum)
{
    if (isOpen()) {
        return 0;
    }
    const int fd = openRegularFile(path, maximum);
    if (fd < 0) {
        return -1;
    }
    fd_ = fd;
    return 0;
}

off_t File::seek(off_t offset)
{
    return sys().lseek(fd_, offset, SEEK_SET);
}

off_t File::getSize()
{
    struct stat status {};
    if (fstat(fd_, &status) != 0) {
        return -1;
    }
    return status.st_size;
}

int File::truncate(off_t length)
{
    return ftruncate(fd_, length);
}

int File::getPermissions(mode_t& mode)
{
    struct stat status {};
    if (fstat(fd_, &status) != 0) {
        return -1;
    }
    // The mask drops the file type and the setuid, setgid and sticky bits. For example, st_mode
    // 0100644 gives 0644.
    mode = status.st_mode & 0777;
    return 0;
}

int File::setPermissions(mode_t mode)
{
    return fchmod(fd_, mode);
}

int File::sync()
{
    return fsync(fd_);
}

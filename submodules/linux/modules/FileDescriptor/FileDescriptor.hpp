#pragma once

#include <sys/select.h>

#include <cstddef>

// Owns one descriptor number (-1 when closed) and closes it on destruction.
// Failures are reported as -1 with errno as the system call left it; nothing here logs.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int getFd() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }

    // 0 when closed or already closed; -1 when close() fails (the number stays recorded).
    int close();
    // Forgets the number without closing it, after its ownership was handed on.
    void reset() { fd_ = -1; }

    // Descriptors outside the fd_set (closed, or FD_SETSIZE and above) are never touched:
    // add/remove return -1 and isInSet false for them.
    int addToSet(fd_set& set) const;
    int removeFromSet(fd_set& set) const;
    bool isInSet(const fd_set& set) const;

    int setNonBlocking();

protected:
    // Adopts a number, closing the one held before.
    void adopt(int fd);

    int fd_ = -1;
};

// A descriptor that is read and written: files, devices, serial ports, sockets.
class FileDescriptorReadWrite : public FileDescriptor {
public:
    FileDescriptorReadWrite() = default;
    explicit FileDescriptorReadWrite(int fd) : FileDescriptor(fd) {}
    virtual ~FileDescriptorReadWrite() = default;

    // -1 when closed, else the system call's result (short counts possible).
    virtual int read(void* buffer, size_t length);
    virtual int write(const void* buffer, size_t length);
    // Loop until length bytes are moved, retrying on EINTR. Returns length; -1 when closed
    // or a call fails; the count moved so far when the file ends or the peer stops taking
    // bytes (a call returns 0), so callers compare the result with length.
    virtual int readAll(void* buffer, size_t length);
    virtual int writeAll(const void* buffer, size_t length);
};

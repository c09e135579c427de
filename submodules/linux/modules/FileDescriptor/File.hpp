#pragma once

#include <sys/types.h>

#include <cstddef>

#include "FileDescriptor/FileDescriptor.hpp"
#include "FileDescriptor/RegularFile.hpp"

// A regular file, opened by path (resolved under ZR2S_ROOT) with close-on-exec.
class File : public FileDescriptorReadWrite {
public:
    enum OpenMode {
        ReadOnly = 0,      // O_RDONLY
        ReadWrite = 1,     // O_RDWR | O_CREAT
        WriteOnly = 2,     // O_WRONLY | O_CREAT, contents kept
        WriteTruncate = 3, // O_WRONLY | O_CREAT | O_TRUNC
    };

    File() = default;

    // 0 at once when already open (the mode is not applied again). New files get 0644.
    virtual int open(const char* path, int mode);
    // Opens path for reading as every file is read (openRegularFile): a regular file of at most
    // maximum bytes, a FIFO never waited on. 0 at once when already open; -1 with errno.
    int openRegular(const char* path, size_t maximum = maximumReadFileSize);
    virtual off_t seek(off_t offset); // from the start; new offset or -1
    virtual off_t getSize();
    virtual int truncate(off_t length);
    virtual int getPermissions(mode_t& mode); // the 0777 bits; out untouched on failure
    virtual int setPermissions(mode_t mode);
    virtual int sync();
};

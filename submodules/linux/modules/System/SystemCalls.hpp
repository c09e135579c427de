#pragma once

#include <sys/time.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>

// The system calls through which the platform's descriptor classes reach the kernel.
// The real daemon runs on libc's table; the simulated chassis installs one that routes the
// device paths it models to its device models and passes everything else on to libc.
// The table sees the daemon's own absolute paths; libc's table resolves them with resolvePath().
struct SystemCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*close)(int fd);
    ssize_t (*read)(int fd, void* buffer, size_t length);
    ssize_t (*write)(int fd, const void* buffer, size_t length);
    int (*ioctl)(int fd, unsigned long request, void* argument);
    off_t (*lseek)(int fd, off_t offset, int whence);
    void* (*mmap)(void* address, size_t length, int protection, int flags, int fd, off_t offset);
    int (*munmap)(void* address, size_t length);
    // The kernel's host and domain names. libc's table refuses them (EPERM) while ZR2S_ROOT is
    // set: a simulation or a test never renames the machine it runs on.
    int (*sethostname)(const char* name, size_t length);
    int (*setdomainname)(const char* name, size_t length);
    // The wall clock. libc's table refuses settimeofday (EPERM) while ZR2S_ROOT is set: a
    // simulation keeps its own clock and never moves the host's. realtime reads
    // CLOCK_REALTIME as the daemon sees it.
    int (*settimeofday)(const struct timeval* time);
    int (*realtime)(struct timespec* now);
};

// The table in use. Cheap: one atomic load.
const SystemCalls& sys();

// libc's table (with path resolution under ZR2S_ROOT), for tables that pass calls on.
const SystemCalls& libcSystemCalls();

// Installs a table for the whole process; null restores libc's. Install before any thread
// opens a descriptor: descriptors opened through one table must be closed through it.
void installSystemCalls(const SystemCalls* table);

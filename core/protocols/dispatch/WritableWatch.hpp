#pragma once

#include <cstddef>

#include "FileDescriptor/FileDescriptor.hpp"

// An epoll descriptor that is readable while one of the descriptors it watches can take
// output: one entry in a select set stands for every client with unsent output. Each watched
// descriptor carries a token, handed back when it is writable (or has failed).
//
// Watch and unwatch may be called on any thread (epoll_ctl is); collect on the waiting one.
// A descriptor must be unwatched before it is closed, or its token may come back once more.
class WritableWatch : public FileDescriptor {
public:
    // Close-on-exec; 0 or -1 with errno set.
    int open();
    // Adds the descriptor, or changes its token: 0 or -1.
    int watch(int fd, void* token);
    // 0, or -1 when it was not watched.
    int unwatch(int fd);
    // The tokens of up to max writable descriptors, without waiting; their count (0 on a
    // failure).
    size_t collect(void** tokens, size_t max);
};

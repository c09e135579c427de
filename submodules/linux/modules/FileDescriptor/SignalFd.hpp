#pragma once

#include <signal.h>

#include <cstdint>

#include "FileDescriptor/FileDescriptor.hpp"

// signalfd over a set of signals. The user blocks those signals in every thread first, so
// that they queue for the descriptor instead of being delivered.
class SignalFd : public FileDescriptor {
public:
    SignalFd();

    void addSignal(int signal);
    void clearMask();
    int open(); // close-on-exec; 0 or -1

    // One 128-byte signalfd_siginfo record.
    int read(void* buffer);
    // Up to count records in one call (it blocks only while none is queued): the number of
    // records read, or -1.
    int readRecords(void* buffer, size_t count);
    int write(const void* buffer);

private:
    sigset_t set_;
};

// eventfd counter, 0 at creation.
class EventFd : public FileDescriptor {
public:
    int open(); // close-on-exec; 0 or -1
    // Reads and resets the counter; blocks while it is 0. 8 on success.
    int read(uint64_t& value);
    // Adds to the counter and makes the descriptor readable. 8 on success.
    int write(uint64_t value);
};

#pragma once

#include <cstdint>

#include "FileDescriptor/FileDescriptor.hpp"

// A timerfd on the clock of the process-wide MonotonicTimer: readable once per expiry.
// No lock: one thread uses an instance (or the timer service under its own lock).
class TimerFile : public FileDescriptor {
public:
    TimerFile() = default;
    virtual ~TimerFile() = default; // FileDescriptor closes the descriptor

    // 0, or -1 when timerfd_create fails. Close-on-exec.
    int create();
    // Arms relative to now. Periodic: the first expiry at once (1 ns), then every periodMs;
    // a period of 0 expires once. One-shot: one expiry after periodMs; 0 leaves it disarmed.
    // timerfd_settime's result (0 or -1); it cannot fail on a created timer.
    int start(uint32_t periodMs, bool periodic);
    int stop();
    // 8 with the number of expiries since the last read; -1 on error. Blocks while none
    // is pending.
    int readExpirations(uint64_t* count);
};

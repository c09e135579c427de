#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "Lock/Lock.hpp"
#include "Log/Log.hpp"

// Prints coloured lines on standard output: "<colour>name;LEVEL;source;CODE;message\033[m\n".
// Only used when the pool's standard-output switch is on.
class StdoutLog : public Log {
public:
    // The name is copied.
    explicit StdoutLog(const char* name);

    [[gnu::format(printf, 5, 6)]] void log(int level, const char* source, uint32_t code, const char* format,
                                           ...) override;

    // Shared by every StdoutLog. Set before threads start.
    static void setMinimumLevel(int level) { minimumLevel_.store(level, std::memory_order_relaxed); }

private:
    Mutex mutex_; // keeps the pieces of one line together
    std::string name_;

    static std::atomic<int> minimumLevel_;
};

#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "Log/Log.hpp"

// The log the boot writes through: every line goes on to the target log, and while echoing is
// on, ERROR and FATAL lines are also written to the console, so a boot that fails says why
// where the daemon was started, not only in the system log. The target is not owned and must
// outlive the object.
class BootConsoleLog : public Log {
public:
    explicit BootConsoleLog(Log* target, FILE* console = stderr) : target_(target), console_(console) {}

    // Any thread may log while the boot switches echoing off.
    void setEcho(bool on) { echo_.store(on); }

    [[gnu::format(printf, 5, 6)]] void log(int level, const char* source, uint32_t code, const char* format,
                                           ...) override;

private:
    Log* target_;
    FILE* console_;
    std::atomic<bool> echo_{true};
};

// The boot's console lines: standard output, flushed after each print.
namespace bootConsole {
void print(const char* text);
// A step's title left-aligned in 30 characters, on a new line unless newLine is false.
void title(const char* text, bool newLine = true);
// "\tDone!" and a line end.
void done();
} // namespace bootConsole

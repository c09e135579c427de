#include "Log/StdoutLog.hpp"

#include <cstdarg>
#include <cstdio>

#include "Lock/ScopedLock.hpp"
#include "Log/LogLevel.hpp"

std::atomic<int> StdoutLog::minimumLevel_{kLogLevelDebug};

namespace {

// Indexed by the clamped level.
constexpr const char* kColours[] = {
    "\033[7;49;93m", // DEBUG: inverse, bright yellow
    "\033[m",        // NOTICE: the terminal's default
    "\033[22;33m",   // WARNING: yellow
    "\033[22;31m",   // ERROR: red
    "\033[1;31;40m", // FATAL: bold red on black
};

constexpr const char* kResetColour = "\033[m";

} // namespace

StdoutLog::StdoutLog(const char* name) : name_(name != nullptr ? name : "")
{
}

void StdoutLog::log(int level, const char* source, uint32_t code, const char* format, ...)
{
    if (level < minimumLevel_.load(std::memory_order_relaxed)) {
        return;
    }
    level = clampLogLevel(level < 0 ? 0 : level);

    ScopedLock hold(mutex_);
    std::printf("%s%s;%s;%s;%08X;", kColours[level], name_.c_str(), logLevelName(level),
                source != nullptr ? source : "", static_cast<unsigned>(code));
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        std::vprintf(format, args);
        va_end(args);
    }
    std::printf("%s\n", kResetColour);
    std::fflush(stdout);
}

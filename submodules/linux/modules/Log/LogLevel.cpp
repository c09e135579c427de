/*
 * Maps a log level to its name and syslog severity through one table indexed by the clamped level.
 */
#include "Log/LogLevel.hpp"

namespace {

struct LevelRow {
    const char* name;
    int severity; // syslog: 7 debug, 5 notice, 4 warning, 3 error, 0 emergency
};

constexpr LevelRow kLevels[] = {
    {"DEBUG", 7}, {"NOTICE", 5}, {"WARNING", 4}, {"ERROR", 3}, {"FATAL", 0},
};

const LevelRow& row(LogLevel level)
{
    // Negative levels map to DEBUG and levels above 4 to FATAL: -3 gives "DEBUG" and 7, and 9
    // gives "FATAL" and 0.
    if (level < 0) {
        level = 0;
    }
    return kLevels[clampLogLevel(level)];
}

} // namespace

const char* logLevelName(LogLevel level)
{
    return row(level).name;
}

int logLevelSeverity(LogLevel level)
{
    return row(level).severity;
}

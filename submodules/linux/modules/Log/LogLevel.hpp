#pragma once

// Log levels are plain ints: 0 DEBUG, 1 NOTICE, 2 WARNING, 3 ERROR, 4 FATAL. Anything above 4 is
// printed and mapped as FATAL; levels below a log's minimum (0 unless changed) are dropped.
using LogLevel = int;

constexpr LogLevel kLogLevelDebug = 0;
constexpr LogLevel kLogLevelFatal = 4;

// Above FATAL becomes FATAL; callers drop levels below their minimum before asking.
inline LogLevel clampLogLevel(LogLevel level)
{
    return level > kLogLevelFatal ? kLogLevelFatal : level;
}

// "DEBUG" ... "FATAL" for a level already clamped to at most 4 and not below 0.
const char* logLevelName(LogLevel level);
// The syslog severity sent for a clamped level: 7, 5, 4, 3, 0.
int logLevelSeverity(LogLevel level);

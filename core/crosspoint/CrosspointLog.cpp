/*
 * Formats crosspoint log lines and hands them to the manager's log.
 */
#include "crosspoint/CrosspointLog.hpp"

#include <cstdarg>
#include <cstdio>

#include "Log/Log.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"

void crosspointLog(int level, uint32_t code, const char* format, ...)
{
    Log* log = PhysicalCrosspointManager::instance().getLogger();
    if (log == nullptr) {
        return;
    }
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    // Passed through "%s", so percent signs in the formatted text are not read as a format again.
    log->log(level, "CPU-XP", code, "%s", text);
}

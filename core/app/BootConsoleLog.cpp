/*
 * Formats each boot log line once and hands the text to the target log; while echo is on, it also
 * repeats level 3 and above on the console. The bootConsole helpers write step titles and results
 * to standard output and flush after each print.
 */
#include "app/BootConsoleLog.hpp"

#include <cstdarg>

namespace {

constexpr int firstEchoedLevel = 3; // ERROR

} // namespace

void BootConsoleLog::log(int level, const char* source, uint32_t code, const char* format, ...)
{
    char message[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    if (target_ != nullptr) {
        // Passed through "%s" so that a percent sign in the already formatted message is not read
        // as a conversion.
        target_->log(level, source, code, "%s", message);
    }
    if (echo_.load() && level >= firstEchoedLevel && console_ != nullptr) {
        // After what the boot printed so far, so the reason follows the step's title.
        std::fflush(stdout);
        std::fprintf(console_, "\n%s (%s, code 0x%08X)\n", message, source != nullptr ? source : "", code);
        std::fflush(console_);
    }
}

namespace bootConsole {

void print(const char* text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void title(const char* text, bool newLine)
{
    std::printf(newLine ? "\n%-30s" : "%-30s", text);
    std::fflush(stdout);
}

void done()
{
    print("\tDone!\n");
}

} // namespace bootConsole

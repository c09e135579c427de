/*
 * Log implementation that formats each call in full and stores it as a Line under a mutex, so
 * tests on several threads can log and then read back a copy or count matching texts.
 */
#pragma once

// Header-only: tests that include it link platform_Log themselves.

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "Log/Log.hpp"

// Keeps every line logged through it, whole (before any log's own length limit).
class RecordingLog : public Log {
public:
    struct Line {
        int level;
        std::string source;
        uint32_t code;
        std::string text;
        // The defaulted comparison lets tests compare Lines with ==, and operator<< below prints
        // them when they differ.
        bool operator==(const Line&) const = default;
    };

    [[gnu::format(printf, 5, 6)]] void log(int level, const char* source, uint32_t code, const char* format,
                                           ...) override
    {
        va_list arguments;
        va_start(arguments, format);
        // Formatting happens before the lock, so the mutex guards only the append.
        std::string text = formatV(format, arguments);
        va_end(arguments);
        std::lock_guard hold(mutex_);
        lines_.push_back({level, source, code, std::move(text)});
    }

    std::vector<Line> lines() const
    {
        std::lock_guard hold(mutex_);
        // A copy is returned so the caller can inspect it while other threads go on logging.
        return lines_;
    }

    // How many lines hold part in their text.
    int countContaining(const std::string& part) const
    {
        std::lock_guard hold(mutex_);
        int count = 0;
        for (const Line& line : lines_) {
            count += line.text.find(part) != std::string::npos ? 1 : 0;
        }
        return count;
    }

private:
    [[gnu::format(printf, 1, 0)]] static std::string formatV(const char* format, va_list arguments)
    {
        char text[8192];
        const int n = std::vsnprintf(text, sizeof(text), format, arguments);
        // A text longer than 8191 bytes keeps only what fits the buffer; a formatting error gives
        // an empty text.
        return n < 0 ? std::string() : std::string(text);
    }

    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

inline std::ostream& operator<<(std::ostream& out, const RecordingLog::Line& line)
{
    // Fields are joined by ';', so level 3, source "menu", code 17 and text "x" print as
    // "3;menu;17;x".
    return out << line.level << ';' << line.source << ';' << line.code << ';' << line.text;
}

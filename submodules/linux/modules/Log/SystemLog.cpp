#include "Log/SystemLog.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "Log/LogLevel.hpp"

std::atomic<int> SystemLog::minimumLevel_{kLogLevelDebug};

namespace {

// Appends pieces to a fixed buffer, each written only into the room left. total counts the
// characters the whole line would have, so the caller can tell a cut line.
class LineBuffer {
public:
    LineBuffer(char* buffer, size_t size) : buffer_(buffer), size_(size) { buffer_[0] = '\0'; }

    [[gnu::format(printf, 2, 3)]] void append(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        appendV(format, args);
        va_end(args);
    }

    [[gnu::format(printf, 2, 0)]] void appendV(const char* format, va_list args)
    {
        char* at = end();
        const int n = std::vsnprintf(at, room(), format, args);
        if (n < 0) {
            *at = '\0'; // an encoding error drops the piece
            return;
        }
        total_ += static_cast<size_t>(n);
    }

    void appendTime(const struct tm& local)
    {
        char* at = end();
        // "%h %e %T " is 16 characters; strftime leaves nothing useful when they would not fit.
        const size_t n = std::strftime(at, room(), "%h %e %T ", &local);
        if (n == 0) {
            *at = '\0';
            total_ = std::max(total_, size_); // cannot tell how long it would have been
            return;
        }
        total_ += n;
    }

    // The bytes to send: the whole line when it is shorter than the buffer, else the buffer
    // full, its last byte the terminating NUL.
    size_t datagramLength() const { return total_ < size_ ? total_ : size_; }

private:
    size_t written() const { return std::min(total_, size_ - 1); }
    char* end() const { return buffer_ + written(); }
    size_t room() const { return size_ - written(); }

    char* buffer_;
    size_t size_;
    size_t total_ = 0;
};

} // namespace

SystemLog::SystemLog(UnixDomainSocket* socket, const char* ident, int facility)
    : socket_(socket), ident_(ident != nullptr ? ident : ""), facility_(facility)
{
}

void SystemLog::log(int level, const char* source, uint32_t code, const char* format, ...)
{
    if (level < minimumLevel_.load(std::memory_order_relaxed)) {
        return;
    }
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    level = clampLogLevel(level);

    char line[kLineSize];
    LineBuffer out(line, sizeof(line));
    out.append("<%d>", logLevelSeverity(level) | facility_);
    out.appendTime(local);
    out.append("%s[%d]: ", ident_.c_str(), static_cast<int>(getpid()));
    out.append("%d;%s;0x%08X;", level, source != nullptr ? source : "", static_cast<unsigned>(code));
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        out.appendV(format, args);
        va_end(args);
    }
    if (socket_ != nullptr) {
        // A missing syslog daemon or a full socket loses the line; nothing to tell the caller.
        (void)socket_->write(line, out.datagramLength());
    }
}

#pragma once

#include <cstdint>

// One log line per call: a level (see LogLevel.hpp), a short source tag naming the area ("HW",
// "DB", "TCP"...), a code printed in hexadecimal (0, an errno, an ErrorCode, an index) and a
// printf-style message. Logging never fails towards the caller: a line that cannot be written is
// lost.
class Log {
public:
    virtual ~Log() = default;
    [[gnu::format(printf, 5, 6)]] virtual void log(int level, const char* source, uint32_t code,
                                                   const char* format, ...) = 0;
};

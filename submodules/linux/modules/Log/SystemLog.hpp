#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Log/Log.hpp"
#include "Socket/UnixDomainSocket.hpp"

// Sends each line as one syslog datagram (the local socket form of RFC 3164) with our prefix of
// level, source tag and code:
//   "<pri>Mmm dd hh:mm:ss ident[pid]: level;source;0xCODE;message"
// built in a 256-byte buffer on the caller's stack. Takes no lock: one datagram write per line
// keeps the lines of different threads apart.
class SystemLog : public Log {
public:
    static constexpr size_t kLineSize = 256;

    // The socket is shared and not owned. The ident is copied. facility is already shifted into
    // place (LOG_LOCAL0 is 128).
    SystemLog(UnixDomainSocket* socket, const char* ident, int facility);

    [[gnu::format(printf, 5, 6)]] void log(int level, const char* source, uint32_t code, const char* format,
                                           ...) override;

    // Shared by every SystemLog. Set before threads start.
    static void setMinimumLevel(int level) { minimumLevel_.store(level, std::memory_order_relaxed); }

private:
    UnixDomainSocket* socket_;
    std::string ident_;
    int facility_;

    static std::atomic<int> minimumLevel_;
};

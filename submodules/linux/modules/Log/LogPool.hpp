#pragma once

#include <functional>
#include <map>
#include <string>

#include "Lock/Lock.hpp"
#include "Log/Log.hpp"
#include "Socket/UnixDomainSocket.hpp"

// The process's named logs, sharing one datagram socket to the syslog daemon. Names are copied:
// a log stays valid however its creator keeps the text it asked with.
class LogPool {
public:
    // The process-wide pool, created on first use with its socket connected to /dev/log (under
    // ZR2S_ROOT), destroyed at exit.
    static LogPool& getInstance();

    // An independent pool whose socket is connected to the host path as given. A socket that
    // cannot connect stays unusable and every line through it is lost. The socket does not block:
    // a full syslog queue loses the line instead of stalling the caller.
    explicit LogPool(const char* socketPath);
    // Deletes every registered log and closes the socket.
    ~LogPool();
    LogPool(const LogPool&) = delete;
    LogPool& operator=(const LogPool&) = delete;

    // The log registered under name (compared byte-wise), created and registered on first request
    // with the facility (already shifted: LOG_LOCAL0 is 128). The pool owns it. Null for a null
    // name.
    Log* getLog(const char* name, int facility);
    Log* findLog(const char* name);
    // A new unregistered log: a StdoutLog when the standard-output switch is on, else a SystemLog
    // on the pool's socket.
    Log* createLog(const char* name, int facility);

    // 0 to 4: the minimum level of every SystemLog and StdoutLog; true. Else false and
    // nothing changes.
    bool setLevel(const int& level);
    // Forget an entry without deleting its log: the caller takes the log over. True when found.
    bool removeLog(Log* log);
    bool removeLog(const char* name);

    // Logs created from now on print on standard output instead of going to syslog.
    void setStandardOutput(bool on);

private:
    UnixDomainSocket socket_;
    std::map<std::string, Log*, std::less<>> logs_;
    RecursiveMutex mutex_;
    bool standardOutput_ = false;
};

// The daemon's main log, "ezr-core" at LOG_LOCAL0, taken from the process-wide pool on the
// first call. Every unit keeps the pointer.
Log* getCoreLog();

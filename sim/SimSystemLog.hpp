#pragma once

#include <string>
#include <thread>

// The syslog daemon of the simulated chassis: receives the datagrams the daemon sends to
// <root>/dev/log and appends each one, as received, as a line of <root>/var/log/messages, so
// a run on the PC keeps its log (tail -f state/root/var/log/messages).
//
// A socket that another program serves at <root>/dev/log (a test reading the daemon's log
// itself) is left to it: this one then binds nothing and files nothing.
class SimSystemLog {
public:
    SimSystemLog() = default;
    // Stops and joins the thread.
    ~SimSystemLog();
    SimSystemLog(const SimSystemLog&) = delete;
    SimSystemLog& operator=(const SimSystemLog&) = delete;

    // Binds the socket and starts the thread. Empty when running or when the socket belongs
    // to someone else; else what failed (nothing is left running then).
    std::string start(const std::string& root);
    // Files what is still queued, ends the thread, joins it and removes the socket it bound.
    // Harmless when not running.
    void stop();

    bool running() const { return thread_.joinable(); }

private:
    void run();
    // Appends the datagrams waiting in the socket; false when the socket failed.
    bool fileQueued();
    void file(const char* text, size_t length);

    std::string socketPath_;
    std::string filePath_;
    int socket_ = -1;
    int wake_ = -1; // eventfd: stop() writes it
    int file_ = -1;
    bool writeFailed_ = false; // reported once
    std::thread thread_;
};

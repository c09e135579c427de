#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// ZR2S-core-sim as a child process with its console on pipes, for the end-to-end tests. It
// takes ZR2S_ROOT from the environment (a TempRoot made before it).
class SimDaemon {
public:
    // program: the path of ZR2S-core-sim.
    explicit SimDaemon(std::string program) : program_(std::move(program)) {}
    ~SimDaemon();
    SimDaemon(const SimDaemon&) = delete;
    SimDaemon& operator=(const SimDaemon&) = delete;

    // Starts the daemon with these variables added to its environment; false when it could
    // not be forked.
    bool start(const std::vector<std::pair<std::string, std::string>>& environment = {});
    // Whether the console showed text within timeoutMs; everything read is in output.
    bool waitFor(const std::string& text, int timeoutMs = 60000);
    // One console key; false when it could not be written.
    bool press(char key);
    // The exit status (128 + signal when killed), or -1 when the daemon has not ended within
    // timeoutMs.
    int waitExit(int timeoutMs);
    // The ms from the console's showing first to its showing second, both counted from what
    // comes next; -1 when they did not both come within timeoutMs. Everything read is in output.
    long long msBetween(const std::string& first, const std::string& second, int timeoutMs);
    // The daemon's process id; -1 before start or once it ended.
    pid_t pid() const { return pid_; }

    std::string output;

private:
    std::string program_;
    pid_t pid_ = -1;
    int console_ = -1;
    int output_ = -1;
};

// Reads fd into text until it holds expected or timeoutMs pass; whether it does.
bool readUntil(int fd, std::string& text, const std::string& expected, int timeoutMs);
// One exchange on a fresh connection to 127.0.0.1:port: what arrived until end was seen (or 5 s
// passed); "<no connection>" when none could be made.
std::string exchangeOnce(uint16_t port, const std::string& request, const std::string& end);
// A connection to 127.0.0.1:port on which request was answered with answer (each try waits
// attemptMs for it), made again every 20 ms for up to boundMs while the port turns clients away
// (a place that a client just gone still holds); -1 when none was.
int connectAnswered(uint16_t port, const std::string& request, const std::string& answer, int boundMs,
                    int attemptMs = 1000);
// One QX3 request line (without its line end) on the daemon's port 6107; the answer line.
std::string askQx3(const std::string& request);
// The value text of a property as a second client reads it on port 6107: what follows "=" on a
// "pr" or "pw" line, else the whole answer.
std::string qx3Value(const std::string& path);
// One request over a connected stream; what arrived until expected was seen (or 5 s passed).
std::string askOver(int fd, const std::string& request, const std::string& expected);
// The whole file, or "" when it cannot be read.
std::string readWholeFile(const std::string& path);

// A client of the daemon that stays connected and keeps what the daemon sends it.
class DaemonClient {
public:
    explicit DaemonClient(uint16_t port);
    ~DaemonClient();
    DaemonClient(const DaemonClient&) = delete;
    DaemonClient& operator=(const DaemonClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    std::string ask(const std::string& request, const std::string& end) { return askOver(fd_, request, end); }
    // Sends a request whose answer may come behind a notification; read it with reads.
    bool send(const std::string& request);
    // Whether text arrived within timeoutMs; everything read so far is in received.
    bool reads(const std::string& text, int timeoutMs = 3000);

    std::string received;

private:
    int fd_;
};

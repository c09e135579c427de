#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A plain QX3 connection on loopback for the benchmarks: requests out, answer lines in. Not
// thread-safe; one owner.
class Qx3LineClient {
public:
    // Connects with TCP_NODELAY; connected() tells whether it worked.
    explicit Qx3LineClient(uint16_t port);
    ~Qx3LineClient();
    Qx3LineClient(const Qx3LineClient&) = delete;
    Qx3LineClient& operator=(const Qx3LineClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    bool send(const std::string& request);
    // The next whole line (with its CRLF) within timeoutMs; false on a timeout or a close.
    bool readLine(std::string& line, int timeoutMs = 10000);
    // send, then the next line.
    bool ask(const std::string& request, std::string& answer);
    // What one non-blocking read finds, appended to the unread bytes; false when the peer closed.
    bool readAvailable();
    // Bytes read but not yet taken as a line.
    std::string& unread() { return unread_; }

private:
    int fd_ = -1;
    std::string unread_;
};

// Percentiles of samples in nanoseconds, given in microseconds.
struct LatencyFigures {
    size_t samples = 0;
    double p50Us = 0;
    double p99Us = 0;
    double maxUs = 0;
};
LatencyFigures latencyOf(std::vector<int64_t> samplesNs);
int64_t nowNs();

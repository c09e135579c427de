#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One test-side TCP connection to a server port on the namespace's loopback.
class Peer {
public:
    explicit Peer(uint16_t port);
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    bool send(const std::string& text);
    // What arrives within timeoutMs, up to length bytes.
    std::string read(size_t length, int timeoutMs = 5000);
    // Sends request and reads as many bytes as expected has: the exchange the tables check.
    std::string ask(const std::string& request, const std::string& expected);
    // True when nothing at all arrives within quietMs.
    bool silent(int quietMs = 300);

private:
    int fd_ = -1;
};

#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Ip/IpV4SocketAddress.hpp"

// The far side of a tunnel: a plain listener on 127.0.0.1 at an ephemeral port.
struct RemoteServer {
    RemoteServer();
    ~RemoteServer();
    IpV4SocketAddress address() const;
    // The next connection within timeoutMs, or -1.
    int acceptOne(int timeoutMs = 5000);
    int fd = -1;
    uint16_t port = 0;
};

// An address on loopback where nothing listens.
IpV4SocketAddress refusingAddress();

// A blocking client socket connected to 127.0.0.1:port, or -1.
int connectLoopback(uint16_t port);
// Reads until length bytes arrived, the peer closed or timeoutMs passed; what arrived.
std::string readFor(int fd, size_t length, int timeoutMs = 5000);
// True when the peer ends the connection (EOF or reset) within timeoutMs; bytes before the
// end are skipped.
bool closedByPeer(int fd, int timeoutMs = 5000);
bool writeText(int fd, const std::string& text);
// Bytes waiting to be read on a socket.
int waiting(int fd);
// Text of length bytes cycling through the alphabet, so a misplaced chunk shows.
std::string pattern(size_t length);

// Ports from a range of this process's own, for the tunnel's listener (which takes a fixed
// port): calls attempt with successive candidates until it returns 0; the port, or 0.
uint16_t withFreePort(const std::function<int(uint16_t)>& attempt);

// A thread that lives in a fresh network namespace (loopback up) with a RemoteServer inside it,
// until destroyed; available() is false when the process may not create namespaces.
class NamespaceRemote {
public:
    NamespaceRemote();
    ~NamespaceRemote();
    bool available() const { return ok_; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }
    RemoteServer& server() { return *server_; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false;
    bool quit_ = false;
    bool ok_ = false;
    std::string error_;
    std::string path_;
    std::unique_ptr<RemoteServer> server_;
    std::thread thread_;
};

template <typename Cond>
bool eventually(Cond cond, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cond();
}

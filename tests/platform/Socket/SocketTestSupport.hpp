#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Test-side sockets made with plain libc, so the classes under test meet an independent peer.

// A listener on 127.0.0.1 at an ephemeral port.
struct LoopbackServer {
    LoopbackServer();
    ~LoopbackServer();
    int fd = -1;
    uint16_t port = 0;
    int acceptOne();  // blocking; the accepted descriptor or -1
};

// A blocking client socket connected to 127.0.0.1:port, or -1.
int connectLoopback(uint16_t port);

// The int value of a socket option, or -1000 when it cannot be read.
int socketOption(int fd, int level, int name);
bool isCloseOnExec(int fd);

// Polls cond every millisecond for up to 5 seconds.
template <typename Cond>
bool eventually(Cond cond)
{
    for (int i = 0; i < 5000; ++i) {
        if (cond()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cond();
}

// A thread that lives in a fresh network namespace (loopback up) until destroyed, with a
// loopback server made inside it; the namespace is reachable by path. available() is false when
// the process may not create namespaces.
class NamespaceThread {
public:
    NamespaceThread();
    ~NamespaceThread();
    bool available() const { return ok_; }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }
    const std::string& name() const { return name_; }  // as currentNetworkNamespace() gives it
    LoopbackServer& server() { return *server_; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false;
    bool quit_ = false;
    bool ok_ = false;
    std::string path_;
    std::string error_;
    std::string name_;
    std::unique_ptr<LoopbackServer> server_;
    std::thread thread_;
};

// The network namespace of the calling thread ("net:[inode]").
std::string currentNetworkNamespace();

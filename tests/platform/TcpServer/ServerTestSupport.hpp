#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Eventually.hpp"
#include "Loopback.hpp"
#include "TcpServer/TcpClientAcceptor.hpp"
#include "TcpServer/TcpServerThread.hpp"

// What one handler saw; shared with the test so it outlives the handler the server deletes.
struct HandlerProbe {
    std::atomic<int> reads{0}; // handleIncomingData calls
    std::atomic<int> polls{0};
    std::atomic<bool> deleted{false};
    std::atomic<int> fd{-1};
    std::atomic<bool> closeOnExec{false};
    // Polls seen when the handler was deleted; -1 while it lives.
    std::atomic<int> pollsWhenDeleted{-1};
    // Set by a test: the handler reports itself disconnected, as one does whose work ended on
    // another thread, with nothing on its socket to wake the server.
    std::atomic<bool> finished{false};
    std::mutex mutex;
    std::string received; // under mutex

    std::string text()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return received;
    }
};

// Echoes every byte back and records what it saw. onPoll, when given and set, runs inside
// every poll (on the server thread).
class EchoHandler : public TcpClientHandler {
public:
    EchoHandler(TcpStream* stream, std::shared_ptr<HandlerProbe> probe,
                const std::function<void()>* onPoll = nullptr);
    ~EchoHandler() override;
    void handleIncomingData() override;
    void poll() override;
    bool isDisconnected() override;

private:
    std::shared_ptr<HandlerProbe> probe_;
    const std::function<void()>* onPoll_;
};

// Makes an EchoHandler for every connection and keeps their probes in order of arrival.
class EchoAcceptor : public TcpClientAcceptor {
public:
    TcpClientHandler* createClientHandler() override;

    // The probe of the n-th accepted client (0-based), or null.
    std::shared_ptr<HandlerProbe> probe(size_t n);
    size_t accepted();

    // Runs on the server thread inside poll of every handler this acceptor made, when set.
    // Set it before the clients connect.
    std::function<void()> onPoll;

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<HandlerProbe>> probes_;
};

// Counts select failures and remembers the thread's handle, so a test can signal it.
class TestServer : public TcpServerThread {
public:
    TestServer(uint32_t timeoutMs) : TcpServerThread("TestServer", timeoutMs) {}
    ~TestServer() override { stop(); }

    std::atomic<int> selectErrors{0};
    std::atomic<int> lastErrno{0};
    std::atomic<pthread_t> handle{};

protected:
    void run() override
    {
        handle = pthread_self();
        TcpServerThread::run();
    }
    void handleSelectError() override
    {
        lastErrno = errno;
        ++selectErrors;
    }
};

// Sends text and expects it back within a few seconds.
bool echoes(int fd, const std::string& text);

// Holds the server thread inside a poll while the test arranges what the next steps of the
// pass will find. arm(), then waitHeld(), act, release().
class Gate {
public:
    void arm();
    // Blocks the calling (server) thread while armed; disarms itself on release.
    void pass();
    bool waitHeld(int timeoutMs = 5000);
    void release();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool held_ = false;
};

// One loopback connection: the test's plain client end and the accepted stream.
struct LoopbackPair {
    int client = -1;
    TcpStream* stream = nullptr; // handed to whoever takes it
};
LoopbackPair connectPair(TcpListener& listener, uint16_t port);

// Echo round trip on loopback through a TcpServerThread (one thread, select over every client,
// the daemon's 500 ms time-out) against a plain blocking echo (one thread per accepted socket
// doing read and write), with 1 and with 16 clients sending at the same time. Each client
// sends a 64-byte message, waits for it to come back, and records the time; the figures are
// the percentiles over all clients' round trips, so the difference is what the select loop
// costs a request. Usage: bench_TcpServer [round trips per client] (default 20000).

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "Loopback.hpp"
#include "TcpServer/TcpClientAcceptor.hpp"
#include "TcpServer/TcpServerThread.hpp"

namespace {

// This is both what each client writes and what it must read back before it times the next round
// trip.
constexpr size_t kMessageSize = 64;
constexpr uint32_t kSelectTimeoutMs = 500; // as the protocol server
// Each client runs these round trips first, untimed, before the recorded ones.
constexpr int kWarmUp = 500;

// The monotonic clock does not jump with wall-clock changes. For example, 2 s and 5 ns gives
// 2000000005.
int64_t nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

class EchoHandler : public TcpClientHandler {
public:
    using TcpClientHandler::TcpClientHandler;
    // Each call reads once, up to 4096 bytes, and writes back exactly what arrived. A read of 0 or
    // less writes nothing.
    void handleIncomingData() override
    {
        char buffer[4096];
        const int n = getStream()->read(buffer, sizeof buffer);
        if (n > 0) {
            getStream()->writeAll(buffer, static_cast<size_t>(n));
        }
    }
    // Nothing to do between select rounds: the echo only reacts to incoming data.
    void poll() override {}
};

class EchoAcceptor : public TcpClientAcceptor {
public:
    TcpClientHandler* createClientHandler() override
    {
        TcpStream* stream = accept();
        // When accept yields no stream, no handler is created for that attempt.
        return stream != nullptr ? new EchoHandler(stream) : nullptr;
    }
};

class EchoServer : public TcpServerThread {
public:
    EchoServer() : TcpServerThread("EchoServer", kSelectTimeoutMs) {}

protected:
    // Select errors are ignored; the loop carries on.
    void handleSelectError() override {}
};

// A loopback client without Nagle's delay, as the blocking echo's accepted sockets.
int connectClient(uint16_t port)
{
    const int fd = connectLoopback(port);
    const int one = 1;
    // A failed setsockopt closes the socket and returns -1, the same signal as a failed connect,
    // which passes straight through.
    if (fd >= 0 && setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Loops because read and write may move fewer bytes than asked. A return of 0 (peer closed) or -1
// (error) aborts with false.
bool transfer(int fd, char* buffer, size_t length, bool sending)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n =
            sending ? write(fd, buffer + done, length - done) : read(fd, buffer + done, length - done);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Every client's round trips in ns, all started at once; empty when a client failed.
std::vector<int64_t> runClients(uint16_t port, int clients, int roundTrips, double& seconds)
{
    // Every client connects before any thread starts. When one connect fails, the sockets already
    // open are closed and no samples are returned.
    std::vector<int> fds;
    for (int i = 0; i < clients; ++i) {
        const int fd = connectClient(port);
        if (fd < 0) {
            std::fprintf(stderr, "cannot connect client %d\n", i);
            for (int open : fds) {
                close(open);
            }
            return {};
        }
        fds.push_back(fd);
    }
    // Each client has its own vector, so threads push without a lock; they are merged only after
    // every thread is joined.
    std::vector<std::vector<int64_t>> samples(static_cast<size_t>(clients));
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            const int fd = fds[static_cast<size_t>(i)];
            std::vector<int64_t>& mine = samples[static_cast<size_t>(i)];
            mine.reserve(static_cast<size_t>(roundTrips));
            char out[kMessageSize];
            char in[kMessageSize];
            // Client i sends the byte 'A' + i, e.g. client 2 sends 64 'C's. The echoed bytes are
            // not compared.
            std::fill(out, out + kMessageSize, static_cast<char>('A' + i));
            // This is a start barrier: each thread counts itself ready, then spins until go, so
            // all clients begin sending together.
            ++ready;
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int k = 0; k < kWarmUp + roundTrips; ++k) {
                const int64_t start = nowNs();
                // The time starts before the write, so a sample covers the write, the server's
                // echo and the full read.
                if (!transfer(fd, out, kMessageSize, true) || !transfer(fd, in, kMessageSize, false)) {
                    // Only this client stops; the others run to the end, and failed then discards
                    // every sample.
                    failed = true;
                    return;
                }
                if (k >= kWarmUp) {
                    mine.push_back(nowNs() - start);
                }
            }
        });
    }
    while (ready.load() < clients) {
        std::this_thread::yield();
    }
    // seconds spans from go to the last join, so it includes the warm-up round trips.
    const int64_t start = nowNs();
    go = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    seconds = static_cast<double>(nowNs() - start) / 1e9;
    // Closing the client sockets makes the blocking echo threads read 0 and end.
    for (int fd : fds) {
        close(fd);
    }
    if (failed) {
        std::fprintf(stderr, "a client lost its connection\n");
        return {};
    }
    std::vector<int64_t> all;
    for (const std::vector<int64_t>& mine : samples) {
        all.insert(all.end(), mine.begin(), mine.end());
    }
    return all;
}

std::vector<int64_t> throughFramework(int clients, int roundTrips, double& seconds)
{
    EchoAcceptor acceptor;
    EchoServer server;
    // Listening on port 0 lets the kernel pick a free port, which boundPort reads back. Any failed
    // step yields empty samples, which report prints as failed.
    if (acceptor.listen(0, nullptr) != 0 || server.addListener(&acceptor, 16) != 0 || server.start() != 0) {
        std::fprintf(stderr, "cannot start the server thread\n");
        return {};
    }
    std::vector<int64_t> samples = runClients(boundPort(acceptor.getFd()), clients, roundTrips, seconds);
    // The server thread is stopped before the listener is removed from it.
    server.stop();
    server.removeListener(&acceptor);
    return samples;
}

std::vector<int64_t> throughBlockingLoop(int clients, int roundTrips, double& seconds)
{
    LoopbackServer listener;
    if (listener.port == 0) {
        std::fprintf(stderr, "cannot listen\n");
        return {};
    }
    // One echo thread per connection, each ending when its client closes.
    std::thread acceptor([&listener, clients] {
        std::vector<std::thread> echoes;
        for (int i = 0; i < clients; ++i) {
            // Exactly `clients` connections are accepted; a failed accept stops accepting early.
            const int fd = listener.acceptOne();
            if (fd < 0) {
                break;
            }
            const int one = 1;
            // Turns off Nagle's delay so the small echo writes go out at once. The result is not
            // checked.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            echoes.emplace_back([fd] {
                char buffer[4096];
                for (;;) {
                    const ssize_t n = read(fd, buffer, sizeof buffer);
                    // Echoes whatever one read returned, in full, until end of stream or an error.
                    if (n <= 0 || !transfer(fd, buffer, static_cast<size_t>(n), true)) {
                        break;
                    }
                }
                close(fd);
            });
        }
        for (std::thread& echo : echoes) {
            echo.join();
        }
    });
    std::vector<int64_t> samples = runClients(listener.port, clients, roundTrips, seconds);
    // This join waits for every echo thread, and each one ends once runClients has closed its
    // socket.
    acceptor.join();
    return samples;
}

void report(const char* name, int clients, std::vector<int64_t> samples, double seconds)
{
    if (samples.empty()) {
        std::printf("%-10s %3d clients: failed\n", name, clients);
        return;
    }
    std::sort(samples.begin(), samples.end());
    // The index is fraction × (size − 1), truncated. With 20000 samples, p99 is index 19799 and
    // 1.0 is the maximum. Values are divided by 1000 to give µs.
    const auto at = [&](double fraction) {
        return static_cast<double>(
                   samples[static_cast<size_t>(fraction * static_cast<double>(samples.size() - 1))]) /
               1000.0;
    };
    std::printf(
        "%-10s %3d clients: p50 %7.1f us  p99 %7.1f us  max %8.1f us  %8.0f round trips/s  (%zu samples)\n",
        name, clients, at(0.50), at(0.99), at(1.0), static_cast<double>(samples.size()) / seconds,
        samples.size());
}

} // namespace

int main(int argc, char** argv)
{
    // Ignoring SIGPIPE makes a write to a closed peer fail with an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);
    // A non-numeric or negative argument gives atoi's 0 or less, which is raised to 1.
    const int roundTrips = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    std::printf("%zu-byte echo on loopback, %d round trips per client after %d of warm-up\n", kMessageSize,
                roundTrips, kWarmUp);
    // For each client count the blocking echo runs first, then the framework; seconds is
    // overwritten by each run.
    for (int clients : {1, 16}) {
        double seconds = 0;
        std::vector<int64_t> blocking = throughBlockingLoop(clients, roundTrips, seconds);
        report("blocking", clients, std::move(blocking), seconds);
        std::vector<int64_t> framework = throughFramework(clients, roundTrips, seconds);
        report("framework", clients, std::move(framework), seconds);
    }
    return 0;
}

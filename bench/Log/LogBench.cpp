// Cost of one log call on a SystemLog: with a syslog socket that a thread drains, with no socket
// at all (every line lost), and below the minimum level.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "Log/LogPool.hpp"
#include "Log/SystemLog.hpp"

namespace {

// A private directory with a bound datagram socket that a thread reads until stopped.
class DrainedSocket {
public:
    // Each setup step returns early on failure and leaves the later members at their defaults: no
    // directory, no bound socket and no drain thread. The destructor checks each of these on its
    // own, so a half-built receiver is still torn down.
    DrainedSocket()
    {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern has to be a writable
        // array.
        char pattern[] = "/tmp/zr2s-bench-log-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            return;
        }
        directory_ = pattern;
        path_ = directory_ + "/log";
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copying at most sizeof(sun_path) - 1 bytes keeps the last byte of the zeroed address as
        // the terminator; a longer path is cut short.
        std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            return;
        }
        // The 50 ms poll time-out means stop_ is noticed within about 50 ms. After each wake-up,
        // non-blocking recv calls empty the queue and count one per datagram.
        drain_ = std::thread([this] {
            char buffer[512];
            pollfd waiting{fd_, POLLIN, 0};
            while (!stop_) {
                if (poll(&waiting, 1, 50) == 1) {
                    while (recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT) > 0) {
                        ++received_;
                    }
                }
            }
        });
    }
    // The drain thread is stopped and joined before fd_ is closed, so the thread never polls a
    // closed descriptor. Removing the directory also removes the socket file.
    ~DrainedSocket()
    {
        stop_ = true;
        if (drain_.joinable()) {
            drain_.join();
        }
        if (fd_ >= 0) {
            close(fd_);
        }
        std::error_code ignored;
        if (!directory_.empty()) {
            std::filesystem::remove_all(directory_, ignored);
        }
    }
    const std::string& path() const { return path_; }
    uint64_t received() const { return received_; }

private:
    std::string directory_;
    std::string path_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    // This counter is atomic because the drain thread writes it while the benchmark thread reads
    // it.
    std::atomic<uint64_t> received_{0};
    std::thread drain_;
};

void logLines(benchmark::State& state, Log* log)
{
    int i = 0;
    for (auto _ : state) {
        // Every call formats a new client number, so no two lines share the same text.
        log->log(3, "TCP", 5, "client %d connected from %s:%d", ++i, "192.168.0.10", 6107);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_LogSocketPresent(benchmark::State& state)
{
    DrainedSocket receiver;
    LogPool pool(receiver.path().c_str());
    logLines(state, pool.getLog("ezr-core", LOG_LOCAL0));
    // With a non-blocking socket a slow reader loses lines; show how many arrived.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The value is the share of calls that arrived, e.g. 900 received over 1000 iterations gives
    // 0.9.
    state.counters["delivered"] = benchmark::Counter(static_cast<double>(receiver.received()) /
                                                     static_cast<double>(state.iterations()));
}
BENCHMARK(BM_LogSocketPresent);

void BM_LogSocketAbsent(benchmark::State& state)
{
    // The parent directory does not exist, so no receiver can ever be bound at this path.
    LogPool pool("/nonexistent/zr2s-bench/log");
    logLines(state, pool.getLog("ezr-core", LOG_LOCAL0));
}
BENCHMARK(BM_LogSocketAbsent);

void BM_LogBelowMinimumLevel(benchmark::State& state)
{
    LogPool pool("/nonexistent/zr2s-bench/log");
    Log* log = pool.getLog("ezr-core", LOG_LOCAL0);
    // Level 4 is set before the loop, so the level-3 calls that logLines makes fall below the
    // minimum.
    pool.setLevel(4);
    logLines(state, log);
    pool.setLevel(0);
}
BENCHMARK(BM_LogBelowMinimumLevel);

} // namespace

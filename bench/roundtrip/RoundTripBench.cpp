// Round trip of the debug protocol's {PING} (port 6666; it touches no board) against a QX3 GET
// (port 6107) on a running ZR2S-core-sim, measured in the same run. For each daemon given, in
// turn: a fresh root, frame row 1, one debug and one QX3 client on loopback (TCP_NODELAY), a
// warm-up, then blocks of 100 PING round trips back to back and 100 GET round trips back to
// back in turn (request sent, whole answer read), N of each. Prints per daemon the p50 and p99 of each and
// the ratio of the p50s (the goal is PING at most 0.6x GET), then a table of every daemon side by side, so
// that daemons built before and after a change are compared under the same load of the machine. The process
// moves into a network namespace of its own (the daemon's ports are fixed); where it may not, the bench says
// so and ends. Usage: bench_roundtrip [round trips] [ZR2S-core-sim...] (default 20000, this build's daemon).

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DaemonRun.hpp"
#include "Loopback.hpp"
#include "NetworkNamespace.hpp"
#include "SimDaemon.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWarmUp = 1000;
// Round trips of one kind back to back, before the other kind's.
constexpr int kBlock = 100;
constexpr double kGoal = 0.6;
const std::string kPing = "{PING}";
const std::string kPong = "(PONG!)";
const std::string kGet = "GET /MANAGEMENT/NETWORK/PROTOCOL.Qx3Port\n";
const std::string kGetAnswer = "pr /MANAGEMENT/NETWORK/PROTOCOL.Qx3Port=6107\r\n";

struct Figures {
    std::string daemon;
    bool ok = false;
    double pingP50 = 0;
    double pingP99 = 0;
    double getP50 = 0;
    double getP99 = 0;
};

// A loopback client without Nagle's delay whose reads and writes give up after 5 s, so that a
// daemon that stops answering ends the run rather than hanging it; -1 (said why) otherwise.
int connectClient(uint16_t port)
{
    const int fd = connectLoopback(port);
    if (fd < 0) {
        std::printf("cannot connect to port %u\n", port);
        return -1;
    }
    const int one = 1;
    const timeval limit{5, 0};
    if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0) {
        std::printf("socket options on port %u: %s\n", port, std::strerror(errno));
        close(fd);
        return -1;
    }
    return fd;
}

// Sends request and reads exactly as many bytes as answer holds; whether they are answer (said
// why when not). No more is read, so a stray byte shows in the next answer.
bool roundTrip(int fd, const std::string& request, const std::string& answer, std::string& buffer)
{
    for (size_t sent = 0; sent < request.size();) {
        const ssize_t n = write(fd, request.data() + sent, request.size() - sent);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            std::printf("sending %s: %s\n", request.c_str(), n < 0 ? std::strerror(errno) : "nothing sent");
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    buffer.resize(answer.size());
    for (size_t got = 0; got < answer.size();) {
        const ssize_t n = read(fd, buffer.data() + got, answer.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            std::printf("answer to %s: %s after '%s'\n", request.c_str(),
                        n < 0 ? std::strerror(errno) : "connection closed", buffer.substr(0, got).c_str());
            return false;
        }
        got += static_cast<size_t>(n);
    }
    if (buffer != answer) {
        std::printf("answer to %s: '%s', not '%s'\n", request.c_str(), buffer.c_str(), answer.c_str());
        return false;
    }
    return true;
}

double percentile(std::vector<double>& values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// Warm-up, then the round trips: blocks of back-to-back PINGs and back-to-back GETs in turn,
// so that the machine's noise falls on both; whether all answers were right.
bool measure(int debug, int qx3, int roundTrips, Figures& figures)
{
    std::string buffer;
    for (int i = 0; i < kWarmUp; ++i) {
        if (!roundTrip(debug, kPing, kPong, buffer) || !roundTrip(qx3, kGet, kGetAnswer, buffer)) {
            return false;
        }
    }
    std::vector<double> ping;
    std::vector<double> get;
    ping.reserve(static_cast<size_t>(roundTrips));
    get.reserve(static_cast<size_t>(roundTrips));
    const auto block = [&buffer](int fd, const std::string& request, const std::string& answer, int count,
                                 std::vector<double>& times) {
        for (int i = 0; i < count; ++i) {
            const auto start = Clock::now();
            if (!roundTrip(fd, request, answer, buffer)) {
                return false;
            }
            times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        return true;
    };
    for (int done = 0; done < roundTrips; done += kBlock) {
        const int count = std::min(kBlock, roundTrips - done);
        if (!block(debug, kPing, kPong, count, ping) || !block(qx3, kGet, kGetAnswer, count, get)) {
            return false;
        }
    }
    figures.pingP50 = percentile(ping, 0.5);
    figures.pingP99 = percentile(ping, 0.99);
    figures.getP50 = percentile(get, 0.5);
    figures.getP99 = percentile(get, 0.99);
    return true;
}

bool closeClient(int fd)
{
    if (fd >= 0 && close(fd) != 0) {
        std::printf("close: %s\n", std::strerror(errno));
        return false;
    }
    return true;
}

// One daemon on a root of its own: boot, measure, 'q'. Whether all went well.
bool runDaemon(const std::string& program, int roundTrips, Figures& figures)
{
    return runOnFreshRoot(program, "roundtrip", {{"ZR2S_SIM_FRAME", "1"}},
                          "Ready to accept DEBUGPROTOCOL connections on port 6666!",
                          [&](SimDaemon&, const std::string&) {
                              const int debug = connectClient(6666);
                              const int qx3 = debug >= 0 ? connectClient(6107) : -1;
                              const bool measured = qx3 >= 0 && measure(debug, qx3, roundTrips, figures);
                              return closeClient(debug) && closeClient(qx3) && measured;
                          });
}

} // namespace

int main(int argc, char** argv)
{
    const int roundTrips = argc > 1 ? std::atoi(argv[1]) : 20000;
    if (roundTrips <= 0) {
        std::printf("usage: bench_roundtrip [round trips] [ZR2S-core-sim...]\n");
        return 2;
    }
    std::vector<std::string> programs(argv + std::min(argc, 2), argv + argc);
    if (programs.empty()) {
        programs.emplace_back(ZR2S_CORE_SIM);
    }

    // Before any thread: a network of our own.
    const NamespaceEntry network = enterFreshNetworkNamespace();
    if (!network.entered) {
        std::printf("roundtrip: left out, the daemon's fixed ports need a network namespace (%s)\n",
                    network.error.c_str());
        return 0;
    }
    if (signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
        std::printf("signal: %s\n", std::strerror(errno));
        return 1;
    }

    std::vector<Figures> all;
    bool ok = true;
    for (const std::string& program : programs) {
        Figures figures;
        figures.daemon = program;
        figures.ok = runDaemon(program, roundTrips, figures);
        ok = ok && figures.ok;
        if (figures.ok) {
            std::printf(
                "%s: %d round trips each: PING p50 %.1f us p99 %.1f us | GET p50 %.1f us p99 %.1f us | "
                "PING/GET p50 %.2fx (goal: at most %.1fx)\n",
                program.c_str(), roundTrips, figures.pingP50, figures.pingP99, figures.getP50, figures.getP99,
                figures.pingP50 / figures.getP50, kGoal);
        }
        std::fflush(stdout);
        all.push_back(figures);
    }

    std::printf("\n%9s %9s %9s %9s %13s  %s\n", "PING p50", "PING p99", "GET p50", "GET p99", "PING/GET p50",
                "daemon");
    for (const Figures& figures : all) {
        if (!figures.ok) {
            std::printf("%53s  %s\n", "failed", figures.daemon.c_str());
            continue;
        }
        const double ratio = figures.pingP50 / figures.getP50;
        std::printf("%9.1f %9.1f %9.1f %9.1f %7.2fx %-4s  %s\n", figures.pingP50, figures.pingP99,
                    figures.getP50, figures.getP99, ratio, ratio <= kGoal ? "ok" : "over",
                    figures.daemon.c_str());
    }
    std::printf("(us; goal: PING p50 at most %.1fx GET p50)\n", kGoal);
    return ok ? 0 : 1;
}

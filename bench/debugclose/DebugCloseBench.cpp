// The debug port (6666) in front of two port cards whose boards fail, on ZR2S-core-sim at frame
// row 17: one board silent, one answering each request 2.5 s late (past the card's time-out,
// 2 s). For each daemon given, in turn, on a fresh root: what three register reads in a row cost
// on each card, one client reading one register at a time; ten writes, each right after a read
// of the silent board that has just come back in time (five at once, five 50 ms later), with
// what the board's register then holds; then, for each card, each way of closing (FIN: a plain
// close; reset: SO_LINGER {1,0}) and each close point (every 0.25 s from 0.1 to 6.6 s after the
// batch went), a client sends 100 reads of its card and closes, and the time from the close
// until the next client's {PING} is answered, with the worst per card. Each measurement starts
// with nothing pending on the cards. Prints per daemon, then the tables with a column per
// daemon, so that daemons built before and after a change are compared under the same load of
// the machine. It runs some 20 minutes per daemon. The process moves into a network namespace of
// its own (the daemon's ports are fixed); where it may not, the bench says so and ends.
// Usage: bench_debugclose [ZR2S-core-sim...] (default: this build's daemon).

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "DaemonRun.hpp"
#include "Loopback.hpp"
#include "NetworkNamespace.hpp"
#include "SimControlClient.hpp"
#include "SimDaemon.hpp"
#include "WireBytes.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kDebugPort = 6666;

struct Board {
    const char* name;
    const char* control; // the simulation's control line that makes the board so
    int card;            // the debug protocol's number of its port card
};
// A card each: a card waits out the horizon of a read that timed out before it asks its board
// again, which would otherwise carry one board's measurement into the next.
constexpr Board kBoards[] = {
    {"silent", "board in 0 0 debug silent", 2},
    {"late", "board in 0 1 debug late", 3},
};
constexpr int kBoardCount = static_cast<int>(std::size(kBoards));
constexpr const char* kCloseKinds[] = {"FIN", "reset"};
constexpr int kCloseKindCount = static_cast<int>(std::size(kCloseKinds));
// After the batch went, every 0.25 s: through the first read's time-out (2 s), its late answer
// (2.5 s), its horizon (4 s) and the next reads' time-outs, so that some point falls just after
// an operation began.
constexpr int kFirstCloseMs = 100;
constexpr int kCloseStepMs = 250;
constexpr int kClosePointCount = 27; // to 6.6 s
constexpr int closePointMs(int p)
{
    return kFirstCloseMs + p * kCloseStepMs;
}
constexpr int kBatchReads = 100;
// On the simulated board each register of chip 0 holds its own number.
constexpr int kFirstRegister = 0x41;
constexpr int kReadsInARow = 3;
// Writes right after a silent read, with the board back in time: the first half at once, the
// rest this long after the board came back.
constexpr int kWrites = 10;
constexpr int kWritePauseMs = 50;
constexpr int kFirstWriteRegister = 0x60;
// A late answer comes 2.5 s after its request and a timed-out request is kept up to 4 s: 6 s
// after the port last served, nothing asked before can still be pending.
constexpr auto kSettle = std::chrono::seconds(6);
// Well past the longest read: a request's horizon (4 s) and a time-out (2 s).
constexpr int kReadBoundMs = 15000;
constexpr long long kServedBoundMs = 60000;
// A daemon that runs every read for a gone peer frees the port only once they are all done.
constexpr long long kRecoverBoundMs = 900000;
// A served-after-close figure that was not taken (-1: not served within kServedBoundMs).
constexpr long long kNotMeasured = -2;
constexpr int kColumn = 16;

struct Read {
    std::string answer; // as it came, such as "(RD=NACK)"
    long long ms = -1;  // -1: no whole answer
};

struct Figures {
    Figures()
    {
        for (auto& byKind : served) {
            for (auto& byPoint : byKind) {
                for (long long& ms : byPoint) {
                    ms = kNotMeasured;
                }
            }
        }
    }

    std::string daemon;
    bool booted = false;
    bool ok = false;
    long long seconds = 0;
    Read reads[kBoardCount][kReadsInARow];
    Read writes[kWrites];
    std::string writtenRegisters[kWrites]; // the simulation's "OK <hex>" of each one afterwards
    // ms from the close until the next client was served, by board, close kind and close point.
    long long served[kBoardCount][kCloseKindCount][kClosePointCount];
};

long long millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

bool closeClient(int fd)
{
    if (close(fd) != 0) {
        std::printf("close: %s\n", std::strerror(errno));
        return false;
    }
    return true;
}

// A debug client whose {PING} was answered, trying until boundMs after since (a client that has
// gone may keep the port's one place a while); -1 when none was.
int servedClient(Clock::time_point since, long long boundMs)
{
    return connectAnswered(kDebugPort, "{PING}", "(PONG!)",
                           static_cast<int>(boundMs - millisecondsSince(since)), 300);
}

// The ms from since until a new debug client is served; -1 when not within boundMs.
long long untilServed(Clock::time_point since, long long boundMs)
{
    const int fd = servedClient(since, boundMs);
    if (fd < 0) {
        return -1;
    }
    const long long ms = millisecondsSince(since);
    (void)closeClient(fd);
    return ms;
}

Read readRegister(int fd, int card, int reg)
{
    Read read;
    const std::string request = "{!RD(" + std::to_string(card) + ",0,0," + std::to_string(reg) + ",1)}";
    const Clock::time_point start = Clock::now();
    if (!writeBytes(fd, request)) {
        read.answer = "<write failed>";
    } else if (readUntil(fd, read.answer, ")", kReadBoundMs)) {
        read.ms = millisecondsSince(start);
    }
    return read;
}

// Reads and drops what the daemon sends until the deadline; false (said why) when the
// connection fails or the daemon ends it first.
bool drainUntil(int fd, Clock::time_point deadline)
{
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, left > 0 ? static_cast<int>(left) : 0);
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled < 0) {
            std::printf("poll: %s\n", std::strerror(errno));
            return false;
        }
        if (polled == 0) {
            if (left <= 0) {
                return true;
            }
            continue;
        }
        char chunk[4096];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            std::printf("the batch's client: %s before its close\n",
                        n < 0 ? std::strerror(errno) : "the daemon ended the connection");
            return false;
        }
    }
}

// One client reads registers of the board's card one at a time, 6 s after quiet (moved on to
// its end). Whether all reads were answered.
bool measureReads(const Board& board, Read (&reads)[kReadsInARow], Clock::time_point& quiet)
{
    std::this_thread::sleep_until(quiet + kSettle);
    const int fd = servedClient(Clock::now(), kReadBoundMs);
    if (fd < 0) {
        std::printf("no debug client was served to read the %s board\n", board.name);
        return false;
    }
    bool ok = true;
    for (int i = 0; i < kReadsInARow && ok; ++i) {
        reads[i] = readRegister(fd, board.card, kFirstRegister + i);
        ok = reads[i].ms >= 0;
    }
    ok = closeClient(fd) && ok;
    quiet = Clock::now();
    return ok;
}

// 6 s after quiet, one client sends the batch of reads of the board's card and closes closeMs
// after it went; served gets the ms from the close until the next client is served (-1 when not
// within kServedBoundMs). quiet moves on to when the port served last. Whether the port serves
// again, so that the run can go on.
bool measureClose(const Board& board, bool reset, int closeMs, Clock::time_point& quiet, long long& served)
{
    served = kNotMeasured;
    std::this_thread::sleep_until(quiet + kSettle);
    const int fd = servedClient(Clock::now(), kReadBoundMs);
    if (fd < 0) {
        std::printf("no debug client was served to send the batch\n");
        return false;
    }
    std::string batch;
    for (int i = 0; i < kBatchReads; ++i) {
        batch += "{!RD(" + std::to_string(board.card) + ",0,0,100,1)}";
    }
    bool ok = writeBytes(fd, batch);
    if (!ok) {
        std::printf("sending the batch: %s\n", std::strerror(errno));
    }
    const Clock::time_point sent = Clock::now();
    // Answers are read as they come: a close with bytes unread would go out as a reset.
    ok = ok && drainUntil(fd, sent + std::chrono::milliseconds(closeMs));
    if (ok && reset) {
        const linger abort{1, 0};
        if (setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort) != 0) {
            std::printf("SO_LINGER: %s\n", std::strerror(errno));
            ok = false;
        }
    }
    ok = closeClient(fd) && ok;
    const Clock::time_point closed = Clock::now();
    const long long ms = untilServed(closed, kServedBoundMs);
    if (ok) {
        served = ms;
    }
    // The next measurement starts from a free port, however long this daemon keeps it.
    const bool free = ms >= 0 || untilServed(Clock::now(), kRecoverBoundMs) >= 0;
    if (!free) {
        std::printf("the debug port did not serve again within %lld s\n", kRecoverBoundMs / 1000);
    }
    quiet = Clock::now();
    return free;
}

// Writes of card 2 (board 0 0), each right after a read that the board, silent, left unanswered,
// and its switch back to answering in time; then what the board's register holds. The board is
// silent again afterwards. Whether all were answered.
bool measureWrites(const std::string& root, Figures& figures, Clock::time_point& quiet)
{
    std::this_thread::sleep_until(quiet + kSettle);
    const int fd = servedClient(Clock::now(), kReadBoundMs);
    if (fd < 0) {
        std::printf("no debug client was served to write\n");
        return false;
    }
    bool ok = true;
    for (int i = 0; i < kWrites && ok; ++i) {
        const int reg = kFirstWriteRegister + i;
        ok = simControl(root, "board in 0 0 debug silent") == "OK" && readRegister(fd, 2, reg).ms >= 0 &&
             simControl(root, "board in 0 0 debug normal") == "OK";
        if (i >= kWrites / 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kWritePauseMs));
        }
        char request[48];
        std::snprintf(request, sizeof request, "{!WR(2,0,0,%d)=%02X}", reg, reg ^ 0xFF);
        Read& write = figures.writes[i];
        const Clock::time_point start = Clock::now();
        if (ok && writeBytes(fd, request) && readUntil(fd, write.answer, ")", kReadBoundMs)) {
            write.ms = millisecondsSince(start);
        }
        figures.writtenRegisters[i] = simControl(root, "board in 0 0 regs 0 " + std::to_string(reg) + " 1");
        std::printf("  write %d, register 0x%02X := %02X%s: %lld ms %s, the board holds %s\n", i + 1, reg,
                    reg ^ 0xFF, i >= kWrites / 2 ? " 50 ms later" : "", write.ms, write.answer.c_str(),
                    figures.writtenRegisters[i].c_str());
        std::fflush(stdout);
        ok = ok && write.ms >= 0;
    }
    ok = simControl(root, "board in 0 0 debug silent") == "OK" && closeClient(fd) && ok;
    quiet = Clock::now();
    return ok;
}

std::string secondsText(int ms)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.2f s", ms / 1000.0);
    return text;
}

// The measurements on a booted daemon, printed as they come. Whether all were taken.
bool measureAll(const std::string& root, Figures& figures)
{
    // Nothing has been asked of the cards yet.
    Clock::time_point quiet = Clock::now() - kSettle;
    bool ok = true;
    for (int b = 0; b < kBoardCount; ++b) {
        const Board& board = kBoards[b];
        ok = measureReads(board, figures.reads[b], quiet) && ok;
        for (int i = 0; i < kReadsInARow; ++i) {
            const Read& read = figures.reads[b][i];
            std::printf("  %s board (card %d): read %d, register 0x%02X: %lld ms %s\n", board.name,
                        board.card, i + 1, kFirstRegister + i, read.ms, read.answer.c_str());
        }
        std::fflush(stdout);
    }
    ok = measureWrites(root, figures, quiet) && ok;
    for (int b = 0; b < kBoardCount; ++b) {
        for (int k = 0; k < kCloseKindCount; ++k) {
            for (int p = 0; p < kClosePointCount; ++p) {
                long long& served = figures.served[b][k][p];
                if (!measureClose(kBoards[b], k == 1, closePointMs(p), quiet, served)) {
                    return false;
                }
                ok = ok && served >= 0;
                std::printf("  %s board, %s at %s: next client served %lld ms after the close\n",
                            kBoards[b].name, kCloseKinds[k], secondsText(closePointMs(p)).c_str(), served);
                std::fflush(stdout);
            }
        }
    }
    return ok;
}

// One daemon on a root of its own: boot, the boards set, measure, 'q'. Whether all went well.
bool runDaemon(const std::string& program, Figures& figures)
{
    return runOnFreshRoot(program, "debugclose", {{"ZR2S_SIM_FRAME", "17"}},
                          "Ready to accept DEBUGPROTOCOL connections on port 6666!",
                          [&](SimDaemon& daemon, const std::string& root) {
                              // The run loop reads the keys: the thread table it prints marks the end of the
                              // start.
                              if (!daemon.press('t') || !daemon.waitFor("ClientHandler", 30000)) {
                                  std::printf("%s printed no thread table:\n%s\n", program.c_str(),
                                              daemon.output.c_str());
                                  return false;
                              }
                              figures.booted = true;
                              bool ok = true;
                              for (const Board& board : kBoards) {
                                  const std::string answer = simControl(root, board.control);
                                  if (answer != "OK") {
                                      std::printf("'%s': %s\n", board.control, answer.c_str());
                                      ok = false;
                                  }
                              }
                              return ok && measureAll(root, figures);
                          });
}

// A column's heading: the daemon's file name, cut to fit.
std::string heading(const std::string& daemon)
{
    const size_t slash = daemon.rfind('/');
    return daemon.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, kColumn - 1);
}

std::string servedCell(const Figures& figures, long long ms)
{
    if (!figures.booted || ms == kNotMeasured) {
        return "-";
    }
    return ms < 0 ? "> " + std::to_string(kServedBoundMs) : std::to_string(ms);
}

// "2003 NACK" for "(RD=NACK)" after 2003 ms, "2001 OK" for "(WR=OK)".
std::string readCell(const Read& read)
{
    if (read.ms < 0) {
        return "-";
    }
    std::string value = read.answer;
    const size_t start = value.rfind('=');
    if (start != std::string::npos && value.back() == ')') {
        value = value.substr(start + 1, value.size() - start - 2);
    }
    return std::to_string(read.ms) + " " + value;
}

void printTables(const std::vector<Figures>& all)
{
    std::printf("\nnext client served after the close, ms (- not measured, > %lld not served within it)\n",
                kServedBoundMs);
    std::printf("%-7s %-6s %-7s", "board", "close", "at");
    for (const Figures& figures : all) {
        std::printf(" %*s", kColumn, heading(figures.daemon).c_str());
    }
    std::printf("\n");
    for (int b = 0; b < kBoardCount; ++b) {
        for (int k = 0; k < kCloseKindCount; ++k) {
            for (int p = 0; p < kClosePointCount; ++p) {
                std::printf("%-7s %-6s %-7s", kBoards[b].name, kCloseKinds[k],
                            secondsText(closePointMs(p)).c_str());
                for (const Figures& figures : all) {
                    std::printf(" %*s", kColumn, servedCell(figures, figures.served[b][k][p]).c_str());
                }
                std::printf("\n");
            }
        }
    }

    // The worst per board, and where it fell.
    for (int b = 0; b < kBoardCount; ++b) {
        std::printf("%-7s %-6s %-7s", kBoards[b].name, "worst", "");
        for (const Figures& figures : all) {
            int worstK = -1;
            int worstP = -1;
            for (int k = 0; k < kCloseKindCount; ++k) {
                for (int p = 0; p < kClosePointCount; ++p) {
                    const long long ms = figures.served[b][k][p];
                    const long long worst = worstK < 0 ? kNotMeasured : figures.served[b][worstK][worstP];
                    if (ms != kNotMeasured &&
                        (worst == kNotMeasured || ms < 0 || (worst >= 0 && ms > worst))) {
                        worstK = k;
                        worstP = p;
                    }
                }
            }
            char cell[48] = "-";
            if (worstK >= 0) {
                std::snprintf(cell, sizeof cell, "%s %s@%.2f",
                              servedCell(figures, figures.served[b][worstK][worstP]).c_str(),
                              kCloseKinds[worstK], closePointMs(worstP) / 1000.0);
            }
            std::printf(" %*s", kColumn, cell);
        }
        std::printf("\n");
    }

    std::printf(
        "\nwrites right after a silent read, the board back in time: ms, answer, the board's register\n");
    std::printf("%-7s %-14s", "write", "register");
    for (const Figures& figures : all) {
        std::printf(" %*s", kColumn, heading(figures.daemon).c_str());
    }
    std::printf("\n");
    for (int i = 0; i < kWrites; ++i) {
        char write[24];
        std::snprintf(write, sizeof write, "%d%s", i + 1, i >= kWrites / 2 ? " +50ms" : "");
        char reg[24];
        std::snprintf(reg, sizeof reg, "0x%02X := %02X", kFirstWriteRegister + i,
                      (kFirstWriteRegister + i) ^ 0xFF);
        std::printf("%-7s %-14s", write, reg);
        for (const Figures& figures : all) {
            const std::string& held = figures.writtenRegisters[i];
            std::string cell = readCell(figures.writes[i]);
            if (held.rfind("OK ", 0) == 0) {
                cell.append(" ").append(held, 3, std::string::npos);
            }
            std::printf(" %*s", kColumn, cell.c_str());
        }
        std::printf("\n");
    }

    std::printf("\nreads in a row by one client, ms and answer\n");
    std::printf("%-7s %-14s", "board", "read");
    for (const Figures& figures : all) {
        std::printf(" %*s", kColumn, heading(figures.daemon).c_str());
    }
    std::printf("\n");
    for (int b = 0; b < kBoardCount; ++b) {
        for (int i = 0; i < kReadsInARow; ++i) {
            char read[16];
            std::snprintf(read, sizeof read, "%d (0x%02X)", i + 1, kFirstRegister + i);
            std::printf("%-7s %-14s", kBoards[b].name, read);
            for (const Figures& figures : all) {
                std::printf(" %*s", kColumn, readCell(figures.reads[b][i]).c_str());
            }
            std::printf("\n");
        }
    }

    std::printf("\n");
    for (const Figures& figures : all) {
        std::printf("%-*s %s: %s, %lld s\n", kColumn, heading(figures.daemon).c_str(), figures.daemon.c_str(),
                    !figures.booted ? "did not boot"
                    : figures.ok    ? "all measured"
                                    : "some figures missing",
                    figures.seconds);
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> programs(argv + 1, argv + argc);
    for (const std::string& program : programs) {
        if (program.empty() || program[0] == '-') {
            std::printf("usage: bench_debugclose [ZR2S-core-sim...]\n");
            return 2;
        }
    }
    if (programs.empty()) {
        programs.emplace_back(ZR2S_CORE_SIM);
    }

    // Before any thread: a network of our own.
    const NamespaceEntry network = enterFreshNetworkNamespace();
    if (!network.entered) {
        std::printf("debugclose: left out, the daemon's fixed ports need a network namespace (%s)\n",
                    network.error.c_str());
        return 0;
    }
    if (signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
        std::printf("signal: %s\n", std::strerror(errno));
        return 1;
    }

    std::vector<Figures> all(programs.size());
    bool ok = true;
    for (size_t i = 0; i < programs.size(); ++i) {
        Figures& figures = all[i];
        figures.daemon = programs[i];
        std::printf("%s:\n", programs[i].c_str());
        std::fflush(stdout);
        const Clock::time_point start = Clock::now();
        figures.ok = runDaemon(programs[i], figures);
        figures.seconds = millisecondsSince(start) / 1000;
        std::printf("%s: %s in %lld s\n", programs[i].c_str(), figures.ok ? "done" : "failed",
                    figures.seconds);
        std::fflush(stdout);
        ok = ok && figures.ok;
    }
    printTables(all);
    return ok ? 0 : 1;
}

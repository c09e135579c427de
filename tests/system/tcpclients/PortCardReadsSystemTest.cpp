// A debug client's read of a port card's registers waits some 0.1 s for the board's answer, and a
// board's time-out (2 s) when the board has stopped answering. While a batch of such reads runs,
// the daemon still takes, reads and answers its other clients on every port, changes its
// listeners, and a stop does not wait for the reads left, nor for a silent board's answer to the
// read in flight.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ClientTraffic.hpp"
#include "Loopback.hpp"
#include "Sanitizers.hpp"
#include "SimControlClient.hpp"
#include "SimDaemon.hpp"
#include "WireBytes.hpp"

namespace {

constexpr int kReads = 100;
// One read, a board's answer long, is all another client may wait for; ThreadSanitizer slows
// every step several times over.
#ifdef ZR2S_TSAN
constexpr long long kAnsweredWithinMs = 3000;
constexpr long long kStoppedWithinMs = 15000;
#else
constexpr long long kAnsweredWithinMs = 1000;
constexpr long long kStoppedWithinMs = 5000;
#endif
// A read in flight 0.3 s into a silent board's 2 s time-out would hold the client threads' stop
// some 1.6 s more; closed, they stop within a few milliseconds, ThreadSanitizer's build too.
constexpr long long kThreadsStoppedBesideASilentBoardWithinMs = 1000;
// Bounds past which the test gives up rather than hang (before, the batch's answers took 10 s
// and the stop over three minutes).
constexpr int kBatchBoundMs = 60000;
constexpr int kStopBoundMs = 30000;

// The i-th read of a batch: one register of the first input port card. On the simulated board
// each register holds its own number, so every answer tells which read it is.
std::string portCardRead(int i)
{
    return "{!RD(2,0,0," + std::to_string(i) + ",1)}";
}

std::string portCardReads()
{
    std::string reads;
    for (int i = 0; i < kReads; ++i) {
        reads += portCardRead(i);
    }
    return reads;
}

std::string portCardAnswer(int i)
{
    char answer[16];
    std::snprintf(answer, sizeof answer, "(RD=%02X)", i);
    return answer;
}

std::string portCardAnswers()
{
    std::string answers;
    for (int i = 0; i < kReads; ++i) {
        answers += portCardAnswer(i);
    }
    return answers;
}

class PortCardReadsSystemTest : public DaemonClientsTest {};

// A debug client sends 100 port-card reads in one write. A QX3 client already connected and one
// that connects meanwhile each get their answer within a second, and the debug client gets all
// 100 answers in order. The daemon, told to stop during a second batch, ends within 5 s. Before,
// the reads were all answered in one pass of the thread that reads every client: the other
// clients waited 10 s for it, and the stop waited out a board's time-out for each read left.
TEST_F(PortCardReadsSystemTest,
       ABatchOfPortCardReadsHoldsNoOtherClientNorTheStopMendsClientsFrozenByDebugReads)
{
    ASSERT_NO_FATAL_FAILURE(startDaemon());
    const int debug = connectLoopback(kDebugPort);
    ASSERT_GE(debug, 0);
    ASSERT_EQ(askOver(debug, "{PING}", "(PONG!)"), "(PONG!)");
    const int connected = connectLoopback(kQx3Port);
    ASSERT_GE(connected, 0);
    ASSERT_EQ(askOver(connected, kPortQuery, "\r\n"), kPortAnswer);

    const std::string expected = portCardAnswers();
    const Clock::time_point batchSent = Clock::now();
    ASSERT_TRUE(writeBytes(debug, portCardReads()));
    std::string answers;
    long long firstAnswerMs = -1;
    long long allAnswersMs = -1;
    std::thread debugReader([&] {
        readUntil(debug, answers, ")", kBatchBoundMs);
        firstAnswerMs = millisecondsSince(batchSent);
        readUntil(debug, answers, expected.substr(expected.size() - 8), kBatchBoundMs);
        allAnswersMs = millisecondsSince(batchSent);
    });

    // Well inside the batch, which takes some 10 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int newcomer = connectLoopback(kQx3Port);
    const Clock::time_point asked = Clock::now();
    const bool sent = writeBytes(connected, kPortQuery) && newcomer >= 0 && writeBytes(newcomer, kPortQuery);
    const std::string connectedAnswer = readUntil(connected, "\r\n", kBatchBoundMs);
    const long long connectedMs = millisecondsSince(asked);
    const std::string newcomerAnswer = newcomer >= 0 ? readUntil(newcomer, "\r\n", kBatchBoundMs) : "";
    const long long newcomerMs = millisecondsSince(asked);
    debugReader.join();
    std::printf("%d port-card reads in one write: the first answer after %lld ms, all %d after %lld ms; a "
                "QX3 GET sent 300 ms in answered after %lld ms, a new QX3 client's after %lld ms\n",
                kReads, firstAnswerMs, occurrences(answers, "(RD="), allAnswersMs, connectedMs, newcomerMs);
    ASSERT_TRUE(sent);
    EXPECT_EQ(connectedAnswer, kPortAnswer);
    EXPECT_EQ(newcomerAnswer, kPortAnswer);
    EXPECT_LT(connectedMs, kAnsweredWithinMs) << "the connected client waited for the debug reads";
    EXPECT_LT(newcomerMs, kAnsweredWithinMs) << "the new client waited for the debug reads";
    EXPECT_EQ(answers, expected);

    // A second batch, and the stop while it runs.
    ASSERT_TRUE(writeBytes(debug, portCardReads()));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(daemon_.press('q'));
    const Clock::time_point pressed = Clock::now();
    const int status = daemon_.waitExit(kStopBoundMs);
    const long long stoppedMs = millisecondsSince(pressed);
    std::printf("q during a second batch: the daemon %s after %lld ms\n", status < 0 ? "still ran" : "ended",
                stoppedMs);
    EXPECT_EQ(status, 0) << "the stop waited for the debug reads";
    EXPECT_LT(stoppedMs, kStoppedWithinMs);
    if (newcomer >= 0) {
        close(newcomer);
    }
    close(connected);
    close(debug);
}

// On row 17 the first input port's board stays silent, so each read of its card waits for the
// board's time-out, 2 s. The daemon, told to stop 0.3 s into a batch of such reads, stops its
// client threads well before the read in flight would have timed out. Timed from the I/O boards'
// stop, whose last pass may still be storing what the boot found and so waits on a busy disk.
// Before, the read in flight held the stop for the rest of its time-out: 1.7-1.8 s in all.
TEST_F(PortCardReadsSystemTest, AStopDuringAReadOfASilentBoardEndsBeforeItsTimeOutMendsStopWaitingOutABoard)
{
    // The run loop reads the keys: the thread table it prints marks the end of the start.
    ASSERT_TRUE(daemon_.start({{"ZR2S_SIM_FRAME", "17"}}) &&
                daemon_.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!") &&
                daemon_.press('t') && daemon_.waitFor("ClientHandler"))
        << daemon_.output;
    ASSERT_EQ(simControl(root_.path(), "board in 0 0 debug silent"), "OK");
    const int debug = connectLoopback(kDebugPort);
    ASSERT_GE(debug, 0);
    ASSERT_EQ(askOver(debug, "{PING}", "(PONG!)"), "(PONG!)");

    ASSERT_TRUE(writeBytes(debug, repeated("{!RD(2,0,0,100,1)}", 20)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(daemon_.press('q'));
    const Clock::time_point pressed = Clock::now();
    const long long threadsMs = daemon_.msBetween("\tFdProtocolServer\n", "Threads stopped.", kStopBoundMs);
    const int status = daemon_.waitExit(kStopBoundMs);
    const long long stoppedMs = millisecondsSince(pressed);
    std::printf("q 0.3 s into reads of a silent board: the client threads stopped %lld ms after the I/O "
                "boards (-1 not at all), the daemon %s after %lld ms\n",
                threadsMs, status < 0 ? "still ran" : "ended", stoppedMs);
    EXPECT_EQ(status, 0);
    EXPECT_GE(threadsMs, 0) << daemon_.output;
    EXPECT_LT(threadsMs, kThreadsStoppedBesideASilentBoardWithinMs) << "the stop waited for the silent board";
    close(debug);
}

// Beside a batch on a board that has stopped answering, what the other clients may wait for:
// a few passes of the daemon's threads, never a board's time-out. Each request below goes out
// 0.3 s into a read of the board, which fails 1.7 s later: when that failure comes first, the
// request waited on the board. The time bounds leave a loaded machine room, ThreadSanitizer's
// build too, and stay well below what a wait on the board cost: a GET 1.7 s, a listener change
// 3.7 s and a serial GET beside it 1.9 s, a fresh connection 4 s to over 30 s.
constexpr long long kGetWithinMs = 500;
constexpr long long kFreshWithinMs = 1500;
constexpr long long kListenerChangeWithinMs = 1000;
constexpr long long kSerialWithinMs = 500;
// As many reads as a debug tool sends to dump a board: each waits out the time-out.
constexpr int kSilentReads = 7281;
constexpr char kFailedRead[] = "(RD=NACK)";
constexpr char kRemotePeer[] = "10.61.9.7";

// One request as another client saw it beside the silent board's reads.
struct Answered {
    long long ms = -1;      // until the answer wanted; -1 without it within 30 s
    bool boardFirst = true; // whether a read of the board failed while the answer was awaited
};

// The debug client's answers to its reads of the silent board, taken whenever the test awaits an
// answer elsewhere, so that it knows which came first.
class SilentBoardReads {
public:
    explicit SilentBoardReads(int debug) : debug_(debug) {}

    int failures() const { return occurrences(answers_, kFailedRead); }
    // Whether every answer so far is a failed read (the last one perhaps still coming).
    bool onlyFailures() const
    {
        const size_t whole = static_cast<size_t>(failures()) * (sizeof kFailedRead - 1);
        return answers_.compare(0, whole, repeated(kFailedRead, failures())) == 0 &&
               std::string(kFailedRead).compare(0, answers_.size() - whole, answers_, whole) == 0;
    }

    // Waits for the read under way to fail, then 0.3 s into the next; false when no read failed
    // within 10 s.
    bool intoTheNextRead()
    {
        const int failed = failures();
        const Clock::time_point start = Clock::now();
        while (failures() == failed) {
            const long long left = 10000 - millisecondsSince(start);
            pollfd ready{debug_, POLLIN, 0};
            if (left <= 0 || (poll(&ready, 1, static_cast<int>(left)) > 0 && !take(debug_, answers_))) {
                return false;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return true;
    }

    // Reads fd into text until it holds end or timeoutMs pass, and the debug client's answers
    // meanwhile; whether end came.
    bool readUntil(int fd, std::string& text, const std::string& end, int timeoutMs)
    {
        const Clock::time_point start = Clock::now();
        while (text.find(end) == std::string::npos) {
            const long long left = timeoutMs - millisecondsSince(start);
            pollfd ready[2] = {{debug_, POLLIN, 0}, {fd, POLLIN, 0}};
            if (left <= 0) {
                return false;
            }
            if (poll(ready, 2, static_cast<int>(left)) <= 0) {
                continue;
            }
            // Come together, the board's failure counts as the first.
            if ((ready[0].revents != 0 && !take(debug_, answers_)) ||
                (ready[1].revents != 0 && !take(fd, text))) {
                return false;
            }
        }
        return true;
    }

    // One GET on a fresh loopback connection, as the front panel's reconnect makes it, timed from
    // connecting.
    Answered askFresh()
    {
        const int failed = failures();
        const Clock::time_point start = Clock::now();
        const int fd = connectLoopback(kQx3Port);
        std::string answer;
        Answered result;
        if (fd >= 0 && writeAll(fd, kPortQuery, 30000) && readUntil(fd, answer, "\r\n", 30000) &&
            answer == kPortAnswer) {
            result.ms = millisecondsSince(start);
        }
        result.boardFirst = failures() != failed;
        if (fd >= 0) {
            close(fd);
        }
        return result;
    }

    // One request over a connected stream, answered by one line.
    Answered ask(int fd, const std::string& request, const std::string& wanted)
    {
        const int failed = failures();
        const Clock::time_point start = Clock::now();
        std::string answer;
        Answered result;
        if (writeAll(fd, request, 30000) && readUntil(fd, answer, "\r\n", 30000) && answer == wanted) {
            result.ms = millisecondsSince(start);
        }
        result.boardFirst = failures() != failed;
        return result;
    }

private:
    static bool take(int fd, std::string& text)
    {
        char chunk[4096];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0) {
            text.append(chunk, static_cast<size_t>(n));
        }
        return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
    }

    int debug_;
    std::string answers_;
};

// The QX2 server switched on or off over connected while the serial port asks a GET every 0.1 s
// until the change is answered: the QX3 worker applies the change and serves the serial port.
struct ListenerChange {
    Answered change;
    Answered slowestSerial{0, false};
    int serialGets = 0;
};

ListenerChange changeListener(SilentBoardReads& reads, int connected, int serial, bool on)
{
    const std::string setting =
        std::string("/MANAGEMENT/NETWORK/PROTOCOL.EnableQx2=") + (on ? "true" : "false");
    const int failed = reads.failures();
    const Clock::time_point start = Clock::now();
    ListenerChange result;
    std::string answer;
    const bool sent = writeAll(connected, "SET " + setting + "\n", 30000);
    bool answered = false;
    while (sent && !answered && millisecondsSince(start) < 30000) {
        const Answered get = reads.ask(serial, kPortQuery, kPortAnswer);
        ++result.serialGets;
        result.slowestSerial.ms =
            get.ms < 0 || result.slowestSerial.ms < 0 ? -1 : std::max(get.ms, result.slowestSerial.ms);
        result.slowestSerial.boardFirst = result.slowestSerial.boardFirst || get.boardFirst;
        answered = reads.readUntil(connected, answer, "\r\n", 100);
    }
    result.change.ms = answered && answer == "pw " + setting + "\r\n" ? millisecondsSince(start) : -1;
    result.change.boardFirst = reads.failures() != failed;
    return result;
}

// A peer from the network that connects, sends one GET and resets its connection, about once a
// second, until it is destroyed.
class ReconnectingPeer {
public:
    ReconnectingPeer() : thread_([this] { run(); }) {}
    ~ReconnectingPeer()
    {
        stop_ = true;
        thread_.join();
    }
    ReconnectingPeer(const ReconnectingPeer&) = delete;
    ReconnectingPeer& operator=(const ReconnectingPeer&) = delete;

    int connections() const { return connections_.load(); }

private:
    void run()
    {
        while (!stop_.load()) {
            const int fd = connectFromAlias(kRemotePeer, kQx3Port);
            if (fd >= 0) {
                (void)writeBytes(fd, kPortQuery);
                const linger abort{1, 0};
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
                close(fd);
                ++connections_;
            }
            for (int i = 0; i < 20 && !stop_.load(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

// On the 8x8 frame with a 4K output board (row 17) the first input port's board stops answering
// its debug requests, and a debug client sends 7,281 reads of it in one write. A remote peer
// reconnects beside it. Meanwhile a connected QX3 client's GET, fresh loopback connections, the
// QX2 server switched off and on, and GETs on the serial port while the switch is under way are
// each served in a few passes, before the read of the board they were sent beside has failed.
// Before, each read waited out the board's time-out on the thread that reads every TCP client:
// a GET waited for the read under way, the listener change for the next one, and with it the QX3
// worker and so the serial port, and a fresh loopback connection was not answered within 30 s,
// the remote peer's connections filling the queue.
TEST_F(PortCardReadsSystemTest, ASilentBoardsReadsHoldNoClientListenerNorProtocolMendsReaderWaitingOnABoard)
{
    if (const std::string why = addLoopbackAlias(kRemotePeer); !why.empty()) {
        GTEST_SKIP() << "no remote address on the loopback: " << why;
    }
    ASSERT_NO_FATAL_FAILURE(startDaemon(nullptr, {{"ZR2S_SIM_FRAME", "17"}}));
    ASSERT_EQ(simControl(root_.path(), "board in 0 0 debug silent"), "OK");
    const int serial = openRawTerminal(root_.hostPath("/sim/ttyLP0"));
    ASSERT_GE(serial, 0);
    const int debug = connectLoopback(kDebugPort);
    ASSERT_GE(debug, 0);
    ASSERT_EQ(askOver(debug, "{PING}", "(PONG!)"), "(PONG!)");
    const int connected = connectLoopback(kQx3Port);
    ASSERT_GE(connected, 0);
    ASSERT_EQ(askOver(connected, kPortQuery, "\r\n"), kPortAnswer);

    ReconnectingPeer peer;
    std::thread batch([&] { (void)writeAll(debug, repeated("{!RD(2,0,0,100,1)}", kSilentReads), 30000); });
    SilentBoardReads reads(debug);
    const bool firstRead = reads.intoTheNextRead();
    const Answered get = reads.ask(connected, kPortQuery, kPortAnswer);
    std::vector<Answered> fresh;
    for (int i = 0; i < 3; ++i) {
        fresh.push_back(reads.askFresh());
    }
    const bool secondRead = reads.intoTheNextRead();
    const ListenerChange off = changeListener(reads, connected, serial, false);
    const bool thirdRead = reads.intoTheNextRead();
    const ListenerChange on = changeListener(reads, connected, serial, true);
    std::printf(
        "beside %d reads of a silent board, each sent 0.3 s into a read (* answered after it failed): "
        "a GET %lld ms%s, fresh connections %lld ms%s, %lld ms%s, %lld ms%s, EnableQx2 off %lld ms%s and "
        "on %lld ms%s, the slowest of %d and %d serial GETs meanwhile %lld ms%s and %lld ms%s; %d remote "
        "reconnects; %d reads failed\n",
        kSilentReads, get.ms, get.boardFirst ? "*" : "", fresh[0].ms, fresh[0].boardFirst ? "*" : "",
        fresh[1].ms, fresh[1].boardFirst ? "*" : "", fresh[2].ms, fresh[2].boardFirst ? "*" : "",
        off.change.ms, off.change.boardFirst ? "*" : "", on.change.ms, on.change.boardFirst ? "*" : "",
        off.serialGets, on.serialGets, off.slowestSerial.ms, off.slowestSerial.boardFirst ? "*" : "",
        on.slowestSerial.ms, on.slowestSerial.boardFirst ? "*" : "", peer.connections(), reads.failures());
    ASSERT_TRUE(firstRead && secondRead && thirdRead)
        << "a read of the silent board did not fail within 10 s";
    EXPECT_TRUE(reads.onlyFailures()) << "a read of the silent board fails";
    EXPECT_GE(get.ms, 0);
    EXPECT_FALSE(get.boardFirst) << "a connected client waited for the board";
    EXPECT_LE(get.ms, kGetWithinMs) << "a connected client waited for the board";
    for (const Answered& connection : fresh) {
        EXPECT_GE(connection.ms, 0);
        EXPECT_FALSE(connection.boardFirst) << "a fresh connection waited for the board";
        EXPECT_LE(connection.ms, kFreshWithinMs) << "a fresh connection waited for the board";
    }
    for (const ListenerChange* change : {&off, &on}) {
        EXPECT_GE(change->change.ms, 0);
        EXPECT_FALSE(change->change.boardFirst) << "the listener change waited for the board";
        EXPECT_LE(change->change.ms, kListenerChangeWithinMs) << "the listener change waited for the board";
        EXPECT_GE(change->slowestSerial.ms, 0);
        EXPECT_FALSE(change->slowestSerial.boardFirst) << "the serial client waited for the board";
        EXPECT_LE(change->slowestSerial.ms, kSerialWithinMs) << "the serial client waited for the board";
    }

    // The stop's bound only: waking what waits for the board is the stop's own business.
    ASSERT_TRUE(daemon_.press('q'));
    EXPECT_EQ(daemon_.waitExit(kStopBoundMs), 0);
    batch.join();
    close(connected);
    close(debug);
    close(serial);
}

// Eight QX3 clients, each keeping a window of GETs on the way, until they are destroyed.
class PipeliningClients {
public:
    PipeliningClients()
    {
        for (int c = 0; c < kClients; ++c) {
            threads_.emplace_back([this] { run(); });
        }
    }
    ~PipeliningClients()
    {
        stop_ = true;
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }
    PipeliningClients(const PipeliningClients&) = delete;
    PipeliningClients& operator=(const PipeliningClients&) = delete;

    long long answered() const { return answered_.load(); }
    // Whether a client could not connect or lost an answer.
    bool failed() const { return failed_.load(); }

private:
    static constexpr int kClients = 8;
    static constexpr int kWindow = 32;

    void run()
    {
        const int fd = connectLoopback(kQx3Port);
        if (fd < 0) {
            failed_ = true;
            return;
        }
        const std::string window = repeated(kPortQuery, kWindow);
        const std::string answers = repeated(kPortAnswer, kWindow);
        while (!stop_.load()) {
            std::string received;
            if (!writeBytes(fd, window) || !readUntil(fd, received, answers, 10000) || received != answers) {
                failed_ = true;
                break;
            }
            answered_ += kWindow;
        }
        close(fd);
    }

    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    std::atomic<long long> answered_{0};
    std::vector<std::thread> threads_;
};

// On the default frame with healthy boards: eight QX3 clients that pipeline GETs keep at least
// half their rate while a debug client reads a port card's registers, and the debug client gets
// every answer exact and in order. The rate beside the reads is taken over short batches of
// reads, each followed by as long without any, so that what else the machine does falls on both.
// Before, each pass of the thread that reads every client lasted a board transaction: some 2,600
// answers a second against 32,000 alone.
TEST_F(PortCardReadsSystemTest, PipeliningClientsKeepTheirRateBesideADebugBatchMendsReaderWaitingOnABoard)
{
    constexpr int kRounds = 10;
    // Some 0.5 s of reads.
    constexpr int kReadsPerRound = 5;
    ASSERT_NO_FATAL_FAILURE(startDaemon());
    const int debug = connectLoopback(kDebugPort);
    ASSERT_GE(debug, 0);
    ASSERT_EQ(askOver(debug, "{PING}", "(PONG!)"), "(PONG!)");

    PipeliningClients clients;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    long long besideMs = 0;
    long long besideAnswers = 0;
    long long aloneMs = 0;
    long long aloneAnswers = 0;
    std::string expected;
    std::string answers;
    bool answered = true;
    for (int round = 0; round < kRounds && answered; ++round) {
        std::string batch;
        for (int i = round * kReadsPerRound; i < (round + 1) * kReadsPerRound; ++i) {
            batch += portCardRead(i);
            expected += portCardAnswer(i);
        }
        const long long before = clients.answered();
        const Clock::time_point sent = Clock::now();
        answered = writeBytes(debug, batch) && readUntil(debug, answers, expected, 10000);
        const long long windowMs = millisecondsSince(sent);
        besideMs += windowMs;
        besideAnswers += clients.answered() - before;

        const long long aloneBefore = clients.answered();
        const Clock::time_point aloneStart = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(windowMs));
        aloneMs += millisecondsSince(aloneStart);
        aloneAnswers += clients.answered() - aloneBefore;
    }
    const double alone = aloneMs > 0 ? static_cast<double>(aloneAnswers) * 1000.0 / aloneMs : 0.0;
    const double beside = besideMs > 0 ? static_cast<double>(besideAnswers) * 1000.0 / besideMs : 0.0;
    std::printf("eight pipelining QX3 clients: %.0f answers/s alone, %.0f beside batches of %d port-card "
                "reads (%.2f of the rate), over %lld ms each\n",
                alone, beside, kReadsPerRound, alone > 0 ? beside / alone : 0.0, besideMs);
    EXPECT_FALSE(clients.failed());
    EXPECT_EQ(answers, expected);
    ASSERT_GT(alone, 0.0);
    EXPECT_GE(beside, alone / 2) << "the debug reads held the QX3 clients";
    close(debug);
}

} // namespace

// A debug client's read of a port card's registers waits some 0.1 s for the board's answer, and a
// board's time-out (2 s) when the board has stopped answering. While a batch of such reads runs,
// the daemon still takes, reads and answers its other clients on every port, changes its
// listeners, and a stop does not wait for the reads left, nor for a silent board's answer to the
// read in flight.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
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
constexpr long long kThreadsStoppedBesideASilentBoardWithinMs = 5000;
#else
constexpr long long kAnsweredWithinMs = 1000;
constexpr long long kStoppedWithinMs = 5000;
// A read in flight 0.3 s into a silent board's 2 s time-out would hold it some 1.6 s more.
constexpr long long kThreadsStoppedBesideASilentBoardWithinMs = 1000;
#endif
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

std::string portCardAnswers()
{
    std::string answers;
    char answer[16];
    for (int i = 0; i < kReads; ++i) {
        std::snprintf(answer, sizeof answer, "(RD=%02X)", i);
        answers += answer;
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
// a few passes of the daemon's threads, never a board's time-out. The bounds leave a loaded
// machine room and stay below what a wait on the board cost: a GET 1.5 s, a listener change 2 s,
// a fresh connection 4 s.
#ifdef ZR2S_TSAN
constexpr long long kGetWithinMs = 2000;
constexpr long long kFreshWithinMs = 4000;
constexpr long long kListenerChangeWithinMs = 3000;
constexpr long long kSerialWithinMs = 2000;
#else
constexpr long long kGetWithinMs = 1000;
constexpr long long kFreshWithinMs = 1500;
constexpr long long kListenerChangeWithinMs = 1500;
constexpr long long kSerialWithinMs = 1000;
#endif
// As many reads as a debug tool sends to dump a board: each waits out the time-out.
constexpr int kSilentReads = 7281;
constexpr char kRemotePeer[] = "10.61.9.7";

// The time from connecting to the answer of one GET on a fresh loopback connection, as the front
// panel's reconnect makes it; -1 without an answer within 30 s.
long long freshConnectionMs()
{
    const Clock::time_point start = Clock::now();
    const int fd = connectLoopback(kQx3Port);
    if (fd < 0) {
        return -1;
    }
    std::string answer;
    const bool answered = writeBytes(fd, kPortQuery) && readUntil(fd, answer, "\r\n", 30000);
    close(fd);
    return answered && answer == kPortAnswer ? millisecondsSince(start) : -1;
}

// One request over a connected stream: the ms until its answer line, or -1 when the answer is
// not wanted or has not come within 30 s.
long long askedMs(int fd, const std::string& request, const std::string& wanted)
{
    const Clock::time_point start = Clock::now();
    std::string answer;
    const bool answered = writeAll(fd, request) && readUntil(fd, answer, "\r\n", 30000);
    return answered && answer == wanted ? millisecondsSince(start) : -1;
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
// QX2 server switched off and on, and a GET on the serial port are each served in a few passes.
// Before, each read waited out the board's time-out on the thread that reads every TCP client:
// a GET took 2 s, the listener change and with it the QX3 worker 2-6 s, and a fresh loopback
// connection was not answered within 30 s, the remote peer's connections filling the queue.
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
    // Well inside the first read's wait for the board.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const long long getMs = askedMs(connected, kPortQuery, kPortAnswer);
    std::vector<long long> freshMs;
    for (int i = 0; i < 3; ++i) {
        freshMs.push_back(freshConnectionMs());
    }
    const long long qx2OffMs = askedMs(connected, "SET /MANAGEMENT/NETWORK/PROTOCOL.EnableQx2=false\n",
                                       "pw /MANAGEMENT/NETWORK/PROTOCOL.EnableQx2=false\r\n");
    const long long qx2OnMs = askedMs(connected, "SET /MANAGEMENT/NETWORK/PROTOCOL.EnableQx2=true\n",
                                      "pw /MANAGEMENT/NETWORK/PROTOCOL.EnableQx2=true\r\n");
    const long long serialMs = askedMs(serial, kPortQuery, kPortAnswer);
    std::string debugAnswers;
    (void)readUntil(debug, debugAnswers, ")", 5000);
    std::printf("beside %d reads of a silent board: a GET %lld ms, fresh connections %lld, %lld, %lld ms, "
                "EnableQx2 off %lld ms and on %lld ms, a serial GET %lld ms; %d remote reconnects; the debug "
                "client's first answer %s\n",
                kSilentReads, getMs, freshMs[0], freshMs[1], freshMs[2], qx2OffMs, qx2OnMs, serialMs,
                peer.connections(), debugAnswers.substr(0, debugAnswers.find(')') + 1).c_str());
    EXPECT_GE(getMs, 0);
    EXPECT_LE(getMs, kGetWithinMs) << "a connected client waited for the board";
    for (const long long ms : freshMs) {
        EXPECT_GE(ms, 0);
        EXPECT_LE(ms, kFreshWithinMs) << "a fresh connection waited for the board";
    }
    EXPECT_GE(qx2OffMs, 0);
    EXPECT_LE(qx2OffMs, kListenerChangeWithinMs) << "the listener change waited for the board";
    EXPECT_GE(qx2OnMs, 0);
    EXPECT_LE(qx2OnMs, kListenerChangeWithinMs) << "the listener change waited for the board";
    EXPECT_GE(serialMs, 0);
    EXPECT_LE(serialMs, kSerialWithinMs) << "the serial client waited for the board";
    EXPECT_EQ(debugAnswers.rfind("(RD=NACK)", 0), 0u) << "a read of the silent board fails";

    // The stop's bound only: waking what waits for the board is the stop's own business.
    ASSERT_TRUE(daemon_.press('q'));
    EXPECT_EQ(daemon_.waitExit(kStopBoundMs), 0);
    batch.join();
    close(connected);
    close(debug);
    close(serial);
}

// Eight QX3 clients, each keeping a window of GETs on the way, for ms: answers per second, or -1
// when a client could not connect or lost an answer.
double pipelinedGetsPerSecond(int ms)
{
    constexpr int kClients = 8;
    constexpr int kWindow = 32;
    std::atomic<long long> answered{0};
    std::atomic<bool> failed{false};
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&] {
            const int fd = connectLoopback(kQx3Port);
            if (fd < 0) {
                failed = true;
                return;
            }
            const std::string window = repeated(kPortQuery, kWindow);
            const std::string answers = repeated(kPortAnswer, kWindow);
            while (millisecondsSince(start) < ms) {
                std::string received;
                if (!writeBytes(fd, window) || !readUntil(fd, received, answers, 10000) ||
                    received != answers) {
                    failed = true;
                    break;
                }
                answered += kWindow;
            }
            close(fd);
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    const long long elapsed = millisecondsSince(start);
    return failed.load() || elapsed <= 0 ? -1.0 : static_cast<double>(answered.load()) * 1000.0 / elapsed;
}

// On the default frame with healthy boards: eight QX3 clients that pipeline GETs keep at least
// a quarter of their rate (a loaded machine may take the rest) while a debug client reads a port card's
// registers, and the debug client gets every answer exact and in order. Before, each pass of the thread that
// reads every client lasted a board transaction: some 2,600 answers a second against 32,000 alone.
TEST_F(PortCardReadsSystemTest, PipeliningClientsKeepTheirRateBesideADebugBatchMendsReaderWaitingOnABoard)
{
    constexpr int kMeasureMs = 3000;
    ASSERT_NO_FATAL_FAILURE(startDaemon());
    const int debug = connectLoopback(kDebugPort);
    ASSERT_GE(debug, 0);
    ASSERT_EQ(askOver(debug, "{PING}", "(PONG!)"), "(PONG!)");

    const double alone = pipelinedGetsPerSecond(kMeasureMs);
    const std::string expected = portCardAnswers();
    ASSERT_TRUE(writeBytes(debug, portCardReads()));
    std::string answers;
    std::thread debugReader(
        [&] { readUntil(debug, answers, expected.substr(expected.size() - 8), kBatchBoundMs); });
    const double beside = pipelinedGetsPerSecond(kMeasureMs);
    debugReader.join();
    std::printf(
        "eight pipelining QX3 clients: %.0f answers/s alone, %.0f beside a batch of %d port-card reads\n",
        alone, beside, kReads);
    ASSERT_GT(alone, 0.0);
    ASSERT_GT(beside, 0.0);
    EXPECT_GE(beside, alone / 4) << "the debug reads held the QX3 clients";
    EXPECT_EQ(answers, expected);
    close(debug);
}

} // namespace

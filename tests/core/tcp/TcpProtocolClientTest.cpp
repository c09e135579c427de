#include "protocols/tcp/TcpProtocolClient.hpp"

#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TcpProtocolClientFixture.hpp"

namespace {

constexpr char kKeyAndVersion[] =
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";

} // namespace

TEST_F(TcpProtocolClientTest, PassesPlainTextOnAsItArrives)
{
    deliver("GET /MEDIA/XP/VIDEO.DestinationConnectionList\n");
    EXPECT_EQ(client_->getMode(), WebSocketState::Plain);
    deliver("GET /B");
    deliver("\nSET /C.D=1\r\n");
    EXPECT_EQ(record_.texts(), (std::vector<std::string>{"GET /MEDIA/XP/VIDEO.DestinationConnectionList\n",
                                                         "GET /B", "\nSET /C.D=1\r\n"}));
}

TEST_F(TcpProtocolClientTest, AnswersAHandshakeThatComesInPieces)
{
    deliver("GE");
    EXPECT_EQ(client_->getMode(), WebSocketState::Undecided);
    deliver("T /x HTTP/1.1\r\n");
    EXPECT_EQ(client_->getMode(), WebSocketState::Undecided);
    EXPECT_TRUE(staysQuiet(pair_.peer, 50));
    deliver(std::string(kKeyAndVersion) + "\r\n");
    EXPECT_EQ(client_->getMode(), WebSocketState::WebSocket);
    EXPECT_EQ(readFor(pair_.peer, acceptAnswer().size()), acceptAnswer());
    EXPECT_TRUE(record_.texts().empty());
}

// The client waits for the 101 before it sends frames (RFC 6455 section 4.1).
TEST_F(TcpProtocolClientTest, DropsBytesBehindTheUpgradeRequest)
{
    deliver(upgradeRequest() + clientFrame("GET /A\n"));
    EXPECT_EQ(readFor(pair_.peer, acceptAnswer().size()), acceptAnswer());
    deliver(clientFrame("GET /B\n"));
    EXPECT_EQ(record_.joined(), "GET /B\n");
}

TEST_F(TcpProtocolClientTest, DecodesFramesWhateverTheReadsCut)
{
    upgrade();
    deliver(clientFrame("GET /A.B\n") + clientFrame("GET /C.D\n"));
    EXPECT_EQ(record_.texts(), (std::vector<std::string>{"GET /A.B\nGET /C.D\n"}));

    // A frame split over two reads is served when its last byte comes, and the bytes behind
    // a complete frame wait for theirs.
    record_.clear();
    const std::string split = clientFrame("GET /E.F\n");
    const std::string next = clientFrame("GET /G.H\n");
    deliver(split.substr(0, 4));
    EXPECT_TRUE(record_.texts().empty());
    deliver(split.substr(4) + next.substr(0, 3));
    deliver(next.substr(3));
    EXPECT_EQ(record_.texts(), (std::vector<std::string>{"GET /E.F\n", "GET /G.H\n"}));
}

// The largest frame that the receive buffer holds is served; a larger one ends the client
// instead of filling the buffer for ever.
TEST_F(TcpProtocolClientTest, ServesTheLargestFrameThatFitsAndDropsALargerOne)
{
    upgrade();
    const size_t largest = TcpProtocolClient::readLimit - 14;
    std::string text(largest - 1, 'a');
    text += '\n';
    feed(clientFrame(text));
    EXPECT_EQ(record_.joined(), text);
    EXPECT_FALSE(client_->isCloseRequested());

    feed(clientFrame(text + "b"));
    EXPECT_TRUE(client_->isCloseRequested());
    EXPECT_EQ(record_.joined(), text);
    EXPECT_EQ(linesContaining("WebSocket frame does not fit the receive buffer"), 1);
}

TEST_F(TcpProtocolClientTest, PassesPingPayloadsOnWithoutAPong)
{
    upgrade();
    deliver(clientFrame("GET /A\n", 0x9) + clientFrame("GET /B\n", 0x1, false));
    EXPECT_EQ(record_.joined(), "GET /A\nGET /B\n");
    EXPECT_TRUE(staysQuiet(pair_.peer, 50));
}

TEST_F(TcpProtocolClientTest, AnswersACloseFrameAndAsksToBeClosed)
{
    upgrade();
    deliver(clientFrame("GET /A\n") + clientFrame(std::string("\x03\xE8", 2), 0x8) + clientFrame("GET /B\n"));
    EXPECT_EQ(record_.joined(), "GET /A\n");
    EXPECT_TRUE(client_->isCloseRequested());
    EXPECT_TRUE(client_->isDisconnected());
    const ServerFrame reply = readServerFrame(pair_.peer);
    EXPECT_EQ(reply.opcode, 0x8);
    EXPECT_EQ(reply.payload, std::string("\x03\xE8", 2));

    // Nothing more is served, and the input does not pile up.
    deliver(clientFrame("GET /C\n"));
    EXPECT_EQ(record_.joined(), "GET /A\n");
    EXPECT_EQ(client_->getStream()->bytesAvailable(), 0);
}

struct RefusedHandshake {
    const char* name;
    std::string request;
    std::string status;
    std::string logged;
};

class TcpProtocolClientRefusalTest : public TcpProtocolClientTest,
                                     public testing::WithParamInterface<RefusedHandshake> {};

// A handshake that cannot be served is answered with an HTTP error and the connection is
// dropped, so it holds no client slot; later bytes are ignored and logged no more.
TEST_P(TcpProtocolClientRefusalTest, AnswersAndDrops)
{
    deliver(GetParam().request);
    EXPECT_EQ(client_->getMode(), WebSocketState::Failed);
    EXPECT_EQ(readUntil(pair_.peer, "\r\n\r\n").substr(0, GetParam().status.size()), GetParam().status);
    EXPECT_TRUE(client_->isCloseRequested());
    EXPECT_TRUE(client_->isDisconnected());
    deliver(clientFrame("GET /A\n"));
    EXPECT_TRUE(record_.texts().empty());
    EXPECT_EQ(linesContaining(GetParam().logged), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Handshakes, TcpProtocolClientRefusalTest,
    testing::Values(
        RefusedHandshake{"OneDigitVersion",
                         "GET / HTTP/1.1\r\nSec-WebSocket-Key: abc\r\nSec-WebSocket-Version: 8\r\n\r\n",
                         "HTTP/1.1 400 ", "WebSocket detection failed"},
        RefusedHandshake{"NoKey", "GET / HTTP/1.1\r\nSec-WebSocket-Version: 13\r\n\r\n", "HTTP/1.1 400 ",
                         "WebSocket detection failed"},
        RefusedHandshake{"ForeignPage", upgradeRequest("Origin: http://evil.example\r\n"), "HTTP/1.1 403 ",
                         "WebSocket origin refused: http://evil.example"}),
    [](const testing::TestParamInfo<RefusedHandshake>& testInfo) { return testInfo.param.name; });

TEST_F(TcpProtocolClientTest, LetsInThePagesOfTheDeviceItself)
{
    deliver(upgradeRequest("Origin: http://127.0.0.1\r\n"));
    EXPECT_EQ(client_->getMode(), WebSocketState::WebSocket);
    EXPECT_EQ(readFor(pair_.peer, acceptAnswer().size()), acceptAnswer());
}

// A handshake that stalls is ended some seconds after its first byte; a client that has
// sent nothing yet is an idle control system and stays.
TEST_F(TcpProtocolClientTest, EndsAStalledHandshakeButNotAnIdleClient)
{
    clock_.advance(60000);
    client_->poll();
    EXPECT_FALSE(client_->isCloseRequested());

    deliver("GET / HTTP/1.1\r\n");
    clock_.advance(TcpProtocolClient::handshakeTimeoutMs - 1);
    client_->poll();
    EXPECT_FALSE(client_->isCloseRequested());
    clock_.advance(1);
    client_->poll();
    EXPECT_TRUE(client_->isCloseRequested());
    EXPECT_EQ(linesContaining("WebSocket handshake timed out"), 1);
}

TEST_F(TcpProtocolClientTest, DropsAHandshakeThatFillsTheReceiveBuffer)
{
    feed("GET / HTTP/1.1\r\nX-Padding: " + std::string(TcpProtocolClient::readLimit, 'p'));
    EXPECT_TRUE(client_->isCloseRequested());
    EXPECT_EQ(linesContaining("WebSocket handshake does not fit the receive buffer"), 1);
    EXPECT_TRUE(record_.texts().empty());
}

// Each answer is one unmasked final text frame in the shortest length form; one too long for
// the frame buffer is not sent and is logged.
TEST_F(TcpProtocolClientTest, FramesAnswersByTheirLength)
{
    upgrade();
    struct Case {
        size_t length;
        size_t headerLength;
    };
    for (const Case& c :
         {Case{1, 2}, Case{125, 2}, Case{126, 4}, Case{65535, 4}, Case{65536, 10}, Case{131126, 10}}) {
        const std::string text(c.length, 'v');
        answer(text);
        const ServerFrame frame = readServerFrame(pair_.peer);
        EXPECT_EQ(frame.opcode, 0x1) << c.length;
        EXPECT_EQ(frame.headerLength, c.headerLength) << c.length;
        EXPECT_EQ(frame.payload, text) << c.length;
    }
    answer(std::string(131127, 'v'));
    finishAnswer();
    EXPECT_EQ(linesContaining("Sending response failed"), 1);
    EXPECT_TRUE(staysQuiet(pair_.peer, 50));
    EXPECT_EQ(client_->getResponse().length(), 0u);
}

// No answer (a successful 'SERVICE ShowHidden=1', an empty line) is nothing on the wire.
TEST_F(TcpProtocolClientTest, SendsNothingForAnEmptyAnswer)
{
    upgrade();
    answer("");
    answer("after\r\n");
    EXPECT_EQ(readServerFrame(pair_.peer).payload, "after\r\n");
}

TEST_F(TcpProtocolClientTest, WritesPlainAnswersUnchanged)
{
    deliver("GET /A\n");
    answer("pw /A=1\r\n");
    EXPECT_EQ(readFor(pair_.peer, 9), "pw /A=1\r\n");
    answer("");
    finishAnswer();
    EXPECT_TRUE(staysQuiet(pair_.peer, 20));
}

TEST_F(TcpProtocolClientTest, LogsAnAnswerBeforeTheModeIsKnownOnce)
{
    answer("CHG /A.B=1\r\n");
    answer("CHG /A.B=2\r\n");
    finishAnswer();
    EXPECT_EQ(client_->getResponse().length(), 0u);
    EXPECT_EQ(linesContaining("Sending response in invalid WebSocket state"), 1);
    EXPECT_TRUE(staysQuiet(pair_.peer, 20));
}

TEST_F(TcpProtocolClientTest, StaysWhileRequestsAreInFlight)
{
    deliver("GET /A\n");
    client_->updatePendingCount(false);
    client_->setCloseRequested(true);
    EXPECT_FALSE(client_->isDisconnected());
    client_->updatePendingCount(true);
    EXPECT_TRUE(client_->isDisconnected());
}

// The kernel ends a connection whose peer takes nothing for the stream's user time-out. A
// send that meets the error first takes it off the socket; the disconnect must still log the
// peer as one that does not read, once, with what was left unsent: answers that wait in the
// backlog, or that all went to the kernel and were never counted while it took them whole.
struct KernelEndedRow {
    const char* name;
    bool backlogged; // answers wait in the backlog, not only in the kernel
    bool sendFirst;  // a send learns of the end before the disconnect does
};

void PrintTo(const KernelEndedRow& row, std::ostream* out)
{
    *out << row.name;
}

class TcpProtocolClientKernelEnded : public TcpProtocolClientTest,
                                     public testing::WithParamInterface<KernelEndedRow> {};

TEST_P(TcpProtocolClientKernelEnded, IsLoggedAsNotReadingWhoeverLearnsItFirstMendsALostCutOffLine)
{
    const KernelEndedRow row = GetParam();
    const int fd = client_->getStream()->getFd();
    const int small = 4096;
    ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small)), 0);
    ASSERT_EQ(setsockopt(pair_.peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small)), 0);
    deliver("GET /A\n");
    if (row.backlogged) {
        answer(std::string(256 * 1024, 'x')); // far more than the sockets hold, far below the backlog's limit
        finishAnswer();
        ASSERT_TRUE(client_->hasUnsentOutput());
    } else {
        // Small answers, each taken whole by the kernel, until the peer takes no more and the
        // kernel keeps what it took: the backlog stays empty. The peer has stopped taking once
        // the kernel backs off twice (retransmitting or probing) without progress. A queue that
        // is only slow to empty may wait for a delayed ACK, after which nothing is outstanding
        // and nothing ends the connection.
        const int noDelay = 1;
        ASSERT_EQ(setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay)), 0);
        auto kernelQueue = [fd] {
            int queued = 0;
            return ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : -1;
        };
        auto backingOff = [fd, &kernelQueue] {
            tcp_info info{};
            socklen_t length = sizeof(info);
            return getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_backoff >= 2 &&
                   kernelQueue() > 0;
        };
        bool held = false;
        for (int i = 0; i < 1024 && !held; ++i) {
            answer(std::string(256, 'x'));
            finishAnswer();
            eventually([&] { return kernelQueue() == 0 || backingOff(); }, 5000);
            held = backingOff();
        }
        ASSERT_TRUE(held);
        ASSERT_FALSE(client_->hasUnsentOutput());
        ASSERT_GT(kernelQueue(), 0);
    }
    const int userTimeoutMs = 200; // the daemon's 3 s, shortened: only the kernel's end matters
    ASSERT_EQ(setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof(userTimeoutMs)), 0);
    ASSERT_TRUE(eventually([&] { return client_->getStream()->isDisconnected(); }, 10000))
        << "the kernel ends the connection";

    if (row.sendFirst) {
        if (row.backlogged) {
            client_->continueOutput();
        } else {
            answer("one more"); // straight to the socket, as nothing waits before it
            finishAnswer();
        }
        EXPECT_EQ(linesContaining("Sending response failed: 110"), 1);
    }
    EXPECT_TRUE(client_->isDisconnected());
    const std::vector<RecordingLog::Line> lines = log_.lines();
    int cut = 0;
    for (const RecordingLog::Line& line : lines) {
        if (line.text.find("does not read its answers") != std::string::npos) {
            ++cut;
            EXPECT_EQ(line.level, 2);
            EXPECT_NE(line.text.find(" bytes unsent, disconnected"), std::string::npos) << line.text;
            EXPECT_EQ(line.text.find(": 0 bytes"), std::string::npos) << line.text;
        }
    }
    EXPECT_EQ(cut, 1);
}

INSTANTIATE_TEST_SUITE_P(WhoLearnsFirst, TcpProtocolClientKernelEnded,
                         testing::Values(KernelEndedRow{"BackloggedASend", true, true},
                                         KernelEndedRow{"BackloggedTheDisconnect", true, false},
                                         KernelEndedRow{"AllInTheKernelASend", false, true},
                                         KernelEndedRow{"AllInTheKernelTheDisconnect", false, false}),
                         [](const testing::TestParamInfo<KernelEndedRow>& row) {
                             return std::string(row.param.name);
                         });

// How a peer that sent a burst ends its side of the connection.
enum class PeerEnd {
    Reset,                   // a reset, noticed by the server's pass
    ResetLearntBySend,       // a reset, met first by an answer's send
    UnreachableLearntBySend, // its host became unreachable, met by an answer's send
    HalfClose,               // a script that sends its lines and shuts its sending side
};

struct PeerEndRow {
    const char* name;
    PeerEnd end;
};

void PrintTo(const PeerEndRow& row, std::ostream* out)
{
    *out << row.name;
}

class TcpProtocolClientPeerEnd : public TcpProtocolClientTest,
                                 public testing::WithParamInterface<PeerEndRow> {
protected:
    bool holdsRequests() const override { return true; }

    // One answer out, as the coordinator lets one request go.
    void release(const std::string& request)
    {
        answer("echo:" + request + "\r\n", true);
        finishAnswer();
        client_->updatePendingCount(true);
        client_->postHeldRequests();
    }
};

// A burst beyond what may be in flight waits in the client. A peer that reset the connection
// gets none of what waits run and none of what it left unread: those in flight finish, and
// then its place is free, instead of the burst running for minutes into a dead socket. A peer
// that only shut its sending side gets every line run and every answer, its last unread
// lines included.
TEST_P(TcpProtocolClientPeerEnd, DropsWhatWaitsOnlyForAGonePeerMendsABurstOutlivingItsSender)
{
    const PeerEndRow row = GetParam();
    const uint32_t inFlight = ProtocolClient::maxRequestsInFlight;
    const int burst = static_cast<int>(inFlight) + 36;
    std::string lines;
    for (int i = 0; i < burst; ++i) {
        lines += "GET /" + std::to_string(i) + "\n";
    }
    deliver(lines);
    ASSERT_EQ(holding_.posted().size(), inFlight);
    ASSERT_EQ(client_->getPendingCount(), static_cast<uint32_t>(burst));
    EXPECT_FALSE(client_->wantsInput());

    const std::string tail = "GET /tail1\nGET /tail2\n"; // never read before the end
    ASSERT_TRUE(writeBytes(pair_.peer, tail));
    TcpStream* stream = client_->getStream();
    ASSERT_TRUE(eventually([&] { return stream->bytesAvailable() == static_cast<int>(tail.size()); }));
    const std::string peer = "127.0.0.1:" + std::to_string(boundPort(pair_.peer));
    if (row.end == PeerEnd::HalfClose) {
        ASSERT_EQ(shutdown(pair_.peer, SHUT_WR), 0);
        ASSERT_TRUE(eventually([&] { return stream->isDisconnected(); }));
    } else if (row.end == PeerEnd::UnreachableLearntBySend) {
        if (const std::string why = reportHostUnreachable(stream->getFd()); !why.empty()) {
            GTEST_SKIP() << "cannot report an unreachable host here: " << why;
        }
    } else {
        const linger abort{1, 0};
        ASSERT_EQ(setsockopt(pair_.peer, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort)), 0);
        close(pair_.peer);
        pair_.peer = -1;
        ASSERT_TRUE(eventually([&] { return stream->hasEnded(); }));
    }
    if (row.end == PeerEnd::ResetLearntBySend || row.end == PeerEnd::UnreachableLearntBySend) {
        answer("echo:GET /0\r\n");
        finishAnswer();
        EXPECT_EQ(client_->getPendingCount(), inFlight) << "what waits goes with the failed send";
    }
    EXPECT_FALSE(client_->isDisconnected()) << "requests in flight keep the client";

    const std::string gone = "Client " + peer + " has gone: 36 requests dropped";
    if (row.end != PeerEnd::HalfClose) {
        EXPECT_EQ(client_->getPendingCount(), inFlight);
        EXPECT_FALSE(client_->wantsInput());
        for (uint32_t i = 0; i < inFlight; ++i) {
            client_->updatePendingCount(true);
            client_->postHeldRequests();
        }
        EXPECT_EQ(holding_.posted().size(), inFlight) << "nothing more is run";
        client_->handleIncomingData(); // what the server hands over before it lets the client go
        EXPECT_EQ(record_.joined(), lines);
        EXPECT_TRUE(client_->isDisconnected());
        const std::vector<RecordingLog::Line> logged = log_.lines();
        EXPECT_EQ(std::count(logged.begin(), logged.end(), RecordingLog::Line{2, "TCP", 36, gone}), 1);
        return;
    }

    std::vector<std::string> expected;
    for (int i = 0; i < burst; ++i) {
        expected.push_back("GET /" + std::to_string(i));
    }
    std::string answers;
    for (int i = 0; i < burst; ++i) {
        release(expected[static_cast<size_t>(i)]);
        answers += "echo:" + expected[static_cast<size_t>(i)] + "\r\n";
        EXPECT_FALSE(client_->isDisconnected()) << i;
    }
    EXPECT_EQ(client_->getPendingCount(), 0u);
    EXPECT_FALSE(client_->isDisconnected()) << "its last lines wait unread";
    ASSERT_TRUE(client_->wantsInput());
    client_->handleIncomingData();
    expected.insert(expected.end(), {"GET /tail1", "GET /tail2"});
    EXPECT_EQ(holding_.posted(), expected);
    EXPECT_FALSE(client_->wantsInput())
        << "read to its end, the stream would wake every pass (mends a busy loop)";
    release("GET /tail1");
    release("GET /tail2");
    answers += "echo:GET /tail1\r\necho:GET /tail2\r\n";
    EXPECT_EQ(readFor(pair_.peer, answers.size()), answers);
    EXPECT_TRUE(client_->isDisconnected());
    EXPECT_EQ(linesContaining("has gone"), 0);
}

INSTANTIATE_TEST_SUITE_P(HowThePeerEnds, TcpProtocolClientPeerEnd,
                         testing::Values(PeerEndRow{"Reset", PeerEnd::Reset},
                                         PeerEndRow{"ResetLearntBySend", PeerEnd::ResetLearntBySend},
                                         PeerEndRow{"UnreachableLearntBySendMendsCommandsRunUntilTheTimeOut",
                                                    PeerEnd::UnreachableLearntBySend},
                                         PeerEndRow{"HalfClose", PeerEnd::HalfClose}),
                         [](const testing::TestParamInfo<PeerEndRow>& row) {
                             return std::string(row.param.name);
                         });

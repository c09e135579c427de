/*
 * Tests exercise the TCP-to-UART bridge: an EzrTcpUartServer on a loopback port serves one client
 * at a time through a TcpUartClientHandler. Client bytes go to the class-wide active EzrIoPortUart
 * only after a 64-byte chunk of board FIFO space is reserved, and board bytes pass through the
 * handler's ring to the client socket. BridgedUartPort captures the control and data messages a
 * node sends, so tests can see chunks as they reach the board. The handler tests bypass the server
 * by using a socket pair, and the test calls poll and handleIncomingData itself.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ChannelFixtures.hpp"
#include "PbUart/UartControlMessage.pb.h"
#include "PbUart/UartDataMessage.pb.h"
#include "RecordingLog.hpp"
#include "io/EzrTcpUartServer.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct BridgedUartPort {
    // Both transmitters write into the same CapturingOutput, so control and data messages share
    // one ordered record.
    explicit BridgedUartPort(RecordingLog* log) : node(control, data, log) {}
    // Deleting a node leaves the class-wide active port as it is: the board's Off clears it.
    ~BridgedUartPort()
    {
        if (node.isActivePort()) {
            report(0, 0);
        }
    }

    // Calls the node as the board would, with access mode and FIFO space both marked present; mode
    // 1 with non-zero space makes the node active and ready to take reservations.
    void report(uint32_t mode, uint32_t fifoSpace)
    {
        PbUartControlMessage view;
        view.setAccessMode(mode, true);
        view.setFifoSpace(fifoSpace, true);
        node.handle(view);
    }
    // The data chunks the board got, in order.
    std::vector<std::string> chunks() const
    {
        std::vector<std::string> result;
        for (size_t i = 0; i < output.sent().size(); ++i) {
            // Only messages of type 33 are read as UartDataMessage; control messages in the same
            // capture are skipped.
            if (output.sent()[i].type == 33) {
                result.push_back(output.at<UartDataMessage>(i).data());
            }
        }
        return result;
    }

    CapturingOutput output;
    PbUartControlTransmitter control{&output};
    PbUartDataTransmitter data{&output};
    EzrIoPortUart node;
};

// Bytes cycle 0..250, so a 64-byte chunk taken from the wrong offset differs from the expected
// one, since a period of 251 is neither 64 nor a multiple of it.
std::string pattern(size_t length, size_t first = 0)
{
    std::string bytes;
    for (size_t i = 0; i < length; ++i) {
        bytes.push_back(static_cast<char>((first + i) % 251));
    }
    return bytes;
}

std::string joined(const std::vector<std::string>& chunks)
{
    std::string all;
    for (const auto& chunk : chunks) {
        all += chunk;
    }
    return all;
}

// Checks every 5 ms until the deadline, then once more, so a condition met just at the end still
// counts.
template <typename Condition> bool waitFor(Condition condition, int ms = 3000)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

int connectTo(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure the socket is closed and -1 returned, so callers need only check the sign.
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    return fd;
}

// What arrives on fd within ms, up to want bytes; an empty string once the peer closed.
std::string readFor(int fd, size_t want, int ms, bool* closed = nullptr)
{
    std::string got;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < want && Clock::now() < end) {
        pollfd entry{fd, POLLIN, 0};
        // Each poll waits at most 20 ms, so the overall deadline is checked often even when
        // nothing arrives.
        if (::poll(&entry, 1, 20) <= 0) {
            continue;
        }
        char buffer[8192];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Both an orderly close (0) and a recv error end the read and set closed.
        if (n <= 0) {
            if (closed != nullptr) {
                *closed = true;
            }
            break;
        }
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

class TcpUartBridgeTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 lets the system choose a free port, which boundPort then reports.
        server_ = std::make_unique<EzrTcpUartServer>(0, &log_);
        port_ = server_->boundPort();
        ASSERT_NE(port_, 0) << "the bridge does not listen on loopback";
        ASSERT_EQ(server_->start(), 0);
    }
    void TearDown() override
    {
        for (const int fd : clients_) {
            ::close(fd);
        }
        server_->stop();
        server_.reset();
    }
    int client()
    {
        const int fd = connectTo(port_);
        if (fd >= 0) {
            clients_.push_back(fd);
        }
        return fd;
    }

    RecordingLog log_;
    // Declared before server_, so the port node is built before the server and destroyed after it.
    BridgedUartPort port_a_{&log_};
    std::unique_ptr<EzrTcpUartServer> server_;
    uint16_t port_ = 0;
    std::vector<int> clients_;
};

TEST_F(TcpUartBridgeTest, ClientBytesWaitForAnActivePortThenGoInReservedChunks)
{
    const int fd = client();
    ASSERT_GE(fd, 0);
    const std::string bytes = pattern(200);
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), 0), 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_TRUE(port_a_.chunks().empty()) << "no active port: the bytes wait in the socket";

    // With 4000 free, three 64-byte reservations leave 3808 and the next one is refused, so only
    // 192 of the 200 bytes move; the remaining 8 wait for the report of 4096.
    port_a_.report(1, 4000);
    ASSERT_TRUE(waitFor([&] { return port_a_.chunks().size() == 3; }));
    // The extra pause checks that no fourth chunk slips through while the space stays at 3808.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(port_a_.chunks(),
              (std::vector<std::string>{bytes.substr(0, 64), bytes.substr(64, 64), bytes.substr(128, 64)}));
    EXPECT_EQ(port_a_.node.getFifoSpace(), 3808u);

    port_a_.report(1, 4096);
    ASSERT_TRUE(waitFor([&] { return port_a_.chunks().size() == 4; }));
    EXPECT_EQ(joined(port_a_.chunks()), bytes) << "in order, nothing lost";
}

TEST_F(TcpUartBridgeTest, ASecondClientIsRefusedAndTheFirstKeepsWorking)
{
    const int first = client();
    ASSERT_GE(first, 0);
    // The first is served once the server made its handler: board bytes reach it.
    port_a_.report(1, 4096);
    const unsigned char hello[] = {'h', 'i'};
    // Board bytes are resent on each retry until the first client gets something, since the
    // handler may not exist yet when the loop starts.
    ASSERT_TRUE(waitFor([&] {
        port_a_.node.handle(hello, 2);
        return !readFor(first, 2, 50).empty();
    }));
    // Drains the extra copies of "hi" sent during the wait, so the later read sees only "ok".
    readFor(first, 1 << 16, 150); // whatever else the wait sent

    const int second = client();
    ASSERT_GE(second, 0) << "the kernel accepts; the bridge closes it at once";
    bool closed = false;
    // The refused connection reads as closed with no data within one second.
    EXPECT_EQ(readFor(second, 1, 1000, &closed), "");
    EXPECT_TRUE(closed);

    const unsigned char line[] = {'o', 'k'};
    port_a_.node.handle(line, 2);
    EXPECT_EQ(readFor(first, 2, 1000), "ok");
    ASSERT_EQ(::send(first, "x", 1, 0), 1);
    ASSERT_TRUE(waitFor([&] { return !port_a_.chunks().empty(); }));
    EXPECT_EQ(port_a_.chunks().back(), "x");
}

TEST_F(TcpUartBridgeTest, ALeavingClientMakesRoomForTheNext)
{
    const int first = client();
    ASSERT_GE(first, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ::close(first);
    clients_.clear();
    port_a_.report(1, 4096);
    // Until the server has seen the first go, a new connection is turned away: try again.
    ASSERT_TRUE(waitFor([&] {
        const int next = client();
        if (next < 0) {
            return false;
        }
        for (int i = 0; i < 5; ++i) {
            const unsigned char byte[] = {'n'};
            port_a_.node.handle(byte, 1);
            bool closed = false;
            // Any 'n' proves this connection is the served one; a close means it was refused and
            // the outer wait tries a new connection.
            if (readFor(next, 1, 100, &closed).find('n') != std::string::npos) {
                return true;
            }
            if (closed) {
                return false;
            }
        }
        return false;
    })) << "the next client is served once the first has gone";
}

// The handler alone over a socket pair: the test plays the server thread.
class TcpUartHandlerTest : public testing::Test {
protected:
    void SetUp() override
    {
        int pair[2];
        // pair[0] becomes the handler's stream, and the test reads and writes through pair[1] as
        // the client.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        peer_ = pair[1];
        handler_ = std::make_unique<EzrTcpUartServer::TcpUartClientHandler>(
            new TcpStream(pair[0], IpV4SocketAddress(IpV4Address(), 0)), &log_);
        // Makes this port active with room for 64 chunks, which every handler test needs before
        // data can flow.
        port_.report(1, 4096);
    }
    void TearDown() override
    {
        handler_.reset();
        ::close(peer_);
    }

    RecordingLog log_;
    BridgedUartPort port_{&log_};
    std::unique_ptr<EzrTcpUartServer::TcpUartClientHandler> handler_;
    int peer_ = -1;
};

TEST_F(TcpUartHandlerTest, OnePassHandsOverTheWholeRingAndDropsAreLogged)
{
    // 20000 bytes from the board with no pass in between: the ring keeps whole chunks up to its
    // 16383 usable bytes.
    const std::string board = pattern(313 * 64);
    for (size_t at = 0; at < board.size(); at += 64) {
        port_.node.handle(reinterpret_cast<const unsigned char*>(board.data() + at),
                          static_cast<unsigned>(std::min<size_t>(64, board.size() - at)));
    }
    handler_->poll();
    const size_t kept = (16383 / 64) * 64;
    const std::string got = readFor(peer_, board.size(), 500);
    EXPECT_EQ(got.size(), kept) << "one pass, the whole ring";
    EXPECT_TRUE(got == board.substr(0, kept));
    ASSERT_FALSE(log_.lines().empty());
    EXPECT_EQ(log_.lines().back().text, "TCP-to-UART: " + std::to_string(board.size() - kept) + " bytes in " +
                                            std::to_string((board.size() - kept) / 64) +
                                            " chunks from the UART dropped, client ring full");
    const size_t linesBefore = log_.lines().size();
    handler_->poll();
    EXPECT_EQ(log_.lines().size(), linesBefore) << "a drop is reported once";
}

TEST_F(TcpUartHandlerTest, AClientThatDoesNotReadHoldsNothingUp)
{
    const int small = 4096;
    // Shrinking both buffers makes the socket fill after a few kilobytes, so later polls meet a
    // full send buffer.
    ASSERT_EQ(::setsockopt(peer_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    ASSERT_EQ(::setsockopt(handler_->getStream()->getFd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    std::string sent;
    std::string got;
    for (int round = 0; round < 40; ++round) {
        const std::string chunk = pattern(64, sent.size());
        port_.node.handle(reinterpret_cast<const unsigned char*>(chunk.data()), 64);
        sent += chunk;
        const auto start = Clock::now();
        handler_->poll();
        // Each poll must return quickly even when the client does not read, meaning the handler
        // does not wait for the socket to drain.
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500)) << "poll blocked on the socket";
    }
    // Now the client reads: what the socket did not take is still in the ring, in order.
    for (int i = 0; i < 50 && got.size() < sent.size(); ++i) {
        // Alternating reads and polls lets the handler push out what the ring kept; up to 50
        // rounds bound the wait.
        got += readFor(peer_, sent.size() - got.size(), 20);
        handler_->poll();
    }
    EXPECT_EQ(got, sent);
}

TEST_F(TcpUartHandlerTest, AChunkTheBoardRefusesTenTimesIsDropped)
{
    // Every data send now fails, while CapturingOutput still records each attempt, so chunks()
    // counts all of them.
    port_.output.accepting = false;
    ASSERT_EQ(::send(peer_, "abc", 3, 0), 3);
    testing::internal::CaptureStderr();
    const auto start = Clock::now();
    handler_->handleIncomingData();
    const auto took = Clock::now() - start;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "SendToActivePort may be failed. #9\n");
    EXPECT_EQ(port_.chunks().size(), 10u);
    // Ten attempts with nine 10 ms gaps give at least 90 ms.
    EXPECT_GE(took, std::chrono::milliseconds(90)) << "10 ms between attempts";

    port_.output.accepting = true;
    port_.output.clear();
    handler_->handleIncomingData();
    EXPECT_TRUE(port_.chunks().empty()) << "the dropped chunk is not sent again";
    // The 3-byte chunk took a full 64-byte reservation, which is not returned when the chunk is
    // dropped.
    EXPECT_EQ(port_.node.getFifoSpace(), 4096u - 64u) << "the reservation stays";
}

} // namespace

// What a connection may not do to the server: take more than its share of clients, grow its
// memory without end, hold a slot with a broken handshake, or drive it from a foreign web page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.hpp"
#include "Eventually.hpp"
#include "Loopback.hpp"
#include "Qx3SystemTest.hpp"

namespace {

bool upgrades(int fd)
{
    return writeBytes(fd, upgradeRequest()) && readFor(fd, acceptAnswer().size()) == acceptAnswer();
}

bool answersOverWebSocket(int fd)
{
    return writeBytes(fd, clientFrame("GET /A.B\n")) && readServerFrame(fd).payload == "pw /A.B=1\r\n";
}

struct Closer {
    void operator()(int* fd) const
    {
        if (*fd >= 0) {
            close(*fd);
        }
        delete fd;
    }
};
using Socket = std::unique_ptr<int, Closer>;
Socket openSocket()
{
    return Socket(new int(connectTo()));
}

} // namespace

// Sixteen clients per port, plain or WebSocket alike, and one more from the loopback (the
// place kept for the front panel); the next is turned away, and a slot freed by a client that
// leaves is served again.
TEST_F(Qx3SystemTest, ServesSixteenClientsOnThePort)
{
    std::vector<Socket> plain;
    std::vector<Socket> web;
    for (int i = 0; i < 8; ++i) {
        plain.push_back(openSocket());
        ASSERT_GE(*plain.back(), 0);
        ASSERT_TRUE(writeBytes(*plain.back(), "GET /A.B\n"));
        ASSERT_EQ(readFor(*plain.back(), 11), "pw /A.B=1\r\n") << "plain " << i;
        web.push_back(openSocket());
        ASSERT_TRUE(upgrades(*web.back())) << "web " << i;
        ASSERT_TRUE(answersOverWebSocket(*web.back())) << "web " << i;
    }
    const Socket seventeenth = openSocket();
    ASSERT_TRUE(writeBytes(*seventeenth, "GET /A.B\n"));
    EXPECT_EQ(readFor(*seventeenth, 11), "pw /A.B=1\r\n");
    const Socket eighteenth = openSocket();
    ASSERT_GE(*eighteenth, 0);
    EXPECT_TRUE(closedByPeer(*eighteenth));
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_TRUE(writeBytes(*plain[i], "GET /A.RO\n"));
        EXPECT_EQ(readFor(*plain[i], 12), "pr /A.RO=5\r\n");
        EXPECT_TRUE(answersOverWebSocket(*web[i]));
    }

    // A WebSocket client that says goodbye frees its slot.
    ASSERT_TRUE(writeBytes(*web[0], clientFrame("", 0x8)));
    EXPECT_TRUE(closedByPeer(*web[0]));
    Socket newcomer;
    for (int attempt = 0; attempt < 100; ++attempt) {
        newcomer = openSocket();
        if (writeBytes(*newcomer, "GET /A.B\n") && readFor(*newcomer, 11, 1000) == "pw /A.B=1\r\n") {
            break;
        }
        newcomer.reset();
    }
    EXPECT_TRUE(newcomer != nullptr) << "the freed slot was not served";
}

namespace {

constexpr char kRemoteAddress[] = "10.61.7.1";

Socket openRemoteSocket()
{
    return Socket(new int(connectFromAlias(kRemoteAddress, kQx3Port)));
}

} // namespace

// Idle remote clients, some holding half a line, fill the port's sixteen places; a further
// remote client is turned away, but the front panel, which connects over the loopback, still
// gets in, once.
TEST_F(Qx3SystemTest, SixteenIdleRemoteClientsLeaveThePlaceOfTheLoopback)
{
    if (const std::string why = addLoopbackAlias(kRemoteAddress); !why.empty()) {
        GTEST_SKIP() << "cannot give the loopback a second address: " << why;
    }
    std::vector<Socket> remote;
    for (int i = 0; i < 16; ++i) {
        remote.push_back(openRemoteSocket());
        ASSERT_GE(*remote.back(), 0) << i;
        ASSERT_TRUE(writeBytes(*remote.back(), i % 2 == 0 ? "GET /A.B\n" : "GET /A")) << i;
        if (i % 2 == 0) {
            ASSERT_EQ(readFor(*remote.back(), 11), "pw /A.B=1\r\n") << i;
        }
    }
    EXPECT_TRUE(eventually([&] {
        return server_->countLines("Incoming connection from " + std::string(kRemoteAddress)) == 16;
    }));
    const Socket seventeenth = openRemoteSocket();
    ASSERT_GE(*seventeenth, 0);
    EXPECT_TRUE(closedByPeer(*seventeenth)) << "a remote client past the limit";

    const Socket panel = openSocket();
    ASSERT_TRUE(writeBytes(*panel, "GET /A.B\n"));
    EXPECT_EQ(readFor(*panel, 11), "pw /A.B=1\r\n") << "the loopback's place";
    const Socket another = openSocket();
    ASSERT_GE(*another, 0);
    EXPECT_TRUE(closedByPeer(*another)) << "one place only";
    EXPECT_TRUE(writeBytes(*remote[1], ".B\n"));
    EXPECT_EQ(readFor(*remote[1], 11), "pw /A.B=1\r\n");
}

// Handshakes that fail are answered and dropped: they hold no slot.
TEST_F(Qx3SystemTest, FailedHandshakesHoldNoSlot)
{
    for (int i = 0; i < 20; ++i) {
        const Socket failed = openSocket();
        ASSERT_TRUE(writeBytes(*failed,
                               "GET / HTTP/1.1\r\nSec-WebSocket-Version: 8\r\nSec-WebSocket-Key: x\r\n\r\n"));
        EXPECT_EQ(readFor(*failed, 12), "HTTP/1.1 400") << i;
        EXPECT_TRUE(closedByPeer(*failed)) << i;
    }
    std::vector<std::unique_ptr<Qx3Connection>> clients;
    for (int i = 0; i < 16; ++i) {
        clients.push_back(std::make_unique<Qx3Connection>());
        EXPECT_EQ(clients.back()->exchange("GET /A.B\n"), "pw /A.B=1\r\n") << i;
    }
}

// A browser page from elsewhere is refused; the device's own pages and non-browser clients
// are served. Checked with an independent client that sends the Origin header as browsers do.
TEST_F(Qx3SystemTest, RefusesWebSocketsOpenedByForeignPages)
{
    if (const std::string missing = pythonClientMissing(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    const PythonRun foreign = runPythonClient("origin", "http://evil.example");
    ASSERT_TRUE(foreign.ran) << foreign.output;
    EXPECT_EQ(foreign.output, "refused 403\n");
    EXPECT_EQ(foreign.exitCode, 0);
    EXPECT_TRUE(server_->logged("WebSocket origin refused: http://evil.example"));

    const PythonRun own = runPythonClient("origin", "http://127.0.0.1");
    ASSERT_TRUE(own.ran) << own.output;
    EXPECT_EQ(own.output, "accepted\n");
}

// A line that never ends does not grow the server's memory; when it ends it is answered
// "Syntax error", and the connection goes on.
TEST_F(Qx3SystemTest, BoundsALineThatNeverEnds)
{
    Qx3Connection connection;
    ASSERT_TRUE(connection.connected());
    ASSERT_EQ(connection.exchange("GET /A.B\n"), "pw /A.B=1\r\n");
    const long before = residentKiB();
    const std::string chunk(1 << 20, 'A');
    for (int i = 0; i < 32; ++i) {
        ASSERT_TRUE(writeBytes(connection.fd(), chunk));
    }
    const std::string answer = connection.exchange("\n");
    const long grown = residentKiB() - before;
    EXPECT_LT(grown, 16 * 1024) << "32 MiB without a line end grew the process by " << grown << " KiB";
    ASSERT_GE(answer.size(), 30u);
    EXPECT_EQ(answer.substr(0, 3), "-E ");
    const std::string tail = " %E001: Syntax error\r\n";
    EXPECT_EQ(answer.substr(answer.size() - tail.size()), tail);
    EXPECT_EQ(answer.find('\r'), answer.size() - 2) << "one line only";
    EXPECT_EQ(connection.exchange("GET /A.B\n"), "pw /A.B=1\r\n");
}

// 'SERVICE ShowHidden' without a value takes none from another connection.
TEST_F(Qx3SystemTest, ShowHiddenWithoutValueIsTheConnectionsOwnError)
{
    Qx3Connection first;
    Qx3Connection second;
    EXPECT_EQ(first.exchange("SERVICE ShowHidden=1\n"), "");
    EXPECT_EQ(second.exchange("SERVICE ShowHidden\n"), "-E SERVICE ShowHidden %E004: Invalid value\r\n");
    EXPECT_EQ(second.exchange("GET /MEDIA\n"), "n- /MEDIA/XP\r\nn- /MEDIA/PRESET\r\n");
    EXPECT_EQ(first.exchange("GET /MEDIA\n"), "n- /MEDIA/XP\r\nn- /MEDIA/PRESET\r\nn- /MEDIA/SECRET\r\n");
}

namespace {

struct OverlongCase {
    const char* name;
    bool webSocket;    // sent as one client text frame after the upgrade
    std::string bytes; // one overlong line
};

class OverlongLineTable : public Qx3SystemTest, public testing::WithParamInterface<OverlongCase> {};

} // namespace

// Control systems match on the error code: an overlong line is a syntax error showing the
// 8191 characters kept, nothing of it runs, and the request behind it is served on its own.
TEST_P(OverlongLineTable, IsAnsweredAsSyntaxError)
{
    const OverlongCase& c = GetParam();
    const std::string expected = "-E " + c.bytes.substr(0, 8191) + " %E001: Syntax error\r\n";
    const std::string next = "GET /TEXT.Long\n";
    const std::string nextAnswer = "pw /TEXT.Long=\r\n";
    if (c.webSocket) {
        const Socket socket = openSocket();
        ASSERT_TRUE(upgrades(*socket));
        ASSERT_TRUE(writeBytes(*socket, clientFrame(c.bytes + next)));
        std::vector<ServerFrame> frames;
        ASSERT_TRUE(writeBytes(*socket, clientFrame(kSyncRequest)));
        readFramesUntilSync(*socket, &frames);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].payload, expected);
        EXPECT_EQ(frames[1].payload, nextAnswer);
    } else {
        Qx3Connection connection;
        ASSERT_TRUE(connection.connected());
        EXPECT_EQ(connection.exchange(c.bytes + next), expected + nextAnswer);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Qx3, OverlongLineTable,
    testing::Values(OverlongCase{"Plain8192Characters", false,
                                 "SET /TEXT.Long=" + std::string(8176, 'z') + "\n"},
                    OverlongCase{"OneMiBThenLf", false, "SET /TEXT.Long=" + std::string(1 << 20, 'z') + "\n"},
                    OverlongCase{"WebSocketFrameWith64BitLength", true,
                                 "SET /TEXT.Long=" + std::string(70000, 'z') + "\n"}),
    [](const testing::TestParamInfo<OverlongCase>& testInfo) { return std::string(testInfo.param.name); });

namespace {

struct NulCase {
    const char* name;
    bool webSocket;       // sent as one client text frame after the upgrade
    std::string bytes;    // a line holding a NUL byte, and a request behind it
    std::string expected; // the answers to both
};

class NulLineTable : public Qx3SystemTest, public testing::WithParamInterface<NulCase> {};

} // namespace

// Every byte read is framed: a line holding a NUL is a syntax error showing the text before the
// NUL, nothing of it runs, and the request behind it is served untouched.
TEST_P(NulLineTable, IsAnsweredAsSyntaxError)
{
    const NulCase& c = GetParam();
    if (c.webSocket) {
        const Socket socket = openSocket();
        ASSERT_TRUE(upgrades(*socket));
        ASSERT_TRUE(writeBytes(*socket, clientFrame(c.bytes)));
        ASSERT_TRUE(writeBytes(*socket, clientFrame(kSyncRequest)));
        EXPECT_EQ(readFramesUntilSync(*socket), c.expected);
    } else {
        Qx3Connection connection;
        ASSERT_TRUE(connection.connected());
        EXPECT_EQ(connection.exchange(c.bytes), c.expected);
    }
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Qx3, NulLineTable,
    testing::Values(NulCase{"SetValue", false, "SET /TEXT.Long=a\0b\nGET /TEXT.Long\n"s,
                            "-E SET /TEXT.Long=a %E001: Syntax error\r\npw /TEXT.Long=\r\n"},
                    NulCase{"FirstByteOfTheConnection", false, "\0GET /A.B\nGET /A.B\n"s,
                            "-E  %E001: Syntax error\r\npw /A.B=1\r\n"},
                    NulCase{"NulRightBeforeTheLineEnd", false, "GET /A.B\0\nGET /A.RO\n"s,
                            "-E GET /A.B %E001: Syntax error\r\npr /A.RO=5\r\n"},
                    NulCase{"WebSocketFrame", true, "SET /TEXT.Long=a\0b\nGET /TEXT.Long\n"s,
                            "-E SET /TEXT.Long=a %E001: Syntax error\r\npw /TEXT.Long=\r\n"}),
    [](const testing::TestParamInfo<NulCase>& testInfo) { return std::string(testInfo.param.name); });

// WebSocket framing on port 6107 with hand-built frames: every length form both ways, frames
// cut anywhere by TCP, several in one read, and the end of a connection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Qx3SystemTest.hpp"

namespace {

// An upgraded raw connection.
class WebSocketConnection {
public:
    WebSocketConnection() : fd_(connectTo())
    {
        if (fd_ >= 0 && writeBytes(fd_, upgradeRequest()) &&
            readFor(fd_, acceptAnswer().size()) == acceptAnswer()) {
            upgraded_ = true;
        }
    }
    ~WebSocketConnection()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    WebSocketConnection(const WebSocketConnection&) = delete;
    WebSocketConnection& operator=(const WebSocketConnection&) = delete;

    bool upgraded() const { return upgraded_; }
    int fd() const { return fd_; }
    bool send(const std::string& bytes) { return writeBytes(fd_, bytes); }
    // The frames answering what was sent, up to the answer of a sync request sent behind it.
    std::string answer(std::vector<ServerFrame>* frames = nullptr)
    {
        send(clientFrame(kSyncRequest));
        return readFramesUntilSync(fd_, frames);
    }

private:
    int fd_;
    bool upgraded_ = false;
};

// SET lines of /TEXT.Long that fill exactly length bytes, and their answers.
struct SetLines {
    std::string text;
    std::vector<std::string> answers;
};
SetLines setLinesOf(size_t length)
{
    constexpr size_t kLine = 2016; // "SET /TEXT.Long=" + 2000 characters + LF
    const std::string head = "SET /TEXT.Long=";
    SetLines lines;
    size_t left = length;
    char fill = 'a';
    while (left > 0) {
        const size_t line = left >= kLine + head.size() + 2 || left == kLine ? kLine : left;
        const std::string value(line - head.size() - 1, fill);
        lines.text += head + value + "\n";
        lines.answers.push_back("pw /TEXT.Long=" + value + "\r\n");
        left -= line;
        fill = fill == 'z' ? 'a' : static_cast<char>(fill + 1);
    }
    return lines;
}

} // namespace

// Requests in frames of every length form: 7-bit, 16-bit and 64-bit.
TEST_F(Qx3SystemTest, TakesRequestsInFramesOfEveryLength)
{
    WebSocketConnection connection;
    ASSERT_TRUE(connection.upgraded());
    for (size_t length : {size_t{125}, size_t{126}, size_t{65535}, size_t{65536}, size_t{70000}}) {
        const SetLines lines = setLinesOf(length);
        ASSERT_EQ(lines.text.size(), length);
        ASSERT_TRUE(connection.send(clientFrame(lines.text)));
        std::vector<ServerFrame> frames;
        connection.answer(&frames);
        ASSERT_EQ(frames.size(), lines.answers.size()) << length;
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].payload, lines.answers[i]) << length << " line " << i;
        }
    }
}

// Each answer is one unmasked final text frame in the shortest length form.
TEST_F(Qx3SystemTest, AnswersInFramesOfEveryLength)
{
    WebSocketConnection connection;
    ASSERT_TRUE(connection.upgraded());
    struct Case {
        std::string request;
        size_t answerLength;
        size_t headerLength;
    };
    const std::string set = "SET /TEXT.Long=";
    const std::vector<Case> cases = {
        {"GET /A.B\n", 11, 2},
        {set + std::string(109, 'q') + "\n", 125, 2},
        {set + std::string(110, 'q') + "\n", 126, 4},
        {set + std::string(2000, 'q') + "\n", 2016, 4},
        {"GET /BIG.*\n", SystemTree::bigProperties * (SystemTree::bigValueLength + 14), 10},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(connection.send(clientFrame(c.request)));
        std::vector<ServerFrame> frames;
        connection.answer(&frames);
        ASSERT_EQ(frames.size(), 1u) << c.answerLength;
        EXPECT_EQ(frames[0].payload.size(), c.answerLength);
        EXPECT_EQ(frames[0].headerLength, c.headerLength) << c.answerLength;
        EXPECT_TRUE(frames[0].fin);
        EXPECT_EQ(frames[0].opcode, 0x1);
    }
}

// TCP may cut a frame anywhere and join several; nothing is lost either way.
TEST_F(Qx3SystemTest, DecodesFramesWhereverTheReadsCut)
{
    WebSocketConnection connection;
    ASSERT_TRUE(connection.upgraded());
    const std::string first = clientFrame("GET /A.B\n");
    const std::string second = clientFrame("GET /A.RO\n");

    ASSERT_TRUE(connection.send(first + second));
    EXPECT_EQ(connection.answer(), "pw /A.B=1\r\npr /A.RO=5\r\n");

    const std::string both = first + second;
    for (size_t cut : {size_t{1}, size_t{2}, size_t{5}, first.size(), first.size() + 3}) {
        ASSERT_TRUE(connection.send(both.substr(0, cut)));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ASSERT_TRUE(connection.send(both.substr(cut)));
        EXPECT_EQ(connection.answer(), "pw /A.B=1\r\npr /A.RO=5\r\n") << "cut at " << cut;
    }
}

// A ping's payload is taken as command text and answered as a text frame; no pong is sent.
TEST_F(Qx3SystemTest, TakesPingPayloadsAsCommands)
{
    WebSocketConnection connection;
    ASSERT_TRUE(connection.upgraded());
    ASSERT_TRUE(connection.send(clientFrame("GET /A.B\n", 0x9)));
    std::vector<ServerFrame> frames;
    EXPECT_EQ(connection.answer(&frames), "pw /A.B=1\r\n");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].opcode, 0x1);
}

TEST_F(Qx3SystemTest, AnswersACloseFrameAndEndsTheConnection)
{
    WebSocketConnection connection;
    ASSERT_TRUE(connection.upgraded());
    ASSERT_TRUE(connection.send(clientFrame("GET /A.B\n")));
    EXPECT_EQ(readServerFrame(connection.fd()).payload, "pw /A.B=1\r\n");
    ASSERT_TRUE(connection.send(clientFrame(std::string("\x03\xE9", 2), 0x8) + clientFrame("GET /A.B\n")));
    const ServerFrame close = readServerFrame(connection.fd());
    EXPECT_EQ(close.opcode, 0x8);
    EXPECT_EQ(close.payload, std::string("\x03\xE9", 2));
    EXPECT_TRUE(closedByPeer(connection.fd()));
}

// Property values are the device's bytes, not always UTF-8, while a text frame must hold UTF-8
// and a WebSocket client closes on anything else (1007). What is not UTF-8 is replaced in the
// frames, the plain TCP bytes stay as they are, and a SET answer is cleaned as a GET of the
// value is. Checked with an independent client.
TEST_F(Qx3SystemTest, WebSocketTextFramesHoldOnlyUtf8)
{
    if (const std::string missing = pythonClientMissing(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    Qx3Connection watcher;
    ASSERT_EQ(watcher.exchange("OPEN /TEXT\n"), "o- /TEXT\r\n");
    const std::vector<std::string> requests = {
        "OPEN /TEXT\n",
        "SET /TEXT.Raw=caf\xE9 \x01ok\n", // no UTF-8: sent as a binary frame
        "GET /TEXT.Raw\n",
        "SET /TEXT.Long=caf\xE9\n",
        "GET /TEXT.Long\n",
    };
    const std::string exchange = scratchPath("utf8.records");
    ASSERT_TRUE(writeFile(exchange, toRecords(requests)));
    const PythonRun run = runPythonClient("table", exchange);
    ASSERT_TRUE(run.ran && run.exitCode == 0) << run.output;
    const std::vector<std::string> answers = fromRecords(readFile(exchange));
    const std::vector<std::string> expected = {
        "o- /TEXT\r\n",
        "CHG /TEXT.Raw=caf\xEF\xBF\xBD \x01ok\r\npw /TEXT.Raw=caf ok\r\n",
        "pw /TEXT.Raw=caf ok\r\n",
        "pw /TEXT.Long=caf\xEF\xBF\xBD\r\n", // no free text: not cleaned
        "pw /TEXT.Long=caf\xEF\xBF\xBD\r\n",
        "close 1000",
    };
    EXPECT_EQ(answers, expected);

    // Over plain TCP the change reports keep the value's bytes; the SET answer is cleaned.
    EXPECT_EQ(readUntil(watcher.fd(), "\r\n"), "CHG /TEXT.Raw=caf\xE9 \x01ok\r\n");
    Qx3Connection other;
    EXPECT_EQ(other.exchange("SET /TEXT.Raw=a\xE9\x02"
                             "b\n"),
              "pw /TEXT.Raw=ab\r\n");
    EXPECT_EQ(readUntil(watcher.fd(), "\r\n"), "CHG /TEXT.Raw=a\xE9\x02"
                                               "b\r\n");
}

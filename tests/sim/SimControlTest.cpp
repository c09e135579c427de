/*
 * Tests SimControl, a server on a Unix socket that takes one line from each connection, splits it
 * into words, runs the handler registered for the first word, sends one answer line and closes.
 * Requests go through the simControl client helper or through RawClient, which sends and reads raw
 * bytes so line ends, half-closed connections and over-long lines can be tested. The fixture
 * registers three handlers: echo, record and twolines. The tests also cover parseControlNumber and
 * world files, which run their control lines in order and report the failing ones by line number.
 */
#include "SimControl.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Eventually.hpp"
#include "SimControlClient.hpp"
#include "TempRoot.hpp"

namespace {

// A connection to the control socket that the test drives byte by byte.
class RawClient {
public:
    // The address is zero-initialised and at most size - 1 bytes are copied, so sun_path stays
    // terminated; a failed socket or connect leaves connected_ false.
    explicit RawClient(const std::string& path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    // MSG_NOSIGNAL turns a write to a connection the server has closed into an error instead of
    // SIGPIPE; the call succeeds only when every byte goes out at once.
    bool send(const std::string& bytes)
    {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Half-closes: the server sees end of input while this side can still read the answer.
    void endSending() { ::shutdown(fd_, SHUT_WR); }
    // Everything the server sends until it closes the connection, or "<open>" appended when
    // it has not closed it within timeoutMs.
    std::string readToEnd(int timeoutMs = 5000)
    {
        std::string text;
        for (;;) {
            pollfd ready{fd_, POLLIN, 0};
            // A timeout returns what arrived with "<open>" appended, so a server that never closes
            // fails the comparison rather than hanging the test.
            if (::poll(&ready, 1, timeoutMs) <= 0) {
                return text + "<open>";
            }
            char chunk[512];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            // Zero means the server closed the connection; an error also ends the read.
            if (n <= 0) {
                return text;
            }
            text.append(chunk, static_cast<size_t>(n));
        }
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

class SimControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.makeParent("/sim/control");
        // echo joins the words with single spaces, so its answer shows how the server split the
        // line.
        control.registerCommand(
            "echo",
            [](const SimControl::Arguments& words) {
                std::string answer = "OK";
                for (const std::string& word : words) {
                    answer += " " + word;
                }
                return answer;
            },
            "<words> - answers them");
        control.registerCommand(
            "record",
            [this](const SimControl::Arguments& words) {
                // record stores the first word even when the count is wrong, so a failing line
                // still leaves its trace in recorded.
                recorded.push_back(words.empty() ? "" : words[0]);
                return words.size() == 1 ? std::string("OK") : std::string("ERR one word");
            },
            "<word>");
        // The embedded newline checks that a handler cannot make the server send two lines.
        control.registerCommand(
            "twolines", [](const SimControl::Arguments&) { return std::string("OK a\nb"); }, "");
    }

    std::string socketPath() const { return root.hostPath("/sim/control"); }
    void serve(int clientTimeoutMs = SimControl::defaultClientTimeoutMs)
    {
        // start answers an empty string on success.
        ASSERT_EQ(control.start(socketPath(), clientTimeoutMs), "");
    }

    TempRoot root;
    SimControl control;
    std::vector<std::string> recorded;
};

TEST_F(SimControlTest, AnswersEachLineThroughTheTable)
{
    struct Case {
        const char* request;
        const char* answer;
    };
    // Spaces and tabs separate words and are dropped at both ends; control bytes and bytes above
    // ASCII are refused; the newline from twolines comes back as a space.
    const Case cases[] = {
        {"echo a b", "OK a b"},
        {"  echo\ta   b  ", "OK a b"},
        {"echo 0x57 ff", "OK 0x57 ff"},
        {"nosuch 1 2", "ERR unknown command"},
        {"", "ERR empty line"},
        {" \t ", "ERR empty line"},
        {"echo \x01", "ERR bad characters"},
        {"echo \xc3\xa9", "ERR bad characters"},
        {"twolines", "OK a b"}, // a handler cannot split the answer
    };
    serve();
    for (const Case& c : cases) {
        EXPECT_EQ(simControl(root.path(), c.request), c.answer) << "request: " << c.request;
    }
    const std::string help = simControl(root.path(), "help");
    EXPECT_EQ(help.rfind("OK help", 0), 0u) << help;
    EXPECT_NE(help.find("echo <words> - answers them"), std::string::npos) << help;
    EXPECT_NE(help.find("record <word>"), std::string::npos) << help;
}

TEST(SimControlNumberTest, NumbersAboveTheLimitAreRefusedWhateverTheirDigits)
{
    struct Case {
        const char* word;
        unsigned long max;
        bool accepted;
        unsigned long value;
    };
    // A value is refused whenever it exceeds max, even when it has fewer digits than max (9
    // against 2). Leading zeros are read as decimal, a bare "0x" is refused, and
    // 18446744073709551616, one past the largest unsigned long, is refused as an overflow.
    const Case cases[] = {
        {"4", 4, true, 4},
        {"5", 4, false, 0},
        {"9", 2, false, 0},
        {"0xf", 15, true, 15},
        {"0xf", 14, false, 0},
        {"10", 9, false, 0},
        {"255", 255, true, 255},
        {"256", 255, false, 0},
        {"0x", 255, false, 0},
        {"", 255, false, 0},
        {"-1", 255, false, 0},
        {"007", 7, true, 7},
        {"18446744073709551615", 0xFFFFFFFFFFFFFFFF, true, 0xFFFFFFFFFFFFFFFF},
        {"18446744073709551616", 0xFFFFFFFFFFFFFFFF, false, 0},
    };
    for (const Case& c : cases) {
        unsigned long value = 0;
        EXPECT_EQ(parseControlNumber(c.word, c.max, value), c.accepted) << c.word << " max " << c.max;
        if (c.accepted) {
            EXPECT_EQ(value, c.value) << c.word;
        }
    }
}

TEST_F(SimControlTest, ServerClosesAfterItsOneAnswer)
{
    serve();
    struct Case {
        const char* name;
        std::string sent;
        bool closeSending;
        std::string received;
    };
    // A trailing carriage return is dropped, the answer always ends in a single line feed, and a
    // connection closed with nothing sent gets no answer at all.
    const Case cases[] = {
        {"line feed", "echo 1\n", false, "OK 1\n"},
        {"carriage return and line feed", "echo 2\r\n", false, "OK 2\n"},
        {"a second line is not read", "echo 3\necho 4\n", false, "OK 3\n"},
        {"no line end, then the sending side closed", "echo 5", true, "OK 5\n"},
        {"nothing sent, sending side closed", "", true, ""},
    };
    for (const Case& c : cases) {
        RawClient client(socketPath());
        ASSERT_TRUE(client.connected()) << c.name;
        ASSERT_TRUE(client.send(c.sent)) << c.name;
        if (c.closeSending) {
            client.endSending();
        }
        EXPECT_EQ(client.readToEnd(), c.received) << c.name;
    }
}

TEST_F(SimControlTest, LongLinesAreRefusedAtTheBound)
{
    serve();
    // The longest line still taken, with both line ends.
    const std::string longest = "echo " + std::string(SimControl::maxLineLength - 5, 'x');
    for (const char* end : {"\n", "\r\n"}) {
        RawClient client(socketPath());
        ASSERT_TRUE(client.send(longest + end));
        EXPECT_EQ(client.readToEnd(), "OK " + std::string(SimControl::maxLineLength - 5, 'x') + "\n");
    }
    // One more character is refused, and so is a flood that never ends its line: the server
    // answers without reading it to its end.
    for (const size_t length : {SimControl::maxLineLength + 1, size_t{64 * 1024}}) {
        RawClient client(socketPath());
        // The server may close before the flood is all sent: its sending may fail.
        client.send("echo " + std::string(length - 5, 'y') + "\n");
        EXPECT_EQ(client.readToEnd(), "ERR line too long\n") << length;
    }
    // A refused line must not stop the server from taking new clients.
    EXPECT_EQ(simControl(root.path(), "echo still"), "OK still");
}

TEST_F(SimControlTest, SilentClientsNeitherBlockOthersNorStayForever)
{
    {
        // Waiting for them would take far longer than the client's own time-out.
        serve(60000);
        RawClient silent(socketPath());
        RawClient slow(socketPath());
        ASSERT_TRUE(silent.connected());
        ASSERT_TRUE(slow.send("echo half"));
        // With a 60-second client timeout, a connection that sends nothing and one with half a
        // line must not delay a third request, which has 5 seconds.
        EXPECT_EQ(simControl(root.path(), "echo next", 5000), "OK next");
        control.stop();
        // stop closes the silent connection, so it ends with nothing instead of "<open>".
        EXPECT_EQ(silent.readToEnd(), "");
    }
    // With a 100 ms timeout, both the silent and the half-line connection get the timeout answer
    // and are closed.
    serve(100);
    RawClient silent(socketPath());
    RawClient slow(socketPath());
    ASSERT_TRUE(slow.send("echo half"));
    EXPECT_EQ(silent.readToEnd(), "ERR timeout\n");
    EXPECT_EQ(slow.readToEnd(), "ERR timeout\n");
}

TEST_F(SimControlTest, ConnectionsBeyondTheLimitAreTurnedAway)
{
    serve();
    std::vector<std::unique_ptr<RawClient>> waiting;
    // maxClients connections are opened and left waiting.
    for (size_t i = 0; i < SimControl::maxClients; ++i) {
        waiting.push_back(std::make_unique<RawClient>(socketPath()));
    }
    // The server has taken them all once it answers on one of them.
    ASSERT_TRUE(waiting.back()->send("echo last\n"));
    EXPECT_EQ(waiting.back()->readToEnd(), "OK last\n");
    // The answered connection has already been closed by the server; a new one brings the waiting
    // connections back to maxClients, so the next request is turned away.
    waiting.pop_back();
    waiting.push_back(std::make_unique<RawClient>(socketPath()));
    EXPECT_EQ(simControl(root.path(), "echo over"), "ERR busy");
    waiting.clear();
    // Freed slots may take time to be seen, so the check is retried.
    EXPECT_TRUE(eventually([&] { return simControl(root.path(), "echo again") == "OK again"; }));
}

TEST_F(SimControlTest, StopRemovesTheSocketAndAStaleSocketIsReplaced)
{
    // A socket file left behind by a run that ended without removing it.
    {
        // Binding creates the socket file and closing leaves it behind; start must replace it
        // rather than fail.
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath().c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(stale);
    }
    serve();
    EXPECT_EQ(simControl(root.path(), "echo up"), "OK up");
    control.stop();
    EXPECT_FALSE(control.serving());
    // stop removes the socket file, so a later connect fails and simControl answers with an ERR
    // connect text.
    EXPECT_NE(::access(socketPath().c_str(), F_OK), 0);
    EXPECT_EQ(simControl(root.path(), "echo down").rfind("ERR connect: ", 0), 0u);
}

// The world file: one control line per line, run in order before anything else happens.
class SimWorldFileTest : public SimControlTest {
protected:
    // What runWorldFile reported, and its result.
    std::string run(const std::string& text, int& result)
    {
        // Reports go to a temporary file, which is rewound and read back as text.
        root.writeFile("/sim/world", text);
        std::FILE* errors = std::tmpfile();
        result = control.runWorldFile(root.hostPath("/sim/world"), errors);
        std::rewind(errors);
        std::string reported;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, errors) != nullptr) {
            reported += buffer;
        }
        std::fclose(errors);
        return reported;
    }
};

TEST_F(SimWorldFileTest, RunsItsLinesInOrderAndReportsFailingOnesByNumber)
{
    int result = 0;
    const std::string reported = run("# the world\n"
                                     "record first\n"
                                     "\n"
                                     "   # indented comment\n"
                                     "record two words\n"
                                     "nosuch\n"
                                     "record third\r\n"
                                     "record " +
                                         std::string(SimControl::maxLineLength, 'z') +
                                         "\n"
                                         "\t\n"
                                         "record last",
                                     result);
    // The result is the number of failing lines, 3 here; lines after a failure still run.
    EXPECT_EQ(result, 3);
    // "two" is there because record stores its first word before refusing; the over-long line
    // never reaches its handler.
    EXPECT_EQ(recorded, (std::vector<std::string>{"first", "two", "third", "last"}));
    const std::string world = root.hostPath("/sim/world");
    EXPECT_NE(reported.find(world + ":5: record two words: ERR one word\n"), std::string::npos) << reported;
    EXPECT_NE(reported.find(world + ":6: nosuch: ERR unknown command\n"), std::string::npos) << reported;
    EXPECT_NE(reported.find(world + ":8: "), std::string::npos) << reported;
    EXPECT_NE(reported.find(": ERR line too long\n"), std::string::npos) << reported;
}

TEST_F(SimWorldFileTest, NoFileIsNoWorld)
{
    // A missing file counts as an empty world: result 0 and nothing run.
    EXPECT_EQ(control.runWorldFile(root.hostPath("/sim/world")), 0);
    EXPECT_TRUE(recorded.empty());
}

} // namespace

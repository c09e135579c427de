#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Loopback.hpp"
#include "SimDaemon.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"

namespace {

// The daemon's fixed ports meet no other program in a namespace of our own.
[[maybe_unused]] const bool isolated = TestMain::useNetworkNamespace();

using Clock = std::chrono::steady_clock;

// A listener of another program on 127.0.0.1:port, or -1.
int occupy(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 1) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    return fd;
}

// The simulated terminal on the control unit's serial port, raw; -1 when it cannot be opened.
int openTerminal(const TempRoot& root)
{
    const int fd = open(root.hostPath("/sim/ttyLP0").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw;
    if (fd < 0 || tcgetattr(fd, &raw) != 0) {
        return fd;
    }
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
    return fd;
}

// The USB host of the gadget, connected; -1 when it cannot be.
int connectHidHost(const TempRoot& root)
{
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = root.hostPath("/sim/hidg0-host");
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The text of the host's input reports (padding cut) until it holds expected or 5 s passed.
std::string readReportsUntil(int fd, const std::string& expected)
{
    std::string text;
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (text.find(expected) == std::string::npos && Clock::now() < end) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 100) > 0) {
            char report[64] = {};
            if (recv(fd, report, sizeof report, 0) != static_cast<ssize_t>(sizeof report)) {
                return text + "<not a whole report>";
            }
            text.append(report, strnlen(report, sizeof report));
        }
    }
    return text;
}

class DaemonTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
        ASSERT_TRUE(daemon_.start());
        ASSERT_TRUE(daemon_.waitFor("Ready to accept QX3 connections on port 6107!")) << daemon_.output;
    }

    TempRoot root_; // before the daemon: it takes ZR2S_ROOT from the environment
    SimDaemon daemon_{ZR2S_CORE_SIM};
};

// Sixteen idle QX3 clients from the network hold every place the port gives them; the front
// panel, which connects over the loopback, still gets in.
TEST_F(DaemonTest, IdleRemoteClientsLeaveThePlaceOfTheFrontPanel)
{
    constexpr char kRemote[] = "10.61.7.2";
    if (const std::string why = addLoopbackAlias(kRemote); !why.empty()) {
        GTEST_SKIP() << "cannot give the loopback a second address: " << why;
    }
    std::vector<int> remote;
    for (int i = 0; i < 16; ++i) {
        remote.push_back(connectFromAlias(kRemote, 6107));
        ASSERT_GE(remote.back(), 0) << i;
        // Every one served: it holds its place (half of them with half a line).
        ASSERT_EQ(askOver(remote.back(), "GET /MANAGEMENT/NETWORK/PROTOCOL.Qx3Port\n", "\r\n"),
                  "pr /MANAGEMENT/NETWORK/PROTOCOL.Qx3Port=6107\r\n")
            << i;
        if (i % 2 == 1) {
            ASSERT_TRUE(writeText(remote.back(), "GET /MANAGEMENT"));
        }
    }
    const int seventeenth = connectFromAlias(kRemote, 6107);
    ASSERT_GE(seventeenth, 0);
    EXPECT_TRUE(closedByPeer(seventeenth));
    close(seventeenth);
    EXPECT_EQ(askQx3("GET /MANAGEMENT/NETWORK/PROTOCOL.Qx3Port"),
              "pr /MANAGEMENT/NETWORK/PROTOCOL.Qx3Port=6107\r\n");
    for (const int fd : remote) {
        close(fd);
    }
    ASSERT_TRUE(daemon_.press('q'));
    EXPECT_EQ(daemon_.waitExit(30000), 0) << daemon_.output;
}

TEST_F(DaemonTest, ServesQx3OverTcpSerialAndUsbAndQuitsCleanlyOnQ)
{
    EXPECT_NE(daemon_.output.find("\nInit Node Structure..         \tDone!"), std::string::npos)
        << daemon_.output;
    EXPECT_TRUE(daemon_.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!")) << daemon_.output;
    EXPECT_NE(daemon_.output.find("Ready to accept QX2 connections on port 10001!"), std::string::npos);

    const std::string expected = "pr /MANAGEMENT/NETWORK/PROTOCOL.Qx3Port=6107\r\n";
    const std::string request = "GET /MANAGEMENT/NETWORK/PROTOCOL.Qx3Port\n";

    const int tcp = connectLoopback(6107);
    ASSERT_GE(tcp, 0);
    EXPECT_EQ(askOver(tcp, request, "\r\n"), expected);
    // A setting changed over the wire moves its listener.
    EXPECT_EQ(askOver(tcp, "SET /MANAGEMENT/NETWORK/PROTOCOL.Qx2Port=10002\n", "\r\n"),
              "pw /MANAGEMENT/NETWORK/PROTOCOL.Qx2Port=10002\r\n");
    const int qx2 = connectLoopback(10002);
    EXPECT_GE(qx2, 0);
    close(qx2);
    close(tcp);

    const int serial = open(root_.hostPath("/sim/ttyLP0").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(serial, 0);
    termios raw;
    ASSERT_EQ(tcgetattr(serial, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(serial, TCSANOW, &raw), 0);
    EXPECT_EQ(askOver(serial, request, "\r\n"), expected);
    close(serial);

    const int hid = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string hostPath = root_.hostPath("/sim/hidg0-host");
    std::strncpy(address.sun_path, hostPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(connect(hid, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    char report[64] = {};
    std::memcpy(report, request.data(), request.size());
    ASSERT_EQ(send(hid, report, sizeof report, 0), 64);
    std::string answer;
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (answer.find("\r\n") == std::string::npos && Clock::now() < end) {
        pollfd ready{hid, POLLIN, 0};
        if (poll(&ready, 1, 100) > 0) {
            char packet[64] = {};
            const ssize_t n = recv(hid, packet, sizeof packet, 0);
            ASSERT_EQ(n, 64); // whole reports only
            answer.append(packet, strnlen(packet, sizeof packet));
        }
    }
    EXPECT_EQ(answer, expected);
    close(hid);

    ASSERT_TRUE(daemon_.press('t'));
    EXPECT_TRUE(daemon_.waitFor("ClientHandler")); // the thread table
    const size_t beforeQuit = daemon_.output.size();
    ASSERT_TRUE(daemon_.press('q'));
    EXPECT_EQ(daemon_.waitExit(20000), 0) << daemon_.output;
    const std::string shutdown = daemon_.output.substr(beforeQuit);
    EXPECT_NE(shutdown.find("Threads stopped."), std::string::npos) << shutdown;
    EXPECT_EQ(shutdown.find("There must be no running threads"), std::string::npos) << shutdown;
    EXPECT_NE(shutdown.find("Exiting..."), std::string::npos) << shutdown;

    // The gadget was set up at the boot (the shutdown leaves it in place).
    std::string calls;
    const int log = open(root_.hostPath("/sim/usbhid.log").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(log, 0);
    readUntil(log, calls, "\n", 1000);
    close(log);
    EXPECT_EQ(calls.find("setup-usbhid "), 0u) << calls;

    // The run's log lines were filed by the sim's syslog.
    EXPECT_NE(readWholeFile(root_.hostPath("/var/log/messages"))
                  .find(";ExternalProcess;0x00000000;Executing command: "),
              std::string::npos);
}

// A NUL used to end the text that the serial and USB HID clients handed on: the rest of the
// line was lost and the next command was glued to the value. Now the line holding it is
// answered as one that cannot be parsed, and the line after it is served as sent.
TEST_F(DaemonTest, NulMendSerialAndUsbLinesHoldingANulAreRefusedAndTheNextLineServed)
{
    using namespace std::string_literals;
    struct Case {
        const char* name;
        bool hid;                       // else the serial terminal
        std::vector<std::string> sends; // serial: writes; USB HID: one zero-padded report each
        std::string answers;            // everything the device answers
        std::string stored;             // the description afterwards
    };
    const std::string refusedA = "-E SET /MEDIA.Description=a %E001: Syntax error\r\n";
    const std::string refusedC = "-E SET /MEDIA.Description=c %E001: Syntax error\r\n";
    const std::string before = "pw /MEDIA.Description=before\r\n";
    const Case cases[] = {
        {"serial: NUL mid-line, then a good line",
         false,
         {"SET /MEDIA.Description=a\0b\nGET /MEDIA.Description\n"s},
         refusedA + before,
         "before"},
        // A serial NUL is a byte of its line wherever the read ends, also right before the LF.
        {"serial: NUL before the line end",
         false,
         {"SET /MEDIA.Description=a\0\n"s, "SET /MEDIA.Description=after\n"},
         refusedA + "pw /MEDIA.Description=after\r\n",
         "after"},
        {"HID: NUL mid-line in a report, then a good report",
         true,
         {"SET /MEDIA.Description=c\0d\n"s, "GET /MEDIA.Description\n"},
         refusedC + before,
         "before"},
        // A report's zero padding ends its text, not its line: the next report goes on with it.
        {"HID: padding ends the text of a line over two reports",
         true,
         {"SET /MEDIA.Description=pad", "ded\n"},
         "pw /MEDIA.Description=padded\r\n",
         "padded"},
        // Without a line end in its report the refused line ends at the next one, as over TCP.
        {"HID: NUL in a report without a line end",
         true,
         {"SET /MEDIA.Description=c\0d"s, "GET /MEDIA.Description\n", "GET /MEDIA.Description\n"},
         refusedC + before,
         "before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(askQx3("SET /MEDIA.Description=before"), before);
        std::string answers;
        if (c.hid) {
            const int host = connectHidHost(root_);
            ASSERT_GE(host, 0) << std::strerror(errno);
            for (const std::string& text : c.sends) {
                std::string report = text;
                report.resize(64, '\0');
                ASSERT_EQ(send(host, report.data(), report.size(), 0), 64);
            }
            answers = readReportsUntil(host, c.answers);
            close(host);
        } else {
            const int terminal = openTerminal(root_);
            ASSERT_GE(terminal, 0) << std::strerror(errno);
            for (const std::string& bytes : c.sends) {
                ASSERT_EQ(write(terminal, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            }
            readUntil(terminal, answers, c.answers, 5000);
            close(terminal);
        }
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(qx3Value("/MEDIA.Description"), c.stored);
    }
}

// A boot that cannot have its port ends with a failure status and says why on the console, not
// only in the log.
TEST(DaemonBootTest, PortTakenEndsTheBootWithTheReasonAndAFailureStatus)
{
    if (!TestMain::networkError().empty()) {
        GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
    }
    TempRoot root;
    const int taken = occupy(6107);
    ASSERT_GE(taken, 0) << std::strerror(errno);
    SimDaemon daemon{ZR2S_CORE_SIM};
    ASSERT_TRUE(daemon.start());
    EXPECT_EQ(daemon.waitExit(30000), 1) << daemon.output;
    close(taken);

    EXPECT_NE(daemon.output.find("Init Protocol.."), std::string::npos) << daemon.output;
    EXPECT_NE(daemon.output.find("BOOT: QX3 TCP cannot open port (SW, code 0x00000062)"), std::string::npos)
        << daemon.output; // EADDRINUSE
    EXPECT_NE(daemon.output.find("BOOT: Software related boot issue"), std::string::npos) << daemon.output;
    EXPECT_EQ(daemon.output.find("Ready to accept"), std::string::npos) << daemon.output;
    EXPECT_NE(daemon.output.find("Exiting..."), std::string::npos) << daemon.output;

    const std::string logged = readWholeFile(root.hostPath("/var/log/messages"));
    EXPECT_NE(logged.find("4;SW;0x00000062;BOOT: QX3 TCP cannot open port"), std::string::npos) << logged;
    EXPECT_NE(logged.find("4;SW;0x00000000;BOOT: Software related boot issue"), std::string::npos) << logged;
}

} // namespace

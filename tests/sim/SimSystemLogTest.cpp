#include "SimSystemLog.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "TempRoot.hpp"

namespace {

sockaddr_un addressOf(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// Sends one datagram to path as the daemon's log does; whether it went.
bool sendLine(const std::string& path, const std::string& line)
{
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    const bool sent =
        fd >= 0 && sendto(fd, line.data(), line.size(), 0, reinterpret_cast<const sockaddr*>(&address),
                          sizeof address) == static_cast<ssize_t>(line.size());
    if (fd >= 0) {
        close(fd);
    }
    return sent;
}

// A datagram socket bound at path, as a test that reads the log itself holds one.
int bindAt(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return -1;
    }
    return fd;
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SimSystemLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        root_.makeParent("/dev/log");
        root_.makeParent("/var/log/messages");
    }

    TempRoot root_;
    const std::string socket_ = root_.hostPath("/dev/log");
    const std::string messages_ = root_.hostPath("/var/log/messages");
};

// Stopping files what was sent before it, so no wait is needed; lines keep their form, each on
// its own line whether or not it ended in one.
TEST_F(SimSystemLogTest, FilesEveryLineAsReceivedAndRemovesItsSocketOnStop)
{
    SimSystemLog log;
    ASSERT_EQ(log.start(root_.path()), "");
    ASSERT_TRUE(log.running());
    ASSERT_TRUE(sendLine(socket_, "<132>Jan  1 00:00:00 ezr-core[7]: 4;SW;0x00000000;first"));
    ASSERT_TRUE(sendLine(socket_, "second\n"));
    ASSERT_TRUE(sendLine(socket_, "third"));
    log.stop();

    EXPECT_EQ(readAll(messages_), "<132>Jan  1 00:00:00 ezr-core[7]: 4;SW;0x00000000;first\nsecond\nthird\n");
    EXPECT_FALSE(log.running());
    EXPECT_NE(access(socket_.c_str(), F_OK), 0) << "the socket stays behind";
    log.stop(); // a second stop is harmless
}

// A test that binds the log socket itself keeps receiving every line.
TEST_F(SimSystemLogTest, LeavesASocketSomeoneServesAlone)
{
    const int own = bindAt(socket_);
    ASSERT_GE(own, 0);
    {
        SimSystemLog log;
        EXPECT_EQ(log.start(root_.path()), "");
        EXPECT_FALSE(log.running());
    }
    ASSERT_TRUE(sendLine(socket_, "for the test"));
    char received[64] = {};
    EXPECT_EQ(recv(own, received, sizeof received, MSG_DONTWAIT), 12);
    EXPECT_STREQ(received, "for the test");
    close(own);
}

// The socket file a killed run left behind is nobody's: it is taken over.
TEST_F(SimSystemLogTest, TakesOverTheSocketAnEndedRunLeftBehind)
{
    const int stale = bindAt(socket_);
    ASSERT_GE(stale, 0);
    close(stale); // the file stays, nobody receives
    SimSystemLog log;
    ASSERT_EQ(log.start(root_.path()), "");
    ASSERT_TRUE(sendLine(socket_, "after restart"));
    log.stop();
    EXPECT_EQ(readAll(messages_), "after restart\n");
}

// Without a place for the file nothing is left running and the reason names the path.
TEST_F(SimSystemLogTest, ReportsWhereItCannotFile)
{
    TempRoot bare; // no var/log in it
    SimSystemLog log;
    bare.makeParent("/dev/log");
    const std::string error = log.start(bare.path());
    EXPECT_NE(error.find("/var/log/messages"), std::string::npos) << error;
    EXPECT_FALSE(log.running());
}

} // namespace

#include "SimHidGadget.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "TempRoot.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kReportSize = 64;

int connectHost(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The numbered report of one side: its text, zero-padded.
std::string report(char side, int number)
{
    char text[kReportSize] = {};
    std::snprintf(text, sizeof text, "%c%05d", side, number);
    return std::string(text, sizeof text);
}

// Sends numbered reports until the way to the other side holds no more, also once the bridge
// has taken what it could: how many went.
int flood(int fd, char side)
{
    int sent = 0;
    for (int taken = 1; taken > 0;) {
        taken = 0;
        while (send(fd, report(side, sent).data(), kReportSize, MSG_DONTWAIT | MSG_NOSIGNAL) ==
               static_cast<ssize_t>(kReportSize)) {
            ++sent;
            ++taken;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return sent;
}

// Sends count numbered reports, each within 2 s; how many went.
int sendReports(int fd, char side, int count)
{
    for (int i = 0; i < count; ++i) {
        pollfd room{fd, POLLOUT, 0};
        if (poll(&room, 1, 2000) <= 0 ||
            send(fd, report(side, i).data(), kReportSize, MSG_DONTWAIT | MSG_NOSIGNAL) !=
                static_cast<ssize_t>(kReportSize)) {
            return i;
        }
    }
    return count;
}

// Receives up to count reports, each within 2 s: how many came whole and in their order.
int receiveReports(int fd, char side, int count)
{
    for (int i = 0; i < count; ++i) {
        pollfd ready{fd, POLLIN, 0};
        char packet[2 * kReportSize];
        if (poll(&ready, 1, 2000) <= 0 ||
            recv(fd, packet, sizeof packet, MSG_DONTWAIT) != static_cast<ssize_t>(kReportSize) ||
            std::string(packet, kReportSize) != report(side, i)) {
            return i;
        }
    }
    return count;
}

int openDescriptors()
{
    DIR* directory = opendir("/proc/self/fd");
    if (directory == nullptr) {
        return -1;
    }
    int count = 0;
    while (readdir(directory) != nullptr) {
        ++count;
    }
    closedir(directory);
    return count;
}

class SimHidGadgetTest : public testing::Test {
protected:
    void SetUp() override
    {
        root_.makeParent("/sim/hidg0-host");
        ASSERT_EQ(gadget_.start(path_), "");
        host_ = connectHost(path_);
        ASSERT_GE(host_, 0) << std::strerror(errno);
    }
    void TearDown() override
    {
        gadget_.stop();
        if (host_ >= 0) {
            close(host_);
        }
    }

    TempRoot root_;
    const std::string path_ = root_.hostPath("/sim/hidg0-host");
    SimHidGadget gadget_;
    int host_ = -1;
};

// One side sends until nothing more is taken and does not read: the other side's reports still
// reach it, and once it reads, all it was sent arrives too, whole and in order. Before, one
// thread passed both ways and waited on the side that took nothing.
TEST_F(SimHidGadgetTest, EachDirectionGoesOnWhileTheOtherIsHeldMendsDirectionsWaitingOnEachOther)
{
    struct Case {
        const char* name;
        bool daemonHeld; // else the host does not read
    };
    for (const Case& c : {Case{"the daemon does not read", true}, Case{"the host does not read", false}}) {
        SCOPED_TRACE(c.name);
        gadget_.stop();
        ASSERT_EQ(gadget_.start(path_), "");
        close(host_);
        host_ = connectHost(path_);
        ASSERT_GE(host_, 0);
        const int daemon = gadget_.gadgetEnd();
        const int held = c.daemonHeld ? daemon : host_; // does not read
        const int other = c.daemonHeld ? host_ : daemon;

        const int flooded = flood(other, 'f');
        ASSERT_GT(flooded, 0);
        EXPECT_EQ(sendReports(held, 'a', 100), 100);
        EXPECT_EQ(receiveReports(other, 'a', 100), 100);
        EXPECT_EQ(receiveReports(held, 'f', flooded), flooded);
    }
}

// The stop ends the bridge with both ways full: the host sees the end, the socket is gone and
// every descriptor the gadget held is closed.
TEST_F(SimHidGadgetTest, StopsWithBothWaysFullAndLeavesNothingOpen)
{
    close(host_);
    gadget_.stop();
    const int before = openDescriptors();
    ASSERT_EQ(gadget_.start(path_), "");
    host_ = connectHost(path_);
    ASSERT_GE(host_, 0);
    ASSERT_GT(flood(host_, 'h'), 0);
    ASSERT_GT(flood(gadget_.gadgetEnd(), 'd'), 0);

    // A stop that waits on a side is let go by reading both, so the test ends.
    const int daemon = gadget_.gadgetEnd();
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        gadget_.stop();
        stopped = true;
    });
    const Clock::time_point start = Clock::now();
    while (!stopped && Clock::now() - start < std::chrono::seconds(1)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(stopped.load()) << "the stop waits on a side that takes nothing";
    char drained[kReportSize];
    while (!stopped) {
        recv(daemon, drained, sizeof drained, MSG_DONTWAIT);
        recv(host_, drained, sizeof drained, MSG_DONTWAIT);
    }
    stopper.join();
    EXPECT_FALSE(gadget_.running());
    EXPECT_EQ(gadget_.gadgetEnd(), -1);
    EXPECT_NE(access(path_.c_str(), F_OK), 0) << "the socket stays behind";
    char packet[kReportSize];
    ssize_t n = 0;
    while ((n = recv(host_, packet, sizeof packet, MSG_DONTWAIT)) > 0) {
    }
    // Reset, as its own reports were left unread.
    EXPECT_TRUE(n == 0 || errno == ECONNRESET) << "the host sees no end: " << std::strerror(errno);
    close(host_);
    host_ = -1;
    EXPECT_EQ(openDescriptors(), before);
    gadget_.stop(); // a second stop is harmless
}

// A newer host replaces the one connected; the daemon's reports go to it.
TEST_F(SimHidGadgetTest, ANewerHostTakesOver)
{
    const int newer = connectHost(path_);
    ASSERT_GE(newer, 0);
    char packet[kReportSize];
    // The older one is closed once the newer is taken.
    pollfd ended{host_, POLLIN, 0};
    ASSERT_EQ(poll(&ended, 1, 2000), 1);
    EXPECT_EQ(recv(host_, packet, sizeof packet, MSG_DONTWAIT), 0);
    EXPECT_EQ(sendReports(gadget_.gadgetEnd(), 'd', 3), 3);
    EXPECT_EQ(receiveReports(newer, 'd', 3), 3);
    EXPECT_EQ(sendReports(newer, 'h', 3), 3);
    EXPECT_EQ(receiveReports(gadget_.gadgetEnd(), 'h', 3), 3);
    close(newer);
}

} // namespace

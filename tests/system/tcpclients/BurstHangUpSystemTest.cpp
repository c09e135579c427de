#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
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
#include "SimDaemon.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"
#include "WireBytes.hpp"

namespace {

constexpr size_t kBurstBytes = 128 * 1024;

// What the dead clients' requests in flight take to finish, with room to spare on a machine
// busy with builds and other tests (about 1 s idle, up to 5 s seen so); before, the places
// stayed taken for over a minute. ThreadSanitizer slows every step several times over.
#ifdef ZR2S_TSAN
constexpr long long kFreedWithinMs = 40000;
#else
constexpr long long kFreedWithinMs = 20000;
#endif

struct ProtocolRow {
    const char* name;
    uint16_t port;
    int places;                  // every place the port has for loopback clients
    std::string (*command)(int); // the i-th switch of a burst
    std::string okAnswer;        // what each switch is answered with, as far as it is the same
    std::string probe;           // a newcomer's request
    std::string probeAnswer;     // what its answer holds
};

void PrintTo(const ProtocolRow& row, std::ostream* out)
{
    *out << row.name;
}

std::string qx3Switch(int i)
{
    return "CALL /MEDIA/XP/VIDEO:switch(I" + std::to_string(i % 8 + 1) + ":O" +
           std::to_string(i / 8 % 8 + 1) + ")\n";
}

std::string qx2Switch(int i)
{
    return "{" + std::to_string(i % 8 + 1) + "@" + std::to_string(i / 8 % 8 + 1) + "}";
}

std::string sisTie(int i)
{
    return std::to_string(i % 8 + 1) + "*" + std::to_string(i / 8 % 8 + 1) + "!";
}

std::string burstOf(const ProtocolRow& row)
{
    std::string burst;
    for (int i = 0; burst.size() < kBurstBytes; ++i) {
        burst += row.command(i);
    }
    return burst;
}

void setTimeouts(int fd, int seconds)
{
    const timeval timeout{seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

// Sends the burst, waits until the daemon answers some of it, and resets the connection
// without reading the rest: whether the client had a place and was served. A client turned
// away while the server has yet to let go of a connection just closed tries again.
bool burstAndReset(uint16_t port, const std::string& burst)
{
    for (int attempt = 0; attempt < 40; ++attempt) {
        const int fd = connectLoopback(port);
        if (fd < 0) {
            return false;
        }
        setTimeouts(fd, 20);
        char first = 0;
        const bool served = writeBytes(fd, burst) && recv(fd, &first, 1, 0) == 1;
        if (served) {
            const linger abort{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        close(fd);
        if (served) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The routing as a QX3 client reads it; a connection made while the server has yet to let go
// of one just closed may be turned away, and tries again.
std::string routing()
{
    std::string answer;
    for (int attempt = 0; attempt < 50 && answer.empty(); ++attempt) {
        answer = askQx3("GET /MEDIA/XP/VIDEO.DestinationConnectionStatus");
        if (answer.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return answer;
}

// Whether a new client of the port is answered before the deadline, trying again while it is
// turned away.
bool servedBy(const ProtocolRow& row, Clock::time_point deadline)
{
    while (exchangeOnce(row.port, row.probe, row.probeAnswer).find(row.probeAnswer) == std::string::npos) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Whether as many clients as the port has places are connected and answered together before
// the deadline.
bool everyPlaceServes(const ProtocolRow& row, Clock::time_point deadline)
{
    for (;;) {
        std::vector<int> fds;
        int answered = 0;
        for (int i = 0; i < row.places; ++i) {
            fds.push_back(connectLoopback(row.port));
            if (fds.back() >= 0 &&
                askOver(fds.back(), row.probe, row.probeAnswer).find(row.probeAnswer) != std::string::npos) {
                ++answered;
            }
        }
        for (int fd : fds) {
            if (fd >= 0) {
                close(fd);
            }
        }
        if (answered == row.places) {
            return true;
        }
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

class BurstHangUpSystemTest : public testing::TestWithParam<ProtocolRow> {
protected:
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
        ASSERT_TRUE(daemon_.start());
        ASSERT_TRUE(daemon_.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!"))
            << daemon_.output;
        ASSERT_EQ(askQx3("SET /MEDIA/XP/DEBUGSETTINGS.XpSwitchDelayMs=0"),
                  "pw /MEDIA/XP/DEBUGSETTINGS.XpSwitchDelayMs=0\r\n");
    }

    TempRoot root_;
    SimDaemon daemon_{ZR2S_CORE_SIM};
};

// Clients on every place of the port each send 128 KiB of switches and reset their
// connections without reading. Before, what they sent kept running for minutes into the dead
// sockets and their places stayed taken, so every new client, the front panel's included, was
// turned away; now what waits is dropped, what is in flight finishes, and the places are free
// again at once. A script that sends its lines and half-closes still gets every answer.
TEST_P(BurstHangUpSystemTest, ResetClientsFreeTheirPlacesAtOnceMendsALockOut)
{
    const ProtocolRow& row = GetParam();
    if (const int probe = connectLoopback(row.port); probe < 0) {
        GTEST_SKIP() << "port " << row.port << " not served here (no right to bind it)";
    } else {
        close(probe);
    }
    const std::string burst = burstOf(row);
    const long residentBefore = residentKiBOf(daemon_.pid());

    std::atomic<int> served{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < row.places; ++i) {
        clients.emplace_back([&] { served += burstAndReset(row.port, burst) ? 1 : 0; });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    ASSERT_EQ(served.load(), row.places) << "every place took a burst";

    // A newcomer is served, and then so many at once as there are places: the dead clients
    // hold none any more.
    const Clock::time_point hungUp = Clock::now();
    const Clock::time_point giveUp = hungUp + std::chrono::seconds(60);
    const bool newcomer = servedBy(row, giveUp);
    const auto firstServed = millisecondsSince(hungUp);
    const bool everyPlace = newcomer && everyPlaceServes(row, giveUp);
    const auto allServed = millisecondsSince(hungUp);
    std::printf("%s, %d clients reset their bursts: a new client served after %lld ms, every place after "
                "%lld ms\n",
                row.name, row.places, firstServed, allServed);
    EXPECT_TRUE(newcomer) << "turned away for a minute";
    EXPECT_TRUE(everyPlace) << "places still taken after a minute";
    EXPECT_LT(allServed, kFreedWithinMs) << "new clients waited for the dead clients' bursts";

    const std::string settled = routing();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(routing(), settled) << "the dead clients' switches still run";
    EXPECT_NE(settled.find("DestinationConnectionStatus=I"), std::string::npos) << settled;
    std::printf("%s: RSS %ld KiB before the bursts, %ld KiB after them\n", row.name, residentBefore,
                residentKiBOf(daemon_.pid()));

    // A script that sends its lines and shuts its sending side gets an answer to each.
    const int fd = connectLoopback(row.port);
    ASSERT_GE(fd, 0);
    setTimeouts(fd, 20);
    std::string lines;
    for (int i = 0; i < 200; ++i) {
        lines += row.command(i * 7);
    }
    ASSERT_TRUE(writeBytes(fd, lines));
    ASSERT_EQ(shutdown(fd, SHUT_WR), 0);
    std::string received;
    char buffer[4096];
    for (ssize_t n = recv(fd, buffer, sizeof buffer, 0); n > 0; n = recv(fd, buffer, sizeof buffer, 0)) {
        received.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    int answers = 0;
    for (size_t at = received.find(row.okAnswer); at != std::string::npos;
         at = received.find(row.okAnswer, at + 1)) {
        ++answers;
    }
    EXPECT_EQ(answers, 200) << received.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, BurstHangUpSystemTest,
    testing::Values(ProtocolRow{"Qx3", 6107, 17, &qx3Switch, "mO /MEDIA/XP/VIDEO:switch=OK\r\n",
                                "GET /MEDIA/XP/VIDEO.DestinationConnectionStatus\n",
                                "DestinationConnectionStatus="},
                    ProtocolRow{"Qx2", 10001, 16, &qx2Switch, "(O0", "{GETSIZE}", "(SIZE=8x8)"},
                    ProtocolRow{"Sis", 23, 16, &sisTie, "OUT0", "I", "V8X8 A8X8"}),
    [](const testing::TestParamInfo<ProtocolRow>& row) { return std::string(row.param.name); });

} // namespace

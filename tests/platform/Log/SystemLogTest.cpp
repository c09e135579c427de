/*
 * Checks SystemLog lines as they leave a LogPool. The fixture binds a DatagramReceiver at dev/log
 * in a temporary root and builds the pool on that path, so every datagram can be compared exactly
 * with isSyslogLine. The tests cover the priority number, the level mapping, the cut at
 * SystemLog::kLineSize, the shared minimum level, a missing or full socket, and lines from several
 * threads at once.
 */
#include "Log/SystemLog.hpp"

#include <gtest/gtest.h>
#include <syslog.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Log/LogPool.hpp"
#include "Log/StdoutLog.hpp"
#include "LogTestSupport.hpp"
#include "TempRoot.hpp"

namespace {

using namespace std::chrono_literals;

// An independent pool whose socket is a receiver at dev/log under a temporary root.
struct SyslogFixture : testing::Test {
    TempRoot root;
    std::unique_ptr<DatagramReceiver> receiver;
    std::unique_ptr<LogPool> pool;
    Log* core = nullptr;

    void SetUp() override
    {
        root.makeParent("/dev/log");
        // The receiver is bound before the pool is made, because a pool built with no socket
        // present never delivers, as WithoutASyslogSocketLinesAreLostQuietly shows.
        receiver = std::make_unique<DatagramReceiver>(root.hostPath("/dev/log"));
        ASSERT_TRUE(receiver->isBound());
        pool = std::make_unique<LogPool>(root.hostPath("/dev/log").c_str());
        core = pool->getLog("ezr-core", LOG_LOCAL0);
        ASSERT_NE(core, nullptr);
    }
    void TearDown() override
    {
        // The minimum levels are static and MinimumLevelDropsLowerLevelsForBothLogKinds changes
        // them, so each test resets both to the default of 0.
        SystemLog::setMinimumLevel(0);
        StdoutLog::setMinimumLevel(0);
    }
    // Logs one line at level and returns whether it arrived.
    bool sent(int level)
    {
        core->log(level, "T", 0, "level %d", level);
        // 100 ms is long enough for a local datagram; false means the level was dropped.
        return receiver->next(100).has_value();
    }
};

struct LineCase {
    int level;
    const char* source;
    uint32_t code;
    const char* priority;
    const char* prefix; // what follows the ident
};

class SystemLogLine : public SyslogFixture, public testing::WithParamInterface<LineCase> {};

TEST_P(SystemLogLine, IsOneDatagramInSyslogForm)
{
    const LineCase& c = GetParam();
    const time_t before = time(nullptr);
    core->log(c.level, c.source, c.code, "client %s gone after %d s", "192.168.0.10", 42);
    const time_t after = time(nullptr);
    const auto datagram = receiver->next();
    ASSERT_TRUE(datagram.has_value());
    EXPECT_TRUE(isSyslogLine(*datagram, before, after, c.priority,
                             identPrefix("ezr-core") + c.prefix + "client 192.168.0.10 gone after 42 s"));
    EXPECT_FALSE(receiver->next(0).has_value()) << "one call, one datagram";
}

// The priority is the facility plus a severity. local0 is 128, so level 3 gives <131>, 0 gives
// <135>, 1 gives <133> and 2 gives <132>. Level 4 and any higher level, up to INT_MAX, give <128>
// with the level shown as 4.
INSTANTIATE_TEST_SUITE_P(Levels, SystemLogLine,
                         testing::Values(LineCase{3, "TCP", 5, "<131>", "3;TCP;0x00000005;"},
                                         LineCase{0, "DB", 0, "<135>", "0;DB;0x00000000;"},
                                         LineCase{1, "HW", 0x10, "<133>", "1;HW;0x00000010;"},
                                         LineCase{2, "EDID", 0xDEADBEEF, "<132>", "2;EDID;0xDEADBEEF;"},
                                         LineCase{4, "SW", 1, "<128>", "4;SW;0x00000001;"},
                                         LineCase{9, "IP", 2, "<128>", "4;IP;0x00000002;"},
                                         LineCase{INT_MAX, "IP", 2, "<128>", "4;IP;0x00000002;"}));

TEST_F(SyslogFixture, TheFacilityIsOredIntoThePriority)
{
    Log* health = pool->getLog("HEALTH", LOG_LOCAL3);
    const time_t before = time(nullptr);
    health->log(2, "FAN", 3, "fan %d stalled", 1);
    const auto datagram = receiver->next();
    ASSERT_TRUE(datagram.has_value());
    // local3 is 152 and level 2 maps to severity 4, which gives 156.
    EXPECT_TRUE(isSyslogLine(*datagram, before, time(nullptr), "<156>",
                             identPrefix("HEALTH") + "2;FAN;0x00000003;fan 1 stalled"));
}

class SystemLogCut : public SyslogFixture, public testing::WithParamInterface<size_t> {};

// The line before the message: "<131>" + 16-character time stamp + ident + "3;TCP;0x00000005;".
size_t prefixLength()
{
    // The stamp is 16 characters and "3;TCP;0x00000005;" is 17, so the message fills the rest of
    // lineLength.
    return 5 + 16 + identPrefix("ezr-core").size() + 17;
}

TEST_P(SystemLogCut, LinesOf256CharactersOrMoreAreCutTo255AndANul)
{
    const size_t lineLength = GetParam();
    ASSERT_GT(lineLength, prefixLength());
    const std::string message(lineLength - prefixLength(), 'm');
    const time_t before = time(nullptr);
    core->log(3, "TCP", 5, "%s", message.c_str());
    const time_t after = time(nullptr);
    const auto datagram = receiver->next();
    ASSERT_TRUE(datagram.has_value());

    std::string expected = identPrefix("ezr-core") + "3;TCP;0x00000005;" + message;
    // Below kLineSize the datagram carries the whole line with no NUL added.
    if (lineLength < SystemLog::kLineSize) {
        ASSERT_EQ(datagram->size(), lineLength);
    } else {
        ASSERT_EQ(datagram->size(), SystemLog::kLineSize);
        EXPECT_EQ(datagram->back(), '\0');
        // expected leaves out the 21 characters of "<131>" and the stamp. So ident, prefix and
        // message keep kLineSize - 22 characters, and the NUL brings the datagram to exactly
        // kLineSize bytes.
        expected.resize(SystemLog::kLineSize - 1 - 21);
        expected.push_back('\0');
    }
    EXPECT_TRUE(isSyslogLine(*datagram, before, after, "<131>", expected));
}

// The lengths straddle kLineSize, and one goes far beyond it.
INSTANTIATE_TEST_SUITE_P(Lengths, SystemLogCut, testing::Values(200, 254, 255, 256, 257, 300, 5000));

TEST_F(SyslogFixture, MinimumLevelDropsLowerLevelsForBothLogKinds)
{
    EXPECT_FALSE(sent(-1)) << "below the default minimum of 0";
    EXPECT_TRUE(sent(0));

    // setLevel returns true when it accepts the level; from then on, levels 0 and 1 are dropped.
    ASSERT_TRUE(pool->setLevel(2));
    EXPECT_FALSE(sent(0));
    EXPECT_FALSE(sent(1));
    EXPECT_TRUE(sent(2));
    EXPECT_TRUE(sent(3));

    // 5, -1 and INT_MAX are refused, so from these cases the accepted range is at most 0 to 4.
    for (int refused : {5, -1, INT_MAX}) {
        EXPECT_FALSE(pool->setLevel(refused)) << refused;
    }
    EXPECT_FALSE(sent(1)) << "a refused level leaves the minimum as it was";
    EXPECT_TRUE(sent(2));

    // The same minimum also drops StdoutLog lines, so the console keeps only the level 2 line.
    testing::internal::CaptureStdout();
    StdoutLog console("console");
    console.log(1, "T", 0, "dropped");
    console.log(2, "T", 0, "kept");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("dropped"), std::string::npos);
    EXPECT_NE(printed.find("kept"), std::string::npos);

    ASSERT_TRUE(pool->setLevel(0));
    EXPECT_TRUE(sent(0));
}

TEST_F(SyslogFixture, WithoutASyslogSocketLinesAreLostQuietly)
{
    // The pool is made while nothing exists at this path.
    LogPool orphan(root.hostPath("/dev/missing").c_str());
    Log* log = orphan.getLog("ezr-core", LOG_LOCAL0);
    log->log(3, "TCP", 0, "nobody listens");
    DatagramReceiver late(root.hostPath("/dev/missing"));
    log->log(3, "TCP", 0, "still nobody");
    // A receiver bound afterwards gets nothing, showing the pool does not retry connecting.
    EXPECT_FALSE(late.next(100).has_value()) << "the socket stays unconnected";
}

TEST_F(SyslogFixture, AFullSyslogQueueLosesLinesInsteadOfBlocking)
{
    // Nobody reads the receiver: its queue fills after a few lines.
    auto logging = std::async(std::launch::async, [this] {
        for (int i = 0; i < 2000; ++i) {
            core->log(1, "T", 0, "line %d", i);
        }
    });
    // Nobody reads the 2000 lines, so a log call that waited on the full queue would block the
    // task; ten seconds bounds that wait.
    const bool finished = logging.wait_for(10s) == std::future_status::ready;
    EXPECT_TRUE(finished) << "a log call blocked on the full socket";
    if (!finished) {
        receiver->close(); // a blocked write then fails and the task ends
    }
    // The task captures this, so it must finish before the fixture is torn down.
    logging.wait();
}

TEST_F(SyslogFixture, LinesOfConcurrentThreadsStayWhole)
{
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::atomic<bool> done{false};
    std::vector<std::string> received;
    // Only the drain thread touches received until it is joined, so no lock is needed. After done
    // is set, it keeps reading until 50 ms pass with nothing.
    std::thread drain([&] {
        while (!done) {
            if (auto datagram = receiver->next(10)) {
                received.push_back(*datagram);
            }
        }
        while (auto datagram = receiver->next(50)) {
            received.push_back(*datagram);
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([this, t] {
            for (int i = 0; i < kLines; ++i) {
                core->log(2, "MT", static_cast<uint32_t>(t), "thread %d line %03d end", t, i);
                std::this_thread::yield();
            }
        });
    }
    for (std::thread& w : writers) {
        w.join();
    }
    done = true;
    drain.join();

    // A full queue may drop lines, so the test requires only a non-empty result, not all 800.
    ASSERT_FALSE(received.empty());
    std::set<std::string> seen;
    for (const std::string& line : received) {
        const size_t body = line.find(identPrefix("ezr-core"));
        ASSERT_NE(body, std::string::npos) << line;
        int code = -1;
        int thread = -2;
        int index = -1;
        char tail[8] = {};
        const std::string rest = line.substr(body + identPrefix("ezr-core").size());
        // %1d reads the thread number as a single digit from the code, which works while kThreads
        // stays below 10. tail must read "end", proving the line was neither cut nor merged with
        // another.
        ASSERT_EQ(std::sscanf(rest.c_str(), "2;MT;0x0000000%1d;thread %d line %3d %3s", &code, &thread,
                              &index, tail),
                  4)
            << line;
        EXPECT_EQ(code, thread) << line;
        EXPECT_EQ(std::string(tail), "end") << line;
        // A repeated body would mean a line was delivered twice.
        EXPECT_TRUE(seen.insert(rest).second) << "duplicate " << line;
    }
}

} // namespace

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Eventually.hpp"
#include "SimControlClient.hpp"
#include "SimDaemon.hpp"
#include "SystemTestText.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"

namespace {

[[maybe_unused]] const bool isolated = TestMain::useNetworkNamespace();

class BoardLinkSystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
        ASSERT_TRUE(daemon_.start());
        ASSERT_TRUE(daemon_.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!"))
            << daemon_.output;
    }

    std::string systemLog() const { return readWholeFile(root_.hostPath("/var/log/messages")); }
    // Lines of the relay for a type (the process id left out).
    size_t dropped(unsigned type) const
    {
        char part[96];
        std::snprintf(part, sizeof part, "RELAY;0x%08X;Dropped message. No receiver found.", type);
        return countOf(systemLog(), part);
    }
    // Boot configuration requests logged for a port ("I1").
    size_t bootRequests(const std::string& port) const
    {
        return countOf(systemLog(), "BootConfigRequest for " + port + " port:");
    }
    // Every port of the frame has asked for its boot configuration.
    bool allPortsHeard() const
    {
        const std::string log = systemLog();
        for (int n = 1; n <= 8; ++n) {
            for (const char* side : {"I", "O"}) {
                const std::string port = side + std::to_string(n);
                if (log.find("BootConfigRequest for " + port + " port:") == std::string::npos) {
                    return false;
                }
            }
        }
        return true;
    }
    std::string control(const std::string& line) const { return simControl(root_.path(), line); }
    long residentKiB() const
    {
        std::ifstream status("/proc/" + std::to_string(daemon_.pid()) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmRSS:", 0) == 0) {
                return std::stol(line.substr(6));
            }
        }
        return -1;
    }

    TempRoot root_;
    SimDaemon daemon_{ZR2S_CORE_SIM};
};

TEST_F(BoardLinkSystemTest, EveryPortsFramesReachTheLogAndPlugAndUnplugFollow)
{
    // All 16 ports talk; their boot configurations, identities and statuses have a receiver,
    // so none is logged as dropped.
    ASSERT_TRUE(eventuallyLogged([&] { return allPortsHeard(); })) << systemLog();
    EXPECT_EQ(dropped(53), 0u);
    EXPECT_EQ(dropped(54), 0u);
    EXPECT_EQ(dropped(52), 0u);
    for (const char* slot : {"in 0", "in 1", "out 0", "out 1"}) {
        EXPECT_EQ(control(std::string("board ") + slot + " unplug"), "OK");
    }
    // A status may have been on its way; after that the boards stay quiet.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string sent = control("board in 0 0 counters");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::string later = control("board in 0 0 counters");
    EXPECT_EQ(later.substr(0, later.find(" bytesIn")), sent.substr(0, sent.find(" bytesIn")))
        << "unplugged boards send nothing";
    EXPECT_EQ(control("board"), "OK IB1:empty IB2:empty OB1:empty OB2:empty");
    EXPECT_EQ(control("slot in 0"), "OK empty");

    std::vector<size_t> before;
    for (const char* port : {"I1", "I2", "I3", "I4"}) {
        before.push_back(bootRequests(port));
    }
    EXPECT_EQ(control("board in 0 plug"), "OK");
    ASSERT_TRUE(eventuallyLogged([&] {
        return bootRequests("I1") > before[0] && bootRequests("I2") > before[1] &&
               bootRequests("I3") > before[2] && bootRequests("I4") > before[3];
    })) << "every port of IB1 talks again";
    EXPECT_EQ(control("slot in 0"), "OK fitted");
}

TEST_F(BoardLinkSystemTest, ProtologSubscribesOverQx3)
{
    EXPECT_EQ(askQx3("CALL /SYS/IB1/PORT1/PROTOLOG:changeSubscriptions(abc)"),
              "mE /SYS/IB1/PORT1/PROTOLOG:changeSubscriptions %E004: Invalid value\r\n");
    EXPECT_EQ(askQx3("CALL /SYS/IB1/PORT1/PROTOLOG:subscribeAll()"),
              "mO /SYS/IB1/PORT1/PROTOLOG:subscribeAll=\r\n");
    const std::string ids = askQx3("GET /SYS/IB1/PORT1/PROTOLOG.SubscribedIds");
    EXPECT_EQ(
        ids,
        "pr /SYS/IB1/PORT1/PROTOLOG.SubscribedIds=1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;"
        "23;24;2\r\n");
}

// One burst on I1: a good boot configuration, a frame starting 01 02, a type-0 frame, a good
// frame of a type nothing receives. Each dropped frame ends its pass unlogged; the good frame
// behind them goes with the passes that follow.
TEST_F(BoardLinkSystemTest, DamagedFramesInABurstEndThePassAndTheGoodOnesFollowLater)
{
    ASSERT_TRUE(eventuallyLogged([&] { return allPortsHeard(); })) << systemLog();
    const size_t reports = countOf(systemLog(), "BootConfigRequest for I1 port: [hasBootDone=0,");
    // 54 {isOutput: true}, 01 02 ..., type 0 {08 01}, 60 {}.
    EXPECT_EQ(control("board in 0 0 raw 023F0436080100 010203340800 02090103080100 023C023C00"), "OK");
    ASSERT_TRUE(eventuallyLogged([&] { return dropped(60) == 1; })) << systemLog();
    EXPECT_EQ(countOf(systemLog(), "BootConfigRequest for I1 port: [hasBootDone=0,"), reports + 1);
    EXPECT_EQ(systemLog().find("Dropped frame"), std::string::npos) << systemLog();
}

// A board log entry of about 900 bytes on the wire, logged as "<tag>;0x0000000<n>;": five
// of them overfill the 4 KiB input ring.
std::string longLogEntry(const std::string& tag, int number)
{
    return "board in 0 0 logentry 3 " + std::to_string(number) + " " + tag + " " +
           std::string(900, static_cast<char>('a' + number));
}

// Mends a link that stopped for good: a dropped frame ends a relay pass, and frames left behind
// it filled the input ring, after which the link thread read nothing more from the board, so no
// frame arrived to start the next pass and nothing was sent to the board either. One damaged
// frame ahead of a ring-filling burst never did it (each later arrival brings a pass); a noisy
// stretch of short broken frames, more than the frames behind them, did.
TEST_F(BoardLinkSystemTest, DroppedFramesAheadOfABurstThatFillsTheInputRingNoLongerStopTheLink)
{
    ASSERT_TRUE(eventuallyLogged([&] { return allPortsHeard(); })) << systemLog();
    EXPECT_EQ(control("board in 0 0 damage tx header"), "OK");
    EXPECT_EQ(control("board in 0 0 logentry 3 9 DAMAGED x"), "OK sent");
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(control(longLogEntry("ONEDROP", n)), "OK sent");
    }
    ASSERT_TRUE(eventuallyLogged([&] { return countOf(systemLog(), ";ONEDROP;") == 5; })) << systemLog();

    std::string noise = "board in 0 0 raw";
    for (int i = 0; i < 40; ++i) {
        noise += " 070700"; // dropped as too short
    }
    EXPECT_EQ(control(noise), "OK");
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(control(longLogEntry("NOISY", n)), "OK sent");
    }
    ASSERT_TRUE(eventuallyLogged([&] { return countOf(systemLog(), ";NOISY;") == 5; }))
        << countOf(systemLog(), ";NOISY;") << " of 5; board " << control("board in 0 0 counters");
    for (int n = 1; n <= 5; ++n) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X;", n);
        EXPECT_EQ(countOf(systemLog(), std::string(";NOISY;") + code), 1u) << n;
    }
    EXPECT_EQ(countOf(systemLog(), ";DAMAGED;"), 0u);

    // The board hears the core again.
    const std::string before = control("board in 0 0 minlevel");
    const unsigned sent = static_cast<unsigned>(std::stoul(before.substr(5)));
    EXPECT_EQ(askQx3("SET /SYS/IB1/PORT1/LOG.LogMinimumLevel=notice"),
              "pw /SYS/IB1/PORT1/LOG.LogMinimumLevel=NOTICE\r\n");
    ASSERT_TRUE(eventually([&] {
        return control("board in 0 0 minlevel") == "OK 1 " + std::to_string(sent + 1);
    })) << control("board in 0 0 minlevel");
}

TEST_F(BoardLinkSystemTest, GarbageStreamKeepsMemoryBoundedAndTheLinkAlive)
{
    ASSERT_TRUE(eventuallyLogged([&] { return allPortsHeard(); }));
    const long before = residentKiB();
    for (const char* port : {"0", "1", "2", "3"}) {
        EXPECT_EQ(control(std::string("board in 1 ") + port + " damage tx endless"), "OK");
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long during = residentKiB();
    EXPECT_LT(during - before, 8 * 1024) << "KiB grown while four ports stream garbage";
    for (const char* port : {"0", "1", "2", "3"}) {
        control(std::string("board in 1 ") + port + " damage tx none");
    }
    const size_t requests = bootRequests("I5");
    EXPECT_EQ(control("board in 1 plug"), "OK");
    ASSERT_TRUE(eventuallyLogged([&] { return bootRequests("I5") > requests; })) << "the ports talk again";
    EXPECT_NE(systemLog().find("IO;0x000000A0;Maximum fragment count exceeded."), std::string::npos);
}

} // namespace

/*
 * Boots one simulated daemon on frame row 29 for the whole suite and waits until three board ports
 * have had their boot configuration answered. Each test then plugs a source or sets a status
 * reading through the sim control channel. It checks the lines that the board port's protocol log
 * reports to a client on port 6107. SetUpTestSuite sets booted_; SetUp skips every test without a
 * network namespace of our own and fails it if the boot did not complete. watch sets the log
 * node's subscriptions over QX3 before a new client opens the node.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Eventually.hpp"
#include "SimControlClient.hpp"
#include "SimDaemon.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"

namespace {

[[maybe_unused]] const bool isolated = TestMain::useNetworkNamespace();

// Row 29: IB1 and OB1 hold HDMI ports, IB2 and OB2 DisplayPort ones.
constexpr const char* mixedFrame = "29";

// One daemon for the suite; a client watches what the first port of each input board receives
// through the port's protocol log.
class BoardMediaSystemTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Nothing is started here, and daemon_ stays null; SetUp skips each test on the same
        // condition before anything could use it.
        if (!TestMain::networkError().empty()) {
            return;
        }
        root_ = std::make_unique<TempRoot>();
        daemon_ = std::make_unique<SimDaemon>(ZR2S_CORE_SIM);
        // The steps are chained with &&, so once one fails, the later port waits are not attempted
        // and booted_ stays false.
        booted_ = daemon_->start({{"ZR2S_SIM_FRAME", mixedFrame}}) &&
                  daemon_->waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!");
        // A report a board sends before its link is in step may be dropped: start once the
        // ports the tests use have had their boot configuration answered.
        for (const char* port : {"in 0 0", "in 0 1", "in 1 0"}) {
            // Each port is polled for up to 30000 ms, so a slow boot can take up to 90 s here
            // after the ready line.
            booted_ =
                booted_ &&
                eventually(
                    [port] {
                        return control(std::string("board ") + port + " bootconfig").find("answered=yes") !=
                               std::string::npos;
                    },
                    30000);
        }
    }
    static void TearDownTestSuite()
    {
        // Resets the daemon before the root it was started with, the reverse of the order they
        // were made in.
        daemon_.reset();
        root_.reset();
    }
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
        // Reaching this line means a namespace exists, so SetUpTestSuite did create daemon_ and
        // its output can be printed.
        ASSERT_TRUE(booted_) << daemon_->output;
    }

    static std::string control(const std::string& line) { return simControl(root_->path(), line); }
    // A client that sees every message of the types that board port receives ("IB1/PORT1").
    static std::unique_ptr<DaemonClient> watch(const std::string& port, std::initializer_list<int> types)
    {
        // For example, "IB1/PORT1" gives "/SYS/IB1/PORT1/PROTOLOG".
        const std::string node = "/SYS/" + port + "/PROTOLOG";
        for (const int type : types) {
            EXPECT_EQ(askQx3("CALL " + node + ":changeSubscriptions(" + std::to_string(type) + ")"),
                      "mO " + node + ":changeSubscriptions=OK\r\n");
        }
        auto client = std::make_unique<DaemonClient>(6107);
        EXPECT_TRUE(client->connected());
        EXPECT_EQ(client->ask("OPEN " + node + "\n", "\r\n"), "o- " + node + "\r\n");
        return client;
    }
    static bool received(DaemonClient& client, const std::string& port, const std::string& line)
    {
        // The whole CHG line must arrive within 5000 ms, with the expected text as the complete
        // value after "ReceivedMessage=".
        return client.reads("CHG /SYS/" + port + "/PROTOLOG.ReceivedMessage=" + line + "\r\n", 5000);
    }

    static std::unique_ptr<TempRoot> root_;
    static std::unique_ptr<SimDaemon> daemon_;
    static bool booted_;
};

std::unique_ptr<TempRoot> BoardMediaSystemTest::root_;
std::unique_ptr<SimDaemon> BoardMediaSystemTest::daemon_;
bool BoardMediaSystemTest::booted_ = false;

TEST_F(BoardMediaSystemTest, APluggedSourceReachesTheDaemonAsVideoAndAudioStatus)
{
    const auto client = watch("IB1/PORT1", {42, 84});
    // VIC 5 is answered as 1920x1080i; the status lines checked below follow from it: 1125 total
    // lines, a 74.25 pixel clock and interlaced scan.
    EXPECT_EQ(control("source plug IB1/1 format=VIC5 hdcp=2 type=1"), "OK 1920x1080i vic=5");
    EXPECT_TRUE(received(*client, "IB1/PORT1", "ID 42 VALID Message")) << client->received;
    for (const char* line : {"signalPresent: true", "signalType: SignalType_Hdmi", "totalY: 1125",
                             "pixelClock: 74.25", "scan: Scan_Interlaced", "hdcp2StreamType: 1",
                             "ID 84 VALID Message", "samplingFreq: SamplingFreq_48"}) {
        EXPECT_TRUE(received(*client, "IB1/PORT1", line)) << line << "\n" << client->received;
    }
    // After the clear, the unplug checks can only match lines the client reads from now on, not
    // the plug's earlier status.
    client->received.clear();
    // "in 0 0" names the same port as IB1/1; the client watching IB1/PORT1 sees the unplug.
    EXPECT_EQ(control("source unplug in 0 0"), "OK");
    EXPECT_TRUE(received(*client, "IB1/PORT1", "connected: false")) << client->received;
    EXPECT_TRUE(received(*client, "IB1/PORT1", "signalPresent: false")) << client->received;
}

TEST_F(BoardMediaSystemTest, ADisplayPortSourceBringsItsLinkAndTiming)
{
    const auto client = watch("IB2/PORT1", {42});
    // VIC 97 is answered as 3840x2160p; lanes=4 shows up as DpLaneCount_4, with 4400 total pixels
    // per line and vSyncFrequency 600.
    EXPECT_EQ(control("source plug IB2/1 format=VIC97 lanes=4"), "OK 3840x2160p vic=97");
    for (const char* line :
         {"signalType: SignalType_Dp", "dpLinkRate: DpLinkRate_HBR2", "dpLaneCount: DpLaneCount_4",
          "hNumberOfTotalPixels: 4400", "vSyncFrequency: 600"}) {
        EXPECT_TRUE(received(*client, "IB2/PORT1", line)) << line << "\n" << client->received;
    }
}

TEST_F(BoardMediaSystemTest, StatusReadingsReachTheDaemonAndStay)
{
    const auto client = watch("IB1/PORT2", {52});
    EXPECT_EQ(control("status IB1/2 temperature=45 power3V3=330"), "OK");
    EXPECT_TRUE(received(*client, "IB1/PORT2", "temperature: 45")) << client->received;
    EXPECT_TRUE(received(*client, "IB1/PORT2", "power3V3: 330")) << client->received;
    // The next periodic status keeps the reading.
    client->received.clear();
    // Nothing was set again after the clear, so this match can only come from a later periodic
    // status that still carries 45.
    EXPECT_TRUE(received(*client, "IB1/PORT2", "temperature: 45")) << client->received;
}

} // namespace

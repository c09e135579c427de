#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Eventually.hpp"
#include "SimControlClient.hpp"
#include "SimDaemon.hpp"
#include "SystemTestText.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"

namespace {

[[maybe_unused]] const bool isolated = TestMain::useNetworkNamespace();

// Row 29: IB1 and OB1 hold HDMI ports, IB2 and OB2 DisplayPort ones.
constexpr const char* mixedFrame = "29";

// The index of the first entry at or after from that starts with head; -1 when none does.
int indexOf(const std::vector<std::string>& entries, const std::string& head, int from = 0)
{
    for (size_t i = static_cast<size_t>(from); i < entries.size(); ++i) {
        if (entries[i].rfind(head, 0) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The index of the last entry before end that starts with head; -1 when none does.
int lastIndexBefore(const std::vector<std::string>& entries, const std::string& head, int end)
{
    for (int i = std::min(end, static_cast<int>(entries.size())) - 1; i >= 0; --i) {
        if (entries[static_cast<size_t>(i)].rfind(head, 0) == 0) {
            return i;
        }
    }
    return -1;
}

class SimDaemonSuite : public testing::Test {
protected:
    static std::string control(const std::string& line) { return simControl(root_->path(), line); }
    // The value of a GET, without the line's head and end.
    static std::string get(const std::string& path) { return qx3Value(path); }
    static std::string systemLog() { return readWholeFile(root_->hostPath("/var/log/messages")); }
    static bool logHas(const std::string& text)
    {
        return eventuallyLogged([&] { return systemLog().find(text) != std::string::npos; });
    }
    static std::string boardLog(const std::string& port) { return control("board " + port + " log"); }
    static std::string bootConfig(const std::string& port)
    {
        return control("board " + port + " bootconfig");
    }
    // Whether the board took an answer and every request it sent was answered: an ignored first
    // request leaves one answer short for good, a slow answer (the board repeats every 500 ms)
    // only for a while.
    static bool everyRequestAnswered(const std::string& state)
    {
        unsigned requests = 0;
        unsigned answers = 0;
        return std::sscanf(state.c_str(), "OK requests=%u answers=%u", &requests, &answers) == 2 &&
               state.find(" answered=yes ") != std::string::npos && requests >= 1 && answers == requests;
    }
    // Whether the port's board took an answer with ack and then got its initial settings.
    static bool settled(const std::string& port)
    {
        const std::vector<std::string> entries = entriesOf(boardLog(port));
        int acked = -1;
        for (size_t i = 0; i < entries.size() && acked < 0; ++i) {
            if (entries[i].rfind("54:", 0) == 0 && entries[i].find("ack: true") != std::string::npos) {
                acked = static_cast<int>(i);
            }
        }
        // An input's initial settings end with its mute; an output's with the HDCP decision,
        // as its mute goes out only on a change.
        return acked >= 0 &&
               (indexOf(entries, "96:mute: false", acked) > acked ||
                indexOf(entries, "96:hdcpMode", acked) > acked) &&
               indexOf(entries, "31:", acked) > acked;
    }

    static bool startDaemon(const std::string& world)
    {
        if (!world.empty()) {
            root_->writeFile("/sim/world", world);
        }
        daemon_ = new SimDaemon(ZR2S_CORE_SIM);
        return daemon_->start({{"ZR2S_SIM_FRAME", mixedFrame}}) &&
               daemon_->waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!") && boardsUpdated();
    }
    // OB2's odd digests differ from the package: the run loop's first pass reprograms it. The
    // tests start once that is over and the boards run again.
    static bool boardsUpdated()
    {
        // The boot's verdict comes last of the evaluation's lines, whichever it is.
        const bool judged = eventuallyLogged([] {
            const std::string log = systemLog();
            return log.find("Bootloader: No IO port firmware update needed.") != std::string::npos ||
                   log.find("Firmware update needed.") != std::string::npos;
        });
        if (!judged) {
            return false;
        }
        if (systemLog().find("Bootloader: port update needed.") == std::string::npos) {
            return true;
        }
        return daemon_->waitFor("\nUpdating IO ports ", 120000) && daemon_->waitFor("\n", 5000);
    }
    static void stopDaemon()
    {
        delete daemon_;
        daemon_ = nullptr;
        delete root_;
        root_ = nullptr;
    }

    static TempRoot* root_;
    static SimDaemon* daemon_;
};

TempRoot* SimDaemonSuite::root_ = nullptr;
SimDaemon* SimDaemonSuite::daemon_ = nullptr;

// One daemon for the suite, its boards with different firmware: IB1 current, IB2 old (no
// protocol version, no digests), OB1 reporting the other kind, OB2 with 19-byte digests.
class IoCoreSystemTest : public SimDaemonSuite {
protected:
    static constexpr const char* world = "board in 1 firmware old\n"
                                         "board out 0 firmware flags wrong\n"
                                         "board out 1 firmware digests 19\n";

    static void SetUpTestSuite()
    {
        if (!TestMain::networkError().empty()) {
            return;
        }
        root_ = new TempRoot();
        booted_ = startDaemon(world);
    }
    static void TearDownTestSuite() { stopDaemon(); }
    static bool restart()
    {
        if (daemon_ == nullptr || !daemon_->press('q') || daemon_->waitExit(30000) != 0) {
            return false;
        }
        delete daemon_;
        daemon_ = new SimDaemon(ZR2S_CORE_SIM);
        booted_ = daemon_->start({{"ZR2S_SIM_FRAME", mixedFrame}}) &&
                  daemon_->waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!") &&
                  boardsUpdated();
        return booted_;
    }
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
        ASSERT_TRUE(booted_) << daemon_->output;
    }

    static bool booted_;
};

bool IoCoreSystemTest::booted_ = false;

TEST_F(IoCoreSystemTest, BoardsReportTheirFirmwareAndGetAckThenSettings)
{
    ASSERT_TRUE(logHas("BootConfigRequest for I1 port: [hasBootDone=1,isBootDone=1,hasNewFw=1,"))
        << systemLog();
    const std::string log = systemLog();
    EXPECT_NE(log.find("BootConfigRequest sent for I1 board (SiiFw=0,DpFw=0)"), std::string::npos) << log;
    for (const char* board : {"IB1", "OB1"}) {
        EXPECT_EQ(countOf(log, std::string("BootConfigRequest protocol version: 1 received for ") + board),
                  1u);
        const std::regex digest(
            std::string("(Stm32|Sii9396|Mcdp|Asic) firmware hash [0-9A-F]{40} received for ") + board);
        EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), digest), std::sregex_iterator()),
                  4)
            << board << "\n"
            << log;
    }
    // The answers to a board that reported its version carry ack; the initial settings follow.
    for (const char* port : {"in 0 0", "in 0 3", "out 1 2"}) {
        SCOPED_TRACE(port);
        ASSERT_TRUE(eventually([&] { return bootConfig(port).find(" answered=yes ") != std::string::npos; }))
            << bootConfig(port);
        EXPECT_NE(bootConfig(port).find("contradictions=none"), std::string::npos) << bootConfig(port);
        EXPECT_TRUE(eventually([&] { return settled(port); })) << boardLog(port);
    }
}

TEST_F(IoCoreSystemTest, AnOldBoardGetsNeitherDigestsNorAck)
{
    ASSERT_TRUE(logHas("BootConfigRequest received for I2 board")) << systemLog();
    ASSERT_TRUE(eventually([] { return bootConfig("in 1 1").find(" answered=yes ") != std::string::npos; }))
        << bootConfig("in 1 1");
    const std::string log = systemLog();
    EXPECT_EQ(log.find("received for IB2"), std::string::npos) << log;
    EXPECT_EQ(log.find("WAS NOT received for IB2"), std::string::npos) << log;
    EXPECT_NE(bootConfig("in 1 1").find("contradictions=none"), std::string::npos) << bootConfig("in 1 1");
    const std::string got = boardLog("in 1 1");
    EXPECT_NE(got.find("54:"), std::string::npos) << got;
    EXPECT_EQ(got.find("ack: true"), std::string::npos) << got;
    EXPECT_EQ(got.find("protocolVersion"), std::string::npos) << got;
}

TEST_F(IoCoreSystemTest, ContradictingReportsAndOddDigestsAreLogged)
{
    ASSERT_TRUE(logHas("Wrong HW version in UID for O1 board")) << systemLog();
    EXPECT_TRUE(logHas("Wrong video connector type in variant for O1 board"));
    // The port is initialised all the same.
    EXPECT_TRUE(logHas("BootConfigRequest for O1 port: [hasBootDone=1,isBootDone=1,hasNewFw=1,"));
    EXPECT_TRUE(eventually([] { return boardLog("out 0 0").find("31:") != std::string::npos; }));
    for (const char* chip : {"Stm32", "Sii9396", "Mcdp", "Asic"}) {
        EXPECT_TRUE(logHas(std::string(chip) + " firmware hash of 19 bytes instead of 20 for OB2")) << chip;
        EXPECT_TRUE(logHas(std::string(chip) + " firmware hash WAS NOT received for OB2")) << chip;
    }
    EXPECT_EQ(systemLog().find("Wrong HW version in UID for O2 board"), std::string::npos);
}

TEST_F(IoCoreSystemTest, ARepluggedBoardIsAnsweredAtOnce)
{
    ASSERT_TRUE(eventually([] { return settled("in 0 3"); })) << boardLog("in 0 3");
    EXPECT_EQ(control("board in 0 unplug"), "OK");
    EXPECT_EQ(control("board in 0 plug"), "OK");
    // The ports boot up to 950 ms apart and repeat their request every 500 ms until answered. A
    // busy machine may let a port repeat once or twice; a core that answers only after the repeat
    // makes every port repeat.
    std::vector<std::string> states;
    unsigned firstTime = 0;
    for (const char* port : {"in 0 0", "in 0 1", "in 0 2", "in 0 3"}) {
        SCOPED_TRACE(port);
        std::string state;
        ASSERT_TRUE(eventually(
            [&] {
                state = bootConfig(port);
                return everyRequestAnswered(state);
            },
            5000))
            << state;
        unsigned requests = 0;
        ASSERT_EQ(std::sscanf(state.c_str(), "OK requests=%u", &requests), 1) << state;
        EXPECT_LE(requests, 3u) << state;
        firstTime += requests == 1 ? 1 : 0;
        states.push_back(state);
    }
    EXPECT_GE(firstTime, 1u) << "every port repeated its request before an answer came";
    // Nothing was left to come: an answer still under way for a request already answered (one
    // that came too late) would count one more answer than requests.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    size_t i = 0;
    for (const char* port : {"in 0 0", "in 0 1", "in 0 2", "in 0 3"}) {
        EXPECT_EQ(bootConfig(port), states[i++]) << port;
    }
}

// The emulated EDID goes out after every boot configuration message: right after the answer
// to the restarted board's request, before its boot report brings the initial settings, and
// again after that report.
TEST_F(IoCoreSystemTest, ARebootedInputBoardGetsItsEmulatedEdidAfterTheRequestAndAfterTheReport)
{
    const std::string port = "in 0 1";
    ASSERT_TRUE(eventually([&] { return settled(port); })) << boardLog(port);
    std::string emulated = get("/EDID/E/E2.Data");
    std::transform(emulated.begin(), emulated.end(), emulated.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    ASSERT_GE(emulated.size(), 256u) << emulated;
    EXPECT_EQ(control("board in 0 unplug"), "OK");
    EXPECT_EQ(control("board " + port + " log clear"), "OK");
    EXPECT_EQ(control("board in 0 plug"), "OK");
    ASSERT_TRUE(eventually([&] { return settled(port); }, 10000)) << boardLog(port);

    std::vector<std::string> entries;
    int acked = -1;
    int settings = -1;
    int first = -1;
    int second = -1;
    const bool both = eventually(
        [&] {
            entries = entriesOf(boardLog(port));
            settings = indexOf(entries, "96:", indexOf(entries, "54:") + 1);
            // A slow answer lets the board repeat its request: the one answered last counts.
            acked = lastIndexBefore(entries, "54:", settings);
            first = indexOf(entries, "77:", acked + 1);
            second = indexOf(entries, "77:", settings + 1);
            return acked >= 0 && settings > acked && first > acked && second > settings;
        },
        5000);
    ASSERT_TRUE(both) << boardLog(port);
    EXPECT_LT(first, settings) << "the request alone sends it: " << boardLog(port);
    EXPECT_EQ(entries[first], entries[second]);
    const std::string onBoard = control("board " + port + " edid");
    ASSERT_EQ(onBoard.rfind("OK ", 0), 0u) << onBoard;
    const std::string bytes = onBoard.substr(3);
    const size_t length = std::min(bytes.size(), emulated.size());
    EXPECT_GE(length, 512u);
    EXPECT_EQ(bytes.substr(0, length), emulated.substr(0, length)) << "byte for byte";
}

TEST_F(IoCoreSystemTest, ASwitchPreparesTheOutputBoardThenEndsIt)
{
    ASSERT_TRUE(eventually([] { return settled("out 0 1"); })) << boardLog("out 0 1");
    EXPECT_EQ(control("board out 0 1 log clear"), "OK");
    EXPECT_EQ(askQx3("CALL /MEDIA/XP/VIDEO:switch(I3:O2)"), "mO /MEDIA/XP/VIDEO:switch=OK\r\n");
    // The preparation, then the end of the switch; the board's own 96 answers sit between.
    std::vector<std::string> entries;
    int prepared = -1;
    ASSERT_TRUE(eventually([&] {
        entries = entriesOf(boardLog("out 0 1"));
        prepared = indexOf(entries, "96:portHardwareIndex: 0");
        return prepared >= 0 && indexOf(entries, "96:", prepared + 1) > prepared;
    })) << boardLog("out 0 1");
    EXPECT_EQ(entries[static_cast<size_t>(indexOf(entries, "96:", prepared + 1))], "96:");
}

TEST_F(IoCoreSystemTest, AMuteGoesToTheBoardWhileTheChipsKeepTheOutput)
{
    const std::string routing = control("chip 0 routing");
    const std::string enables = control("chip 0 enables");
    ASSERT_TRUE(eventually([] { return settled("out 0 0"); })) << boardLog("out 0 0");
    EXPECT_EQ(control("board out 0 0 log clear"), "OK");
    EXPECT_EQ(askQx3("CALL /MEDIA/XP/VIDEO:muteDestination(O1)"),
              "mO /MEDIA/XP/VIDEO:muteDestination=OK\r\n");
    int muted = -1;
    ASSERT_TRUE(eventually([&] {
        return (muted = indexOf(entriesOf(boardLog("out 0 0")), "96:mute: true")) >= 0;
    })) << boardLog("out 0 0");
    EXPECT_EQ(control("chip 0 routing"), routing);
    EXPECT_EQ(control("chip 0 enables"), enables);
    EXPECT_EQ(askQx3("CALL /MEDIA/XP/VIDEO:unmuteDestination(O1)"),
              "mO /MEDIA/XP/VIDEO:unmuteDestination=OK\r\n");
    ASSERT_TRUE(eventually([&] {
        return indexOf(entriesOf(boardLog("out 0 0")), "96:mute: false", muted) > muted;
    })) << boardLog("out 0 0");
}

TEST_F(IoCoreSystemTest, ABoardsStandbyReportSetsTheOperationMode)
{
    EXPECT_EQ(get("/SYS/OB2/PORT3.PortOperationMode"), "NORMAL");
    EXPECT_EQ(control("board out 1 2 send 112 standby: true"), "OK");
    EXPECT_TRUE(eventually([] { return get("/SYS/OB2/PORT3.PortOperationMode") == "STANDBY"; }));
    EXPECT_EQ(get("/SYS/OB2/PORT4.PortOperationMode"), "NORMAL");
    EXPECT_EQ(control("board out 1 2 send 112 standby: false"), "OK");
    EXPECT_TRUE(eventually([] { return get("/SYS/OB2/PORT3.PortOperationMode") == "NORMAL"; }));
}

TEST_F(IoCoreSystemTest, ManualResetHoldsTheBoardsAndTheConverters)
{
    const std::string path = "/SYS/HSMB/MANUALRESET";
    const std::string listing = askQx3("GET /SYS/HSMB");
    EXPECT_NE(listing.find("/SYS/HSMB/HEALTH"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("MANUALRESET"), std::string::npos) << listing;
    EXPECT_EQ(get(path + ".McuReset"), "false");
    EXPECT_EQ(control("gpio 0"), "OK 1");
    ASSERT_TRUE(eventually([] { return settled("in 0 0"); })) << boardLog("in 0 0");
    const size_t handshakes = countOf(systemLog(), "BootConfigRequest for I1 port: [hasBootDone=1");

    EXPECT_EQ(askQx3("SET " + path + ".McuReset=true"), "pw " + path + ".McuReset=true\r\n");
    EXPECT_EQ(control("gpio 0"), "OK 0");
    EXPECT_EQ(control("board in 0 0 send 52 temperature: 1"), "ERR board held in reset");
    const std::string held = control("board in 0 0 counters");
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const std::string later = control("board in 0 0 counters");
    EXPECT_EQ(later.substr(0, later.find(" bytesIn")), held.substr(0, held.find(" bytesIn")))
        << "held boards send nothing";

    EXPECT_EQ(askQx3("SET " + path + ".McuReset=false"), "pw " + path + ".McuReset=false\r\n");
    EXPECT_EQ(control("gpio 0"), "OK 1");
    EXPECT_TRUE(eventuallyLogged([&] {
        return countOf(systemLog(), "BootConfigRequest for I1 port: [hasBootDone=1") >= handshakes + 1 &&
               bootConfig("in 0 0").find(" answered=yes ") != std::string::npos;
    })) << bootConfig("in 0 0");

    // Frame 29 has one expander: its pins 11 to 8 are the converters' resets, outputs driven
    // high since the start (a low from outside does not reach the chip's reading).
    for (const char* pin : {"11", "10", "9", "8"}) {
        EXPECT_EQ(control(std::string("pin 0 ") + pin + " 0"), "OK");
        EXPECT_EQ(control(std::string("pin 0 ") + pin), "OK 0 1") << pin << " is an output, high";
        EXPECT_EQ(control(std::string("pin 0 ") + pin + " 1"), "OK");
    }
    EXPECT_EQ(askQx3("SET " + path + ".DpConverterForceOutOfReset=true"),
              "pw " + path + ".DpConverterForceOutOfReset=true\r\n");
    for (const char* pin : {"11", "10", "9", "8"}) {
        EXPECT_EQ(control(std::string("pin 0 ") + pin), "OK 1 0") << pin;
    }
    EXPECT_EQ(control("pin 0 7"), "OK 1 1");
    EXPECT_EQ(askQx3("SET " + path + ".DpConverterForceOutOfReset=false"),
              "pw " + path + ".DpConverterForceOutOfReset=false\r\n");
    EXPECT_EQ(control("pin 0 8"), "OK 1 1");
}

// Last: the daemon starts again over the same database.
TEST_F(IoCoreSystemTest, ARenamedInputAnswersWithItsNameAfterARestart)
{
    EXPECT_EQ(askQx3("SET /MEDIA/NAMES/VIDEO.I3=1;Camera"), "pw /MEDIA/NAMES/VIDEO.I3=1;Camera\r\n");
    ASSERT_TRUE(restart()) << daemon_->output;
    // The board boots again after the daemon's reset: a request it sends before it is in step
    // with the link may be lost, so it asks again until the name comes back.
    std::string answer;
    EXPECT_TRUE(eventually(
        [&answer] {
            answer = control("board in 0 2 send 92 opcode: 0x46");
            return answer == "OK" &&
                   eventually(
                       [] {
                           return boardLog("in 0 2").find(R"(92:opcode: 71 parameters: "Camera")") !=
                                  std::string::npos;
                       },
                       1000);
        },
        20000))
        << answer << "\n"
        << boardLog("in 0 2") << "\n"
        << daemon_->output;
}

// A daemon booted without OB1, which comes later.
class LateBoardSystemTest : public SimDaemonSuite {
protected:
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
        root_ = new TempRoot();
        ASSERT_TRUE(startDaemon("board out 0 unplug\n")) << daemon_->output;
    }
    void TearDown() override { stopDaemon(); }
};

TEST_F(LateBoardSystemTest, AnAbsentBoardIsReportedAndAnsweredOnceItComes)
{
    EXPECT_NE(daemon_->output.find("OUTPUT BOARD0 is not present"), std::string::npos) << daemon_->output;
    EXPECT_NE(daemon_->output.find("OUTPUT BOARD1 is present"), std::string::npos) << daemon_->output;
    EXPECT_TRUE(logHas("4;HW;0x00000000;OUTPUT BOARD 0 IS NOT PRESENT")) << systemLog();
    EXPECT_EQ(get("/SYS/OB1/PORT4.PortOperationMode"), "NORMAL");
    ASSERT_TRUE(logHas("BootConfigRequest for I1 port: [hasBootDone=1")) << systemLog();
    EXPECT_EQ(systemLog().find("for OB1"), std::string::npos);

    EXPECT_EQ(control("board out 0 plug"), "OK");
    ASSERT_TRUE(eventually([] { return everyRequestAnswered(bootConfig("out 0 3")); }))
        << bootConfig("out 0 3");
    EXPECT_TRUE(logHas("BootConfigRequest for O4 port: [hasBootDone=1")) << systemLog();
    EXPECT_TRUE(logHas("BootConfigRequest protocol version: 1 received for OB1")) << systemLog();
}

} // namespace

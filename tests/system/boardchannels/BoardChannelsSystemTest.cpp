/*
 * Runs one simulated daemon for the whole suite, in a network namespace and root of its own, and
 * drives it from outside. Node reads, writes and calls go through askQx3, simulated boards are
 * steered through the simulator's control channel, and raw debug cards go to port 6666. Each test
 * changes something on one side and waits with eventually for the other side to show it, because
 * the daemon and the boards answer asynchronously. The tests share the daemon's state, such as log
 * levels and send counters, and the last test restarts the daemon over the same database. Without
 * a namespace of its own the suite starts nothing and every test skips.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Eventually.hpp"
#include "Loopback.hpp"
#include "SimControlClient.hpp"
#include "SimDaemon.hpp"
#include "SystemTestText.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"

namespace {

// The request runs during static initialisation, before main decides whether to enter a namespace,
// so fixed ports such as 6666 meet no other program.
[[maybe_unused]] const bool isolated = TestMain::useNetworkNamespace();

// Row 29: IB1 and OB1 hold HDMI ports, IB2 and OB2 DisplayPort ones.
constexpr const char* mixedFrame = "29";

// One daemon for the whole suite: its boot is what costs.
class BoardChannelsSystemTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!TestMain::networkError().empty()) {
            return;
        }
        // A root of the suite's own, nested over the one main installed. It is deleted in
        // TearDownTestSuite once the daemon is gone.
        root_ = new TempRoot();
        start();
    }
    static void TearDownTestSuite()
    {
        // The daemon goes first, and the root it ran in goes after it.
        delete daemon_;
        daemon_ = nullptr;
        delete root_;
        root_ = nullptr;
    }
    static bool start()
    {
        // A failure anywhere in the chain below leaves booted_ false, and every test then fails in
        // SetUp with the daemon's output.
        daemon_ = new SimDaemon(ZR2S_CORE_SIM);
        // The start phase goes on after the Ready lines (it sends the boards their log levels
        // once more): a key is read only by the run loop, so the thread table marks its end.
        booted_ = daemon_->start({{"ZR2S_SIM_FRAME", mixedFrame}}) &&
                  daemon_->waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!") &&
                  daemon_->press('t') && daemon_->waitFor("ClientHandler");
        return booted_;
    }
    static bool restart()
    {
        // 'q' asks the daemon to quit, and it must exit with status 0 within 30 s. Only then is a
        // new daemon started in the same root, so it finds the same database.
        if (daemon_ == nullptr || !daemon_->press('q') || daemon_->waitExit(30000) != 0) {
            return false;
        }
        delete daemon_;
        return start();
    }
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
        // daemon_ exists here, because an empty networkError means SetUpTestSuite created it.
        ASSERT_TRUE(booted_) << daemon_->output;
    }

    // The simulator is reached through the suite's root, so this needs root_ set.
    static std::string control(const std::string& line) { return simControl(root_->path(), line); }
    // The value of a GET, without the line's head and end.
    static std::string get(const std::string& path) { return qx3Value(path); }
    static std::string systemLog() { return readWholeFile(root_->hostPath("/var/log/messages")); }
    static std::string boardLog(const std::string& port) { return control("board " + port + " log"); }

    // Static, because GoogleTest builds a new fixture object for each test while one daemon serves
    // them all.
    static TempRoot* root_;
    static SimDaemon* daemon_;
    static bool booted_;
};

TempRoot* BoardChannelsSystemTest::root_ = nullptr;
SimDaemon* BoardChannelsSystemTest::daemon_ = nullptr;
bool BoardChannelsSystemTest::booted_ = false;

TEST_F(BoardChannelsSystemTest, EveryPortHasItsChannelNodes)
{
    // 4 boards × 4 ports give 16 paths, each listed with its child nodes.
    for (const char* board : {"IB1", "IB2", "OB1", "OB2"}) {
        for (int port = 1; port <= 4; ++port) {
            const std::string path = std::string("/SYS/") + board + "/PORT" + std::to_string(port);
            SCOPED_TRACE(path);
            const std::string listing = askQx3("GET " + path);
            for (const char* node : {"PROTOLOG", "LOG", "CONSOLE", "HDCPREPEATER"}) {
                EXPECT_EQ(countOf(listing, path + "/" + node + "\r\n"), 1u) << listing;
            }
            const bool input = board[0] == 'I';
            const bool displayPort = board[2] == '2';
            EXPECT_EQ(countOf(listing, path + "/CEC\r\n"), input || !displayPort ? 1u : 0u) << listing;
            const bool aux = displayPort && ((!input && port == 1) || (input && port == 4));
            EXPECT_EQ(countOf(listing, path + "/DPAUX\r\n"), aux ? 1u : 0u) << listing;
        }
    }
}

TEST_F(BoardChannelsSystemTest, BoardLogEntriesAndLevels)
{
    // A fresh database: every board reports from ERROR on.
    ASSERT_TRUE(eventually([] { return control("board in 0 0 minlevel").rfind("OK 3 ", 0) == 0; }, 5000))
        << control("board in 0 0 minlevel");
    EXPECT_EQ(get("/SYS/IB1/PORT1/LOG.SystemLogMinimumLevel"), "ERROR");

    EXPECT_EQ(control("board in 0 0 logentry 3 17 FPGA lost lock 100%"), "OK sent");
    // The node shows the percent sign escaped as \%, while the system log below keeps the plain
    // character.
    ASSERT_TRUE(eventually([] { return get("/SYS/IB1/PORT1/LOG.LastMessageText") == "lost lock 100\\%"; }))
        << askQx3("GET /SYS/IB1/PORT1/LOG.LastMessageText") << systemLog();
    EXPECT_EQ(get("/SYS/IB1/PORT1/LOG.LastMessageLevel"), "ERROR");
    EXPECT_EQ(get("/SYS/IB1/PORT1/LOG.LastMessageTag"), "FPGA");
    EXPECT_EQ(get("/SYS/IB1/PORT1/LOG.LastMessageParameter"), "17");
    ASSERT_TRUE(eventuallyLogged([] { return countOf(systemLog(), "lost lock 100%") == 1; })) << systemLog();
    // The entry reaches the system log once, under the port's name PORT_I1.
    EXPECT_EQ(countOf(systemLog(), "PORT_I1"), 1u) << systemLog();
    // Level 2 is below the board's minimum of 3, so the board itself drops the entry.
    EXPECT_EQ(control("board in 0 0 logentry 2 0 FPGA just a warning"), "OK dropped");
    // Sent straight over the link rather than through logentry, the warning reaches the node, and
    // the next check shows it adds nothing to the system log.
    EXPECT_EQ(control("board in 0 0 send 30 level: Warning tag: \"FPGA\" message: \"warned\" parameter: 0"),
              "OK");
    ASSERT_TRUE(eventually([] { return get("/SYS/IB1/PORT1/LOG.LastMessageText") == "warned"; }));
    EXPECT_EQ(countOf(systemLog(), "PORT_I1"), 1u) << "a warning updates the node only";

    const std::string before = control("board in 0 0 minlevel");
    // The reply has the form "OK 3 N", and substr(5) starts at N, the number of level messages the
    // board has received. If N is 4, the SET below should leave the reply at "OK 1 5".
    const unsigned sent = static_cast<unsigned>(std::stoul(before.substr(5)));
    EXPECT_EQ(askQx3("SET /SYS/IB1/PORT1/LOG.LogMinimumLevel=notice"),
              "pw /SYS/IB1/PORT1/LOG.LogMinimumLevel=NOTICE\r\n");
    // NOTICE arrives at the board as level 1, and that new level lets a level-1 entry through.
    ASSERT_TRUE(eventually([] { return control("board in 0 0 minlevel").rfind("OK 1 ", 0) == 0; }));
    EXPECT_EQ(control("board in 0 0 minlevel"), "OK 1 " + std::to_string(sent + 1));
    EXPECT_EQ(control("board in 0 0 logentry 1 0 FPGA notice now"), "OK sent");
}

TEST_F(BoardChannelsSystemTest, CecCommandsAndRequests)
{
    EXPECT_EQ(askQx3("CALL /SYS/IB1/PORT1/CEC:send(volume_up)"), "mO /SYS/IB1/PORT1/CEC:send=OK\r\n");
    ASSERT_TRUE(eventually([] { return get("/SYS/IB1/PORT1/CEC.LastSentCommandResult") == "ACK"; }));
    EXPECT_NE(boardLog("in 0 0").find("92:opcode: 68 parameters: \"A\""), std::string::npos);
    EXPECT_EQ(control("board in 0 0 cec nack"), "OK");
    EXPECT_EQ(askQx3("CALL /SYS/IB1/PORT1/CEC:sendHex(44 42)"), "mO /SYS/IB1/PORT1/CEC:sendHex=OK\r\n");
    ASSERT_TRUE(eventually([] { return get("/SYS/IB1/PORT1/CEC.LastSentCommandResult") == "NACK"; }));
    // Command names are matched case-sensitively, so Volume_Up is refused with E004.
    EXPECT_EQ(askQx3("CALL /SYS/IB1/PORT1/CEC:send(Volume_Up)"),
              "mE /SYS/IB1/PORT1/CEC:send %E004: Invalid value\r\n");

    EXPECT_EQ(control("board in 0 0 cec none"), "OK");
    EXPECT_EQ(control("board in 0 0 send 92 opcode: 0x83"), "OK");
    ASSERT_TRUE(eventually([] {
        return boardLog("in 0 0").find(R"(92:opcode: 132 parameters: "\000\000\004" address: 15)") !=
               std::string::npos;
    })) << boardLog("in 0 0");
    // The received message shows on the node as hex.
    EXPECT_EQ(get("/SYS/IB1/PORT1/CEC.LastReceivedMessage"), "83");
}

TEST_F(BoardChannelsSystemTest, ConsoleTextAndSwitch)
{
    EXPECT_EQ(askQx3("CALL /SYS/OB1/PORT2/CONSOLE:sendConsoleMessage(help)"),
              "mO /SYS/OB1/PORT2/CONSOLE:sendConsoleMessage=\r\n");
    ASSERT_TRUE(eventually([] { return get("/SYS/OB1/PORT2/CONSOLE.LastConsoleMessage") == "help"; }));
    // The appended " |" marks the end of the log, so the find matches only when the help message
    // is the last entry.
    const std::string got = boardLog("out 0 1") + " |";
    EXPECT_NE(got.find("127:content: \"help\" |"), std::string::npos) << got;
    // The console switch stays unset until the SET below.
    EXPECT_EQ(control("board out 0 1 console"), "OK enabled=unset");
    EXPECT_EQ(askQx3("SET /SYS/OB1/PORT2/CONSOLE.ConsoleEnabled=false"),
              "pw /SYS/OB1/PORT2/CONSOLE.ConsoleEnabled=false\r\n");
    ASSERT_TRUE(eventually([] { return control("board out 0 1 console") == "OK enabled=false"; }));
    // The board got exactly one enable message for the change.
    EXPECT_EQ(countOf(boardLog("out 0 1"), "enable: false"), 1u);
}

TEST_F(BoardChannelsSystemTest, DebugCardsReachTheBoardsChips)
{
    // 6666 is the DEBUGPROTOCOL port the boot waited for.
    const int debug = connectLoopback(6666);
    ASSERT_GE(debug, 0);
    auto ask = [debug](const std::string& request, const std::string& end) {
        return askOver(debug, request, end);
    };
    // Exactly cards 2 to 17 must be listed: sixteen cards, and none numbered 18.
    const std::string listed = ask("{IS}", "(SL END)");
    for (int card = 2; card < 18; ++card) {
        EXPECT_NE(listed.find("(SL# " + std::to_string(card) + " "), std::string::npos) << listed;
    }
    EXPECT_EQ(listed.find("(SL# 18 "), std::string::npos);
    EXPECT_NE(listed.find("(SL# 6 ZR2-4DP1-IB-PORT)"), std::string::npos) << listed;
    EXPECT_NE(listed.find("(SL# 10 ZR2-4HDMI1-OB-PORT)"), std::string::npos) << listed;

    // Card 2 reports two chips, and PING shares the connection with the card request.
    EXPECT_EQ(ask("{!IC(2)}{PING}", "(PONG!)"), "(!IC#0=SIM-CHIP0)(!IC#1=SIM-CHIP1)(PONG!)");
    EXPECT_EQ(ask("{!RD(2,0,0,16,4)}", ")"), "(RD=10111213)");
    EXPECT_EQ(ask("{!WR(10,1,0,32)=AABB}", ")"), "(WR=OK)");
    // The write made through card 10 is read back from the simulated output board's registers, in
    // lower-case hex.
    EXPECT_EQ(control("board out 0 0 regs 1 32 2"), "OK aabb");
    EXPECT_EQ(ask("{!RD(2,5,0,16,4)}", ")"), "(RD=NACK)");

    // With a silent board a read can end only by its time-out, which the elapsed-time check puts
    // at 1.9 s or more.
    EXPECT_EQ(control("board in 0 0 debug silent"), "OK");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ask("{!RD(2,0,0,16,4)}", ")"), "(RD=NACK)");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
    // A late answer is never taken for another read, and each read ends within the time-out.
    EXPECT_EQ(control("board in 0 0 debug late"), "OK");
    EXPECT_EQ(ask("{!RD(2,0,0,16,4)}", ")"), "(RD=NACK)");
    EXPECT_EQ(control("board in 0 0 debug normal"), "OK");
    // Back in time, the first read may still fail while the card waits for the late answer.
    const std::string back = ask("{!RD(2,0,0,32,2)}", ")");
    // Either answer is accepted here, but the read after it must succeed.
    if (back != "(RD=NACK)") {
        EXPECT_EQ(back, "(RD=2021)");
    }
    EXPECT_EQ(ask("{!RD(2,0,0,48,1)}", ")"), "(RD=30)");
    close(debug);
}

TEST_F(BoardChannelsSystemTest, HdcpReportsAuxRecordsAndTheProtocolLogger)
{
    // A report the board queues before its own boot frames may go with the bytes the link
    // drops until it is in step, and the first request may meet a control server still busy
    // with the boot's traffic. Resending the same report changes nothing on the daemon.
    std::string answer;
    // The outer eventually resends the report for up to 20 s, and each attempt waits up to 1 s for
    // the count to reach 2.
    ASSERT_TRUE(eventually(
        [&answer] {
            answer = control(
                R"(board out 0 1 send 39 receiverIdList: "\001AAAA" receiverIdList: "\002BBBB" depth: 1)");
            return answer == "OK" &&
                   eventually([] { return get("/SYS/OB1/PORT2/HDCPREPEATER.KsvCount") == "2"; }, 1000);
        },
        20000))
        << answer;
    // The two filled entries are followed by empty fields, each field ending in ';'.
    EXPECT_EQ(get("/SYS/OB1/PORT2/HDCPREPEATER.Ksvs"), "0141414141;0242424242;" + std::string(29, ';'));
    EXPECT_EQ(control(R"(board out 0 1 send 39 receiverIdList: "\001AAAA" maxDevsExceeded: true)"), "OK");
    // maxDevsExceeded turns the count to -1.
    ASSERT_TRUE(eventually([] { return get("/SYS/OB1/PORT2/HDCPREPEATER.KsvCount") == "-1"; }));
    EXPECT_EQ(get("/SYS/OB1/PORT2/HDCPREPEATER.MaxDevsExceeded"), "true");
    // The inputs got the merged view of it.
    ASSERT_TRUE(eventually([] { return get("/SYS/IB2/PORT3/HDCPREPEATER.MaxDevsExceeded") == "true"; }));

    EXPECT_EQ(askQx3("CALL /SYS/OB2/PORT1/DPAUX:recordStart()"), "mO /SYS/OB2/PORT1/DPAUX:recordStart=\r\n");
    // The recording runs until three packets were received, and only then is it stopped.
    ASSERT_TRUE(eventually([] { return get("/SYS/OB2/PORT1/DPAUX.ReceivedPackets") == "3"; }));
    EXPECT_EQ(askQx3("CALL /SYS/OB2/PORT1/DPAUX:recordStop()"), "mO /SYS/OB2/PORT1/DPAUX:recordStop=\r\n");
    EXPECT_EQ(get("/SYS/OB2/PORT1/DPAUX.Aux"), "900002"
                                               "00A2");
    std::vector<std::string> records;
    // The records directory lies below the suite's root, and a single start and stop should leave
    // exactly one file in it.
    for (const auto& entry :
         std::filesystem::directory_iterator(root_->hostPath("/srv/http/dpaux/records"))) {
        records.push_back(entry.path().filename().string());
    }
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].rfind("O5_", 0), 0u) << records[0];
    EXPECT_EQ(readWholeFile(root_->hostPath("/srv/http/dpaux/records/" + records[0])),
              std::string("\x90\x00\x00\x00\xA0\x90\x00\x01\x00\xA1\x90\x00\x02\x00\xA2", 15));

    EXPECT_EQ(askQx3("CALL /SYS/IB2/PORT2/PROTOLOG:changeSubscriptions(52)"),
              "mO /SYS/IB2/PORT2/PROTOLOG:changeSubscriptions=OK\r\n");
    // Given up to 3 s, longer than the default wait.
    ASSERT_TRUE(
        eventually([] { return get("/SYS/IB2/PORT2/PROTOLOG.ReceivedMessage") == "au3v3: 330"; }, 3000));
}

// Last: the daemon starts again over the same database, and the global levels are applied to
// every port once more, over a level set on one port only.
TEST_F(BoardChannelsSystemTest, AtARestartTheGlobalLevelGoesOverAPortsOwnLevel)
{
    // One port set to WARNING, level 2, below the global ERROR.
    EXPECT_EQ(askQx3("SET /SYS/OB1/PORT3/LOG.LogMinimumLevel=warning"),
              "pw /SYS/OB1/PORT3/LOG.LogMinimumLevel=WARNING\r\n");
    ASSERT_TRUE(eventually([] { return control("board out 0 2 minlevel").rfind("OK 2 ", 0) == 0; }, 5000))
        << control("board out 0 2 minlevel");
    // The daemon restarts over the same root, so it reads back the database this suite wrote.
    ASSERT_TRUE(restart()) << daemon_->output;
    ASSERT_TRUE(eventually([] { return control("board out 0 2 minlevel").rfind("OK 3 ", 0) == 0; }, 5000))
        << control("board out 0 2 minlevel");
    // Both ports are back at the global ERROR: the one set to WARNING, and a neighbour that was
    // never changed.
    EXPECT_EQ(get("/SYS/OB1/PORT3/LOG.LogMinimumLevel"), "ERROR");
    EXPECT_EQ(get("/SYS/OB1/PORT4/LOG.LogMinimumLevel"), "ERROR");
}

} // namespace

/*
 * System tests that start the simulated core for a frame row and drive its boards, sources and
 * displays through the sim's control channel. They check what reaches the boards' logs and what
 * the daemon's properties show. IoPortsSystemTest gives each test a fresh TempRoot and daemon.
 * Tests wait until the boards they touch have settled, clear the board log, act, then poll the log
 * or a property with eventually. restart quits the daemon and starts a new one over the same root,
 * so stored settings can be checked across it. AudioOnlyOutputSystemTest runs once per frame row
 * and starts its own daemon inside the test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "Eventually.hpp"
#include "PeerProgram.hpp"
#include "SimControlClient.hpp"
#include "SimDaemon.hpp"
#include "SystemTestText.hpp"
#include "TempRoot.hpp"
#include "TestData.hpp"
#include "TestMain.hpp"

namespace {

// Evaluated during static initialisation, before any test runs; the value is never read, and each
// SetUp checks TestMain::networkError() instead.
[[maybe_unused]] const bool isolated = TestMain::useNetworkNamespace();

// Row 29: IB1 and OB1 hold HDMI ports, IB2 and OB2 DisplayPort ones.
constexpr const char* frameRow = "29";
// An HDMI 2.0 display: 3840x2160 at 60 Hz (594 MHz) preferred, physical address 1.0.0.0.
constexpr const char* hdmi20Display = "Goldstar_GSM7706_AB63B59788D1.bin";

// Keeps the matching entries in log order; rfind(head, 0) == 0 tests only for a prefix, so an
// empty head keeps every entry.
std::vector<std::string> entriesStartingWith(const std::vector<std::string>& entries, const std::string& head)
{
    std::vector<std::string> found;
    for (const std::string& entry : entries) {
        if (entry.rfind(head, 0) == 0) {
            found.push_back(entry);
        }
    }
    return found;
}

class IoPortsSystemTest : public testing::Test {
protected:
    // A test whose daemon fails to come up stops here with the daemon's output; start has always
    // created daemon_ by then, so the message can read it.
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
        ASSERT_TRUE(start()) << daemon_->output;
    }

    // Assigning a new SimDaemon destroys the one held before. The daemon counts as started only
    // once its ready line appears.
    bool start()
    {
        daemon_ = std::make_unique<SimDaemon>(ZR2S_CORE_SIM);
        return daemon_->start({{"ZR2S_SIM_FRAME", frameRow}}) &&
               daemon_->waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!");
    }
    // The quit must end with exit status 0; if it does not, the old daemon stays in daemon_ and
    // nothing is started. The fixture's root_ is kept, so the new daemon sees what the old one
    // stored.
    bool restart()
    {
        if (!daemon_->press('q') || daemon_->waitExit(30000) != 0) {
            return false;
        }
        return start();
    }

    std::string control(const std::string& line) { return simControl(root_.path(), line); }
    // A sim command this build may not have: skip the step, naming it.
    bool has(const std::string& answer, const char* command)
    {
        // Only these two answers mean the command is absent. Any other ERR counts as present, so
        // the caller's own check then fails the test.
        if (answer.rfind("ERR unknown command", 0) == 0 || answer.rfind("ERR usage", 0) == 0) {
            std::cout << "[ SKIPPED STEP ] the sim has no \"" << command << "\": " << answer << std::endl;
            return false;
        }
        return true;
    }
    static std::string get(const std::string& path) { return qx3Value(path); }
    std::string boardLog(const std::string& port) { return control("board " + port + " log"); }
    std::string systemLog() { return readWholeFile(root_.hostPath("/var/log/messages")); }
    // Whether the port's board has had its initial settings since its boot configuration was
    // answered: the log levels, then an input's mute or an output's HDCP decision.
    bool settled(const std::string& port)
    {
        // With no acked answer, acked stays at entries.size(), the loop below never runs and the
        // port is not settled.
        const std::vector<std::string> entries = entriesOf(boardLog(port));
        size_t acked = entries.size();
        // The last acked 54 answer wins, so settings from before a board's reboot do not count.
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].rfind("54:", 0) == 0 && entries[i].find("ack: true") != std::string::npos) {
                acked = i;
            }
        }
        bool levels = false;
        bool last = false;
        // For example, "in 0 0" looks for "96:mute: " and "out 0 0" for "96:hdcpMode: ". The
        // entries 54 ack, 31, 96:mute give true; a 96:mute logged before the 31 entry does not
        // count.
        const char* lastHead = port.rfind("in", 0) == 0 ? "96:mute: " : "96:hdcpMode: ";
        for (size_t i = acked; i < entries.size(); ++i) {
            levels = levels || entries[i].rfind("31:", 0) == 0;
            last = last || (levels && entries[i].rfind(lastHead, 0) == 0);
        }
        return last;
    }
    // Returns an empty path when no test data directory exists, and callers skip on that.
    std::string edid(const char* name)
    {
        const std::string directory = testDataDirectory();
        return directory.empty() ? "" : directory + "/edid-real/" + name;
    }

    // Declared before daemon_, so daemon_ is destroyed first and root_ last.
    TempRoot root_;
    std::unique_ptr<SimDaemon> daemon_;
};

TEST_F(IoPortsSystemTest, ASourceStreamsItsStatusToTheOpenedNodes)
{
    const std::string file = edid(hdmi20Display);
    if (file.empty()) {
        GTEST_SKIP() << "no shared test data (../shared/testdata) beside the checkout";
    }
    // The board must have its settings before its status reports are judged.
    ASSERT_TRUE(eventually([&] { return settled("in 0 0"); })) << boardLog("in 0 0");
    // The board's first status report, without a source, clears the resolutions from UNKNOWN;
    // it may come after the settings, and its changes are no answer to the OPEN.
    ASSERT_TRUE(eventually([] {
        // Waiting for the empty resolutions first keeps the board's own first report from being
        // taken for an answer to the plug below.
        return get("/SYS/IB1/PORT1/VIDEO.ActiveResolution").empty() &&
               get("/SYS/IB1/PORT1/VIDEO.TotalResolution").empty();
    })) << get("/SYS/IB1/PORT1/VIDEO.ActiveResolution");
    DaemonClient client(6107);
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(client.ask("OPEN /SYS/IB1/PORT1/VIDEO\n", "\r\n"), "o- /SYS/IB1/PORT1/VIDEO\r\n");
    EXPECT_EQ(client.ask("OPEN /SYS/IB1/PORT1/AUDIO\n", "\r\n"), "o- /SYS/IB1/PORT1/AUDIO\r\n");
    // Drops the OPEN replies, so reads() below sees only the changes the plug causes.
    client.received.clear();
    const std::string plugged = control("source plug IB1/1 edid=" + file);
    // A sim without the command ends the test early as a pass, after has() prints the skipped
    // step.
    if (!has(plugged, "source plug")) {
        return;
    }
    // The sim's answer starts with the resolution it plugged.
    ASSERT_EQ(plugged.rfind("OK 3840x2160p", 0), 0u) << plugged;

    // The timing as the reference decoder reads the display's preferred one.
    std::string clock = "594.00";
    // Without edid-decode the expected clock stays at 594.00. The regex keeps two decimals and
    // drops the rest, so "594.000000 MHz" gives "594.00".
    const std::string decoder = findPeerProgram("edid-decode");
    if (!decoder.empty()) {
        std::smatch match;
        const std::string decoded = peerOutput(decoder, {file});
        ASSERT_TRUE(std::regex_search(decoded, match,
                                      std::regex(R"(DTD 1: +3840x2160 .* ([0-9]+\.[0-9]{2})[0-9]* MHz)")))
            << decoded;
        clock = match[1];
    }
    for (const std::string& line : std::vector<std::string>{
             "CHG /SYS/IB1/PORT1/VIDEO.Connected=true", "CHG /SYS/IB1/PORT1/VIDEO.SignalPresent=true",
             "CHG /SYS/IB1/PORT1/VIDEO.ActiveResolution=3840x2160p60",
             "CHG /SYS/IB1/PORT1/VIDEO.TotalResolution=4400x2250",
             "CHG /SYS/IB1/PORT1/VIDEO.PixelClock=" + clock, "CHG /SYS/IB1/PORT1/VIDEO.AviIf=",
             "CHG /SYS/IB1/PORT1/AUDIO.SamplingFreq=48", "CHG /SYS/IB1/PORT1/AUDIO.AudioType=PCM"}) {
        EXPECT_TRUE(client.reads(line)) << line << "\n" << client.received;
    }

    // The same source again changes nothing.
    client.received.clear();
    EXPECT_EQ(control("source plug IB1/1 edid=" + file).rfind("OK ", 0), 0u);
    // Plugging the same EDID again must produce no VIDEO change within 1500.
    EXPECT_FALSE(client.reads("CHG /SYS/IB1/PORT1/VIDEO.", 1500)) << client.received;

    EXPECT_EQ(control("source unplug IB1/1").rfind("OK", 0), 0u);
    EXPECT_TRUE(client.reads("CHG /SYS/IB1/PORT1/VIDEO.SignalPresent=false")) << client.received;

    // A DisplayPort input shows its link and sync.
    EXPECT_EQ(control("source plug IB2/1 format=VIC16").rfind("OK 1920x1080p", 0), 0u);
    // The link rate is filled in only once the DisplayPort input has a link, so both values are
    // polled before the properties are read.
    EXPECT_TRUE(eventually([] {
        return get("/SYS/IB2/PORT1/VIDEO.DpLinkRate") != "" &&
               get("/SYS/IB2/PORT1/VIDEO.SignalPresent") == "true";
    }));
    for (const char* property : {"DpLinkRate", "DpLaneCount", "HsyncInfo", "VsyncInfo"}) {
        const std::string value = get(std::string("/SYS/IB2/PORT1/VIDEO.") + property);
        // An empty value, or one starting with '<', counts as unset.
        EXPECT_FALSE(value.empty() || value[0] == '<') << property << "=" << value;
    }
}

TEST_F(IoPortsSystemTest, ASwitchTellsTheOutputBoardWhatTheSourceNeeds)
{
    const std::string file = edid(hdmi20Display);
    if (file.empty()) {
        GTEST_SKIP() << "no shared test data (../shared/testdata) beside the checkout";
    }
    // The output board and the input feeding it must both be settled before the display and source
    // are plugged.
    ASSERT_TRUE(eventually([&] { return settled("out 0 0") && settled("in 0 1"); })) << boardLog("out 0 0");
    const std::string display = control("display plug OB1/1 edid=" + file + " hdcp=2");
    if (!has(display, "display plug")) {
        return;
    }
    const std::string source = control("source plug IB1/2 format=VIC97 hdcp=2 type=1");
    if (!has(source, "source plug")) {
        return;
    }
    // The input must report HDCP 2 before the switch; otherwise the output's decision would not be
    // strict 2.2.
    ASSERT_TRUE(eventually([] { return get("/SYS/IB1/PORT2/VIDEO.ActiveHdcpVersion") == "2"; }));
    ASSERT_EQ(control("board out 0 0 log clear"), "OK");
    ASSERT_EQ(askQx3("CALL /MEDIA/XP/VIDEO:switch(I2:O1)"), "mO /MEDIA/XP/VIDEO:switch=OK\r\n");
    std::vector<std::string> sent;
    ASSERT_TRUE(eventually([&] {
        // Only 96 messages are kept; the first is the preparation and the second the HDCP
        // decision.
        sent = entriesStartingWith(entriesOf(boardLog("out 0 0")), "96:");
        return sent.size() >= 2;
    })) << boardLog("out 0 0");
    EXPECT_EQ(sent[0], "96:portHardwareIndex: 0");
    EXPECT_EQ(sent[1], "96:hdcpMode: HdcpMode_2_2_Strict expectedScrambling: true "
                       "expectedTmdsClockRatio: TmdsBitClockRatio_1_40 hdcp2StreamType: 1");

    // ALWAYS with an unprotected source: the display's HDCP 2.2, never strict.
    ASSERT_EQ(control("board out 0 0 log clear"), "OK");
    // The board log was cleared just before, so the hdcpMode entries polled below come from this
    // setting and the switch that follows.
    EXPECT_EQ(askQx3("SET /SYS/OB1/PORT1/VIDEOSETTINGS.HdcpMode=ALWAYS"),
              "pw /SYS/OB1/PORT1/VIDEOSETTINGS.HdcpMode=ALWAYS\r\n");
    EXPECT_EQ(control("source plug IB1/3 format=VIC16").rfind("OK", 0), 0u);
    ASSERT_EQ(askQx3("CALL /MEDIA/XP/VIDEO:switch(I3:O1)"), "mO /MEDIA/XP/VIDEO:switch=OK\r\n");
    // The setting itself sends the new decision; the switch sends only what changed again.
    std::string last;
    // Keeps the last hdcpMode entry seen. The trailing space in "HdcpMode_2_2 " stops a strict
    // mode from matching.
    EXPECT_TRUE(eventually([&] {
        for (const std::string& entry : entriesStartingWith(entriesOf(boardLog("out 0 0")), "96:")) {
            last = entry.find("hdcpMode: ") != std::string::npos ? entry : last;
        }
        return last.find("hdcpMode: HdcpMode_2_2 ") != std::string::npos &&
               boardLog("out 0 0").find("hdcp2StreamType: 0") != std::string::npos;
    })) << boardLog("out 0 0");

    // Mutes: one message per change of the combined mute.
    ASSERT_EQ(askQx3("CALL /SYS/IB1/PORT3/PROTOLOG:changeSubscriptions(96)"),
              "mO /SYS/IB1/PORT3/PROTOLOG:changeSubscriptions=OK\r\n");
    // From here the output's log must show a single mute message while either the destination or
    // the source is muted.
    ASSERT_EQ(control("board out 0 0 log clear"), "OK");
    EXPECT_EQ(askQx3("CALL /MEDIA/XP/VIDEO:muteDestination(O1)"),
              "mO /MEDIA/XP/VIDEO:muteDestination=OK\r\n");
    // The source mute is added while the destination is still muted, so the combined mute does not
    // change and nothing new is sent.
    EXPECT_EQ(askQx3("CALL /MEDIA/XP/VIDEO:muteSource(I3)"), "mO /MEDIA/XP/VIDEO:muteSource=OK\r\n");
    // The source's mute reaches the output only with the input board's echo of it; the logger
    // shows that echo once its listeners, the output among them, have taken it.
    ASSERT_TRUE(eventually([] { return get("/SYS/IB1/PORT3/PROTOLOG.ReceivedMessage") == "mute: true"; }))
        << get("/SYS/IB1/PORT3/PROTOLOG.ReceivedMessage") << "\n"
        << boardLog("in 0 2");
    EXPECT_EQ(askQx3("CALL /MEDIA/XP/VIDEO:unmuteDestination(O1)"),
              "mO /MEDIA/XP/VIDEO:unmuteDestination=OK\r\n");
    // Exactly one "mute: true" entry: unmuting the destination leaves the source mute in force.
    EXPECT_TRUE(eventually([&] { return countOf(boardLog("out 0 0"), "mute: true") == 1; }))
        << boardLog("out 0 0");
    // With the source still muted, unmuting the destination sends no "mute: false".
    EXPECT_EQ(countOf(boardLog("out 0 0"), "mute: false"), 0u) << "the source is still muted";

    // The display's CEC address comes from its EDID (1.0.0.0): O1 reports it when asked.
    EXPECT_EQ(control("board out 0 0 send 92 opcode: 0x83"), "OK");
    EXPECT_TRUE(eventually([&] {
        return boardLog("out 0 0").find(R"(92:opcode: 132 parameters: "\020\000)") != std::string::npos;
    })) << boardLog("out 0 0");
}

TEST_F(IoPortsSystemTest, SettingsAreStoredSentAndSentWholeAfterARestart)
{
    ASSERT_TRUE(eventually([&] { return settled("out 0 0"); })) << boardLog("out 0 0");
    ASSERT_EQ(control("board out 0 0 log clear"), "OK");
    // The board log was cleared, so the 96 entry polled next comes from this SET.
    EXPECT_EQ(askQx3("SET /SYS/OB1/PORT1/VIDEOSETTINGS.ForcedSignalType=DVI"),
              "pw /SYS/OB1/PORT1/VIDEOSETTINGS.ForcedSignalType=DVI\r\n");
    EXPECT_TRUE(eventually([&] {
        return boardLog("out 0 0").find("96:forcedSignalType: SignalType_Dvi") != std::string::npos;
    })) << boardLog("out 0 0");
    // Only the "pw " head is checked here; the volume must reach the board on both channels in a
    // 47 message.
    EXPECT_EQ(askQx3("SET /SYS/OB1/PORT1/AUDIOSETTINGS.VolumedB=-20").rfind("pw ", 0), 0u);
    EXPECT_TRUE(eventually([&] {
        const std::string log = boardLog("out 0 0");
        return log.find("47:") != std::string::npos && log.find("volumeLeft: -20") != std::string::npos &&
               log.find("volumeRight: -20") != std::string::npos;
    })) << boardLog("out 0 0");
    // The database check runs only when sqlite3 is found; otherwise a note is printed and the test
    // goes on.
    const std::string sqlite3 = findPeerProgram("sqlite3");
    if (!sqlite3.empty()) {
        const std::string rows =
            sqliteOutput(sqlite3, root_.hostPath("/root/zr2.db"), "SELECT prop || '=' || value FROM props;");
        EXPECT_NE(rows.find("ForcedSignalType=DVI"), std::string::npos) << rows;
    } else {
        std::cout << peerMissing("sqlite3", "sqlite3") << std::endl;
    }
    // An "pE " answer means the value was refused. The stored DVI must survive, as the restart
    // below checks.
    EXPECT_EQ(askQx3("SET /SYS/OB1/PORT1/VIDEOSETTINGS.ForcedSignalType=HDMI2").substr(0, 3), "pE ")
        << "a value outside the table";

    ASSERT_TRUE(restart()) << daemon_->output;
    // The stored values load when the board is up, and go to it in one whole message.
    EXPECT_TRUE(
        eventually([] { return get("/SYS/OB1/PORT1/VIDEOSETTINGS.ForcedSignalType") == "DVI"; }, 15000))
        << get("/SYS/OB1/PORT1/VIDEOSETTINGS.ForcedSignalType");
    // After the restart the board's log must hold the 5 V setting, the DVI signal type and the
    // volume.
    EXPECT_TRUE(eventually(
        [&] {
            const std::string log = boardLog("out 0 0");
            return log.find("96:enable5V") != std::string::npos &&
                   log.find("forcedSignalType: SignalType_Dvi") != std::string::npos &&
                   log.find("volumeLeft: -20") != std::string::npos;
        },
        15000))
        << boardLog("out 0 0");
}

TEST_F(IoPortsSystemTest, TheBoardsHealthShowsOnThePort)
{
    ASSERT_TRUE(eventually([&] { return settled("out 0 0"); })) << boardLog("out 0 0");
    const std::string status = control("status OB1/1 temperature=45 power3V3=330");
    if (!has(status, "status")) {
        return;
    }
    // The minimum keeps what the board reported before (the sim's own 40 C).
    const std::regex temperature(R"(45\.00 C;0\.00;70\.00;0\.00;80\.00;4[0-5]\.00;45\.00)");
    EXPECT_TRUE(eventually([&] {
        return std::regex_match(get("/SYS/OB1/PORT1/HEALTH.Temperature0"), temperature);
    })) << get("/SYS/OB1/PORT1/HEALTH.Temperature0");
    // The raw 330 shows as 3.30 V; only the first six characters are compared.
    EXPECT_EQ(get("/SYS/OB1/PORT1/HEALTH.Voltage2_3V3").substr(0, 6), "3.30 V");
    EXPECT_EQ(control("status OB1/1 power3V3=360").rfind("OK", 0), 0u);
    // Raising the rail to 360 must produce a system log entry for OUT1.
    EXPECT_TRUE(eventuallyLogged([&] { return systemLog().find("3;OUT1;") != std::string::npos; }))
        << systemLog();
}

TEST_F(IoPortsSystemTest, ReceiversAirAndBoardLogLevels)
{
    ASSERT_TRUE(eventually([&] { return settled("out 0 0") && settled("in 1 3"); })) << boardLog("in 1 3");
    for (const char* port : {"in 0 0", "in 0 3", "in 1 0", "in 1 3"}) {
        ASSERT_EQ(control(std::string("board ") + port + " log clear"), "OK");
    }
    // The inputs' logs were cleared, so a 39 entry naming two receivers must come from these two
    // plugs.
    const std::string first = control("display plug OB1/1 hdcp=2 ksv=0102030405");
    if (has(first, "display plug")) {
        EXPECT_EQ(control("display plug OB1/2 hdcp=2 ksv=0a0b0c0d0e").rfind("OK", 0), 0u);
        for (const char* port : {"in 0 0", "in 0 3", "in 1 0", "in 1 3"}) {
            SCOPED_TRACE(port);
            EXPECT_TRUE(eventually([&] {
                const std::vector<std::string> repeaters =
                    entriesStartingWith(entriesOf(boardLog(port)), "39:");
                // The latest repeater list an input board got must name both displays' receivers.
                return !repeaters.empty() && countOf(repeaters.back(), "receiverIdList: ") == 2;
            })) << boardLog(port);
        }
    }

    // The input port's AIR node must report a firmware name.
    EXPECT_FALSE(get("/SYS/IB1/PORT1/AIR.FirmwareName").empty());

    EXPECT_EQ(askQx3("SET /MANAGEMENT/IOLOGSETTINGS.GlobalLogMinimumLevel=DEBUG"),
              "pw /MANAGEMENT/IOLOGSETTINGS.GlobalLogMinimumLevel=DEBUG\r\n");
    for (const char* port : {"in 0 0", "in 1 3", "out 0 0", "out 1 3"}) {
        EXPECT_TRUE(eventually([&] {
            // Every board listed must answer minlevel with "OK 0 "; the polling allows for the
            // settings still being sent.
            return control(std::string("board ") + port + " minlevel").rfind("OK 0 ", 0) == 0;
        })) << port
            << ": " << control(std::string("board ") + port + " minlevel");
    }
    // After the restart the setting must still read DEBUG and must reach the boards again.
    ASSERT_TRUE(restart()) << daemon_->output;
    EXPECT_EQ(get("/MANAGEMENT/IOLOGSETTINGS.GlobalLogMinimumLevel"), "DEBUG");
    EXPECT_TRUE(eventually([&] { return control("board out 1 3 minlevel").rfind("OK 0 ", 0) == 0; }))
        << control("board out 1 3 minlevel");
}

class AudioOnlyOutputSystemTest : public testing::TestWithParam<const char*> {
protected:
    // Each test starts its own SimDaemon, so SetUp only skips when there is no network namespace.
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
    }

    std::string control(const std::string& line) { return simControl(root_.path(), line); }

    TempRoot root_;
};

// An audio-only output has no VIDEOSETTINGS node and so no stored video settings: its initial
// settings go to the board without a failed save of "Enable5V" at every boot.
TEST_P(AudioOnlyOutputSystemTest, ItsInitialSettingsSaveNothing)
{
    // Local, so the daemon is destroyed when the test body ends, before the fixture's root_.
    SimDaemon daemon(ZR2S_CORE_SIM);
    ASSERT_TRUE(daemon.start({{"ZR2S_SIM_FRAME", GetParam()}}) &&
                daemon.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!"))
        << daemon.output;
    // OB1 PORT1 answering its audio mode with "pw " marks the node tree as built before the scan
    // below starts.
    EXPECT_TRUE(eventually(
        [] { return askQx3("GET /SYS/OB1/PORT1/AUDIOSETTINGS.AudioMode").rfind("pw ", 0) == 0; }, 30000));
    std::vector<std::string> audioOnly;
    // Tries 16 boards of 4 ports. A port counts as audio-only when its audio mode answers "pw "
    // but Enable5V answers "pE ".
    for (int board = 1; board <= 16; ++board) {
        for (int port = 1; port <= 4; ++port) {
            const std::string node = "/SYS/OB" + std::to_string(board) + "/PORT" + std::to_string(port);
            if (askQx3("GET " + node + "/AUDIOSETTINGS.AudioMode").rfind("pw ", 0) == 0 &&
                askQx3("GET " + node + "/VIDEOSETTINGS.Enable5V").rfind("pE ", 0) == 0) {
                audioOnly.push_back(node);
            }
        }
    }
    ASSERT_FALSE(audioOnly.empty()) << "the row has audio-only outputs";
    for (const std::string& node : audioOnly) {
        SCOPED_TRACE(node);
        // The board's third status comes after the initial settings that its first video status
        // asked for (the sim reports 40, 41, then 42 C).
        EXPECT_TRUE(eventually(
            [&] { return qx3Value(node + "/HEALTH.Temperature0").find(";40.00;42.00") != std::string::npos; },
            30000))
            << qx3Value(node + "/HEALTH.Temperature0");
    }
    const std::string log = readWholeFile(root_.hostPath("/var/log/messages"));
    // Not one failed save may appear in the system log once every audio-only port has had its
    // settings.
    EXPECT_EQ(countOf(log, "Failed to save property to database"), 0u) << log;
}

// Runs the test for rows 6 and 21, named Row6 and Row21.
INSTANTIATE_TEST_SUITE_P(Rows, AudioOnlyOutputSystemTest, testing::Values("6", "21"),
                         [](const testing::TestParamInfo<const char*>& rowInfo) {
                             return std::string("Row") + rowInfo.param;
                         });

} // namespace

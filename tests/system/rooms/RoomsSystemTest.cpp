/*
 * Runs end-to-end tests of room features against the simulated core daemon. Each test boots the
 * daemon, with an optional environment, and speaks QX3 through askQx3 and other protocols through
 * DaemonClient. Where sqlite3 is installed, it also checks the settings database, and it often
 * quits and boots again to show what persisted. The fixture keeps one TempRoot per test, so both
 * boots of a test share the database under it. quit() must come before the next boot() and expects
 * exit status 0 within 20 s.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Eventually.hpp"
#include "Loopback.hpp"
#include "PeerProgram.hpp"
#include "SimControlClient.hpp"
#include "SimDaemon.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"

namespace {

// The daemon's fixed ports meet no other program in a namespace of our own.
[[maybe_unused]] const bool isolated = TestMain::useNetworkNamespace();

// The video crosspoint node path, shared by switching, subscription and autoselect requests.
const std::string xp = "/MEDIA/XP/VIDEO";

using Client = DaemonClient;

// One QX3 request and its expected answer without the trailing CRLF, which expectAnswers adds.
struct Call {
    std::string request;
    std::string answer;
};

class RoomsSystemTest : public testing::Test {
protected:
    // Skipping here also skips the test body; sqlite_ stays empty when sqlite3 is not found, and
    // every database check is guarded on that.
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
        sqlite_ = findPeerProgram("sqlite3");
    }

    // Waiting for the debug-protocol ready line keeps the first request from racing the daemon's
    // startup; the previous daemon is expected to have been quit first.
    void boot(const std::vector<std::pair<std::string, std::string>>& environment = {})
    {
        daemon_ = std::make_unique<SimDaemon>(ZR2S_CORE_SIM);
        ASSERT_TRUE(daemon_->start(environment));
        ASSERT_TRUE(daemon_->waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!"))
            << daemon_->output;
    }

    // Resetting daemon_ after the exit check lets the next boot() start a fresh SimDaemon on the
    // same TempRoot.
    void quit()
    {
        ASSERT_TRUE(daemon_->press('q'));
        EXPECT_EQ(daemon_->waitExit(20000), 0) << daemon_->output;
        daemon_.reset();
    }

    // Each request answered exactly.
    void expectAnswers(const std::vector<Call>& calls)
    {
        // EXPECT rather than ASSERT, so one wrong answer still runs the rest; order matters, since
        // later requests rely on earlier sets.
        for (const Call& call : calls) {
            EXPECT_EQ(askQx3(call.request), call.answer + "\r\n") << call.request;
        }
    }

    // The rows of a query on the settings file, through Debian's sqlite3; empty (and a note)
    // when it is not installed.
    std::string sql(const std::string& query)
    {
        // The tests check sqlite_ before querying, so this placeholder is never compared against
        // an expectation.
        if (sqlite_.empty()) {
            std::printf("%s\n", peerMissing("sqlite3", "sqlite3").c_str());
            return "<no sqlite3>";
        }
        // sqlite3's lines, each with its line end.
        const std::string text = sqliteOutput(sqlite_, root_.hostPath("/root/zr2.db"), query);
        // An empty result stays empty, so a query with no rows compares equal to "".
        return text.empty() ? text : text + "\n";
    }

    TempRoot root_;
    std::unique_ptr<SimDaemon> daemon_;
    std::string sqlite_;
};

// The first boot stores a tag and a name and shows four malformed values refused without changing
// it. The second boot shows the name kept while the tag reads 1 again, and an empty SET reverting
// to "0;Input 3".
TEST_F(RoomsSystemTest, PortNamesAreStoredAndComeBackWithTheirTypeTag)
{
    boot();
    expectAnswers({
        {"GET /MEDIA/NAMES/VIDEO.I3", "pw /MEDIA/NAMES/VIDEO.I3=1;Input 3"},
        {"SET /MEDIA/NAMES/VIDEO.I3=4;Camera", "pw /MEDIA/NAMES/VIDEO.I3=4;Camera"},
        {"GET /MEDIA/NAMES/VIDEO.I3", "pw /MEDIA/NAMES/VIDEO.I3=4;Camera"},
        {"SET /MEDIA/NAMES/VIDEO.I3=9;X", "pE /MEDIA/NAMES/VIDEO.I3 %E004: Invalid value"},
        {"SET /MEDIA/NAMES/VIDEO.I3=1-X", "pE /MEDIA/NAMES/VIDEO.I3 %E004: Invalid value"},
        {"SET /MEDIA/NAMES/VIDEO.I3=1;", "pE /MEDIA/NAMES/VIDEO.I3 %E004: Invalid value"},
        {"SET /MEDIA/NAMES/VIDEO.I3=12;X", "pE /MEDIA/NAMES/VIDEO.I3 %E004: Invalid value"},
        {"GET /MEDIA/NAMES/VIDEO.I3", "pw /MEDIA/NAMES/VIDEO.I3=4;Camera"},
    });
    if (!sqlite_.empty()) {
        // The stored row holds the value exactly as set, tag included.
        EXPECT_EQ(sql("SELECT port,layer,value FROM ionames WHERE port=259"), "259|0|4;Camera\n");
        const std::string schema = sql(".schema ionames") + sql(".schema iosettings");
        EXPECT_NE(
            schema.find("CREATE TABLE `ionames` (   `port` INTEGER ,   `layer` INTEGER,   `value`,   PRIMARY "
                        "KEY (`port`, `layer`) ON CONFLICT REPLACE);"),
            std::string::npos)
            << schema;
        EXPECT_NE(schema.find("CREATE TABLE `iosettings` (   `port` INTEGER,   `layer` INTEGER,   `node`,   "
                              "`property`,   `value`,  PRIMARY KEY (`port`, `layer`, `node`, `property`) ON "
                              "CONFLICT REPLACE);"),
                  std::string::npos)
            << schema;
    }
    quit();

    boot();
    expectAnswers({
        {"GET /MEDIA/NAMES/VIDEO.I3", "pw /MEDIA/NAMES/VIDEO.I3=1;Camera"},
        {"SET /MEDIA/NAMES/VIDEO.I3=", "pw /MEDIA/NAMES/VIDEO.I3=0;Input 3"},
    });
}

// Every port of the 8x8 frame, I1 to I8 and O1 to O8, must be listed with HDMI+AUDIO, and the /V1
// check rules out any other port naming in the listing.
TEST_F(RoomsSystemTest, ThePortTreeShowsEachPortsType)
{
    boot();
    const std::string ports = askQx3("GET /MEDIA/PORTS/VIDEO/*.PortType");
    for (int number = 1; number <= 8; ++number) {
        for (const char* direction : {"I", "O"}) {
            const std::string line = "pr /MEDIA/PORTS/VIDEO/" + std::string(direction) +
                                     std::to_string(number) + ".PortType=HDMI+AUDIO\r\n";
            EXPECT_NE(ports.find(line), std::string::npos) << line << ports;
        }
    }
    EXPECT_EQ(ports.find("/V1"), std::string::npos) << ports;
    expectAnswers({
        {"CALL /MEDIA/PORTS:factoryDefaults()", "mO /MEDIA/PORTS:factoryDefaults=Ok"},
        {"CALL /MEDIA/PORTS/VIDEO:factoryDefaults()", "mO /MEDIA/PORTS/VIDEO:factoryDefaults="},
        // The output board's add-on version from the identity record, through the I/O manager.
        {"GET /MEDIA/PORTS/VIDEO/O1.PortVersion", "pr /MEDIA/PORTS/VIDEO/O1.PortVersion=V12"},
    });
}

TEST_F(RoomsSystemTest, AFrameWithDisplayPortsShowsTheirTypesAndTags)
{
    // With ZR2S_SIM_FRAME at 15 the expected types include DP, and the names carry tags that
    // match: 5 and 6 for the DP inputs shown, 2 for the HDMI output.
    boot({{"ZR2S_SIM_FRAME", "15"}});
    expectAnswers({
        {"GET /MEDIA/PORTS/VIDEO/I1.PortType", "pr /MEDIA/PORTS/VIDEO/I1.PortType=DP+AUDIO"},
        {"GET /MEDIA/PORTS/VIDEO/I5.PortType", "pr /MEDIA/PORTS/VIDEO/I5.PortType=DP"},
        {"GET /MEDIA/PORTS/VIDEO/O5.PortType", "pr /MEDIA/PORTS/VIDEO/O5.PortType=HDMI"},
        {"GET /MEDIA/NAMES/VIDEO.I1", "pw /MEDIA/NAMES/VIDEO.I1=5;Input 1"},
        {"GET /MEDIA/NAMES/VIDEO.I5", "pw /MEDIA/NAMES/VIDEO.I5=6;Input 5"},
        {"GET /MEDIA/NAMES/VIDEO.O5", "pw /MEDIA/NAMES/VIDEO.O5=2;Output 5"},
    });
}

// The subscriber opened on xp must see the CHG for each load, whether QX3 or QX2 asks for it.
TEST_F(RoomsSystemTest, APresetIsRecordedStoredAndLoadedOverEveryProtocol)
{
    boot();
    Client subscriber(6107);
    ASSERT_TRUE(subscriber.connected());
    EXPECT_EQ(subscriber.ask("OPEN " + xp + "\n", "\r\n"), "o- " + xp + "\r\n");
    // create snapshots the live routing, so after switch(I3:O2) Evening's second destination is
    // uI3; the closing switchAll(I5) changes every output so a later load is visibly different.
    expectAnswers({
        {"CALL " + xp + ":switch(I3:O2)", "mO " + xp + ":switch=OK"},
        {"CALL /MEDIA/PRESET:create(Evening,VIDEO)", "mO /MEDIA/PRESET:create="},
        {"GET /MEDIA/PRESET/Evening.VideoDestination",
         "pw /MEDIA/PRESET/Evening.VideoDestination=uI1;uI3;uI1;uI1;uI1;uI1;uI1;uI1;"},
        {"CALL /MEDIA/PRESET:create(a/b,VIDEO)", "mE /MEDIA/PRESET:create %E004: Invalid value"},
        {"CALL " + xp + ":switchAll(I5)", "mO " + xp + ":switchAll=OK"},
    });
    if (!sqlite_.empty()) {
        // Evening is stored with two properties, and the refused name a/b left no node under
        // either its full name or its last part.
        EXPECT_EQ(sql("SELECT n.parent, n.name, count(p.prop) FROM nodes n JOIN props p ON p.nodeid = n.id "
                      "WHERE n.name IN ('Evening', 'a/b', 'b') GROUP BY n.id"),
                  "/MEDIA/PRESET/|Evening|2\n");
    }
    // Cleared so that only CHG lines caused by this load are searched.
    subscriber.received.clear();
    EXPECT_EQ(askQx3("CALL /MEDIA/PRESET/Evening:load()"), "mO /MEDIA/PRESET/Evening:load=Ok\r\n");
    EXPECT_TRUE(subscriber.reads("CHG " + xp + ".DestinationConnectionStatus=I1;I3;I1;I1;I1;I1;I1;I1;\r\n"))
        << subscriber.received;

    // save overwrites Evening with I7 on O8, which the copy Night then shows; the salvo fills only
    // O2's entry, so loading it moves O2 to I4 and leaves every other output as it was.
    expectAnswers({
        {"CALL " + xp + ":switch(I7:O8)", "mO " + xp + ":switch=OK"},
        {"CALL /MEDIA/PRESET/Evening:save()", "mO /MEDIA/PRESET/Evening:save=Ok"},
        {"CALL /MEDIA/PRESET:copy(Evening,Night)", "mO /MEDIA/PRESET:copy="},
        {"GET /MEDIA/PRESET/Night.VideoDestination",
         "pw /MEDIA/PRESET/Night.VideoDestination=uI1;uI3;uI1;uI1;uI1;uI1;uI1;uI7;"},
        {"CALL /MEDIA/PRESET:delete(Night)", "mO /MEDIA/PRESET:delete="},
        {"CALL /MEDIA/PRESET/Evening:addLayer(VIDEO)",
         "mE /MEDIA/PRESET/Evening:addLayer %E003: Already exists"},
        {"CALL /MEDIA/PRESET:create(Spare,VIDEO)", "mO /MEDIA/PRESET:create="},
        {"CALL /MEDIA/PRESET/Spare:deleteLayer(VIDEO)", "mO /MEDIA/PRESET/Spare:deleteLayer=Ok"},
        {"CALL /MEDIA/PRESET:create(12,VIDEO)", "mO /MEDIA/PRESET:create="},
        // A salvo that moves O2 only.
        {"CALL /MEDIA/SALVO:create(Move,VIDEO)", "mO /MEDIA/SALVO:create="},
        {"SET /MEDIA/SALVO/Move.VideoSource=;;;;;;;;", "pw /MEDIA/SALVO/Move.VideoSource=;;;;;;;;"},
        {"SET /MEDIA/SALVO/Move.VideoDestination=;I4;;;;;;;",
         "pw /MEDIA/SALVO/Move.VideoDestination=;I4;;;;;;;"},
        {"CALL /MEDIA/SALVO/Move:load()", "mO /MEDIA/SALVO/Move:load=Ok"},
        {"GET " + xp + ".DestinationConnectionStatus",
         "pr " + xp + ".DestinationConnectionStatus=I1;I4;I1;I1;I1;I1;I1;I7;"},
    });
    if (!sqlite_.empty()) {
        // Night was deleted and Spare lost its only layer, and neither leaves stored properties.
        EXPECT_EQ(sql("SELECT count(*) FROM nodes n JOIN props p ON p.nodeid = n.id WHERE n.name IN "
                      "('Night', 'Spare')"),
                  "0\n");
    }

    // QX2 recalls presets by name; its load reaches the QX3 subscriber, the QX2 client's list
    // and the SIS clients' RECONFIG.
    Client qx2(10001);
    ASSERT_TRUE(qx2.connected());
    EXPECT_EQ(qx2.ask("{GETSIZE}", ")"), "(SIZE=8x8)\r\n");
    // Port 23 may need privileges to bind, so the SIS parts depend on whether this connected.
    Client sis(23);
    const bool sisServed = sis.connected();
    if (sisServed) {
        EXPECT_EQ(sis.ask("I", "\r\n"), "V8X8 A8X8\r\n");
    } else {
        std::printf("SIS port 23 not served here (no right to bind it): its part is skipped\n");
    }
    subscriber.received.clear();
    // QX2's {%name} recalls by name; the reply confirms the preset and lists each output's source
    // as two digits, 01 03 ... 07 for Evening.
    ASSERT_TRUE(qx2.send("{%Evening}"));
    EXPECT_TRUE(qx2.reads("(LPREvening)\r\n")) << qx2.received;
    EXPECT_TRUE(qx2.reads("(ALL 01 03 01 01 01 01 01 07 )\r\n")) << qx2.received;
    EXPECT_TRUE(subscriber.reads("CHG " + xp + ".DestinationConnectionStatus=I1;I3;I1;I1;I1;I1;I1;I7;\r\n"))
        << subscriber.received;
    if (sisServed) {
        EXPECT_TRUE(sis.reads("RECONFIG\r\n")) << sis.received;
    }
    // An unknown name answers ERR04, while the numeric name 12 created earlier is recalled like
    // any other.
    EXPECT_EQ(qx2.ask("{%Nope}", ")"), "(ERR04)\r\n");
    qx2.received.clear();
    ASSERT_TRUE(qx2.send("{%12}"));
    EXPECT_TRUE(qx2.reads("(LPR12)\r\n")) << qx2.received;
    quit();

    // After a restart the preset is still there and loads.
    boot();
    // switchAll(I5) comes first, so the expected status can only come from the reloaded preset;
    // Spare's deleted layer stays gone after the restart.
    expectAnswers({
        {"CALL " + xp + ":switchAll(I5)", "mO " + xp + ":switchAll=OK"},
        {"CALL /MEDIA/PRESET/Evening:load()", "mO /MEDIA/PRESET/Evening:load=Ok"},
        {"GET " + xp + ".DestinationConnectionStatus",
         "pr " + xp + ".DestinationConnectionStatus=I1;I3;I1;I1;I1;I1;I1;I7;"},
        {"GET /MEDIA/PRESET/Spare.VideoSource", "pE /MEDIA/PRESET/Spare.VideoSource %E002: Not exists"},
    });
}

TEST_F(RoomsSystemTest, PresetButtonsRecordTheirPresets)
{
    boot();
    const std::string buttons = askQx3("GET /MEDIA/PRESET.*");
    EXPECT_NE(buttons.find("pw /MEDIA/PRESET.Button1AssignedPreset=\r\n"), std::string::npos) << buttons;
    EXPECT_NE(buttons.find("pw /MEDIA/PRESET.Button8AssignedPreset=\r\n"), std::string::npos) << buttons;
    EXPECT_EQ(buttons.find("Button9"), std::string::npos) << buttons;
    const std::string method = "CALL /MEDIA/PRESET:createButtonAssignedPreset";
    const std::string refused = "mE /MEDIA/PRESET:createButtonAssignedPreset %E004: Invalid value";
    // Refused: buttons 0 and 9, an empty number, and 4294967299, which is 2^32 + 3 and would
    // become the valid 3 if cut to 32 bits, as well as a call without a layer. "3x" is taken as
    // button 3 and records Button3 again from the routing switched just before.
    expectAnswers({
        {method + "(0,VIDEO)", refused},
        {method + "(9,VIDEO)", refused},
        {method + "(4294967299,VIDEO)", refused},
        {method + "(,VIDEO)", refused},
        {method + "(3)", refused},
        {"GET /MEDIA/PRESET.Button3AssignedPreset", "pw /MEDIA/PRESET.Button3AssignedPreset="},
        {method + "(3,VIDEO)", "mO /MEDIA/PRESET:createButtonAssignedPreset="},
        {"GET /MEDIA/PRESET.Button3AssignedPreset", "pw /MEDIA/PRESET.Button3AssignedPreset=Button3"},
        {"CALL " + xp + ":switch(I2:O1)", "mO " + xp + ":switch=OK"},
        {method + "(3x,VIDEO)", "mO /MEDIA/PRESET:createButtonAssignedPreset="},
        {"GET /MEDIA/PRESET/Button3.VideoDestination",
         "pw /MEDIA/PRESET/Button3.VideoDestination=uI2;uI1;uI1;uI1;uI1;uI1;uI1;uI1;"},
        {"CALL /MEDIA/PRESET:rename(Button3,Morning)", "mO /MEDIA/PRESET:rename="},
        {"GET /MEDIA/PRESET.Button3AssignedPreset", "pw /MEDIA/PRESET.Button3AssignedPreset=Morning"},
        {"GET /MEDIA/PRESET/Morning.VideoDestination",
         "pw /MEDIA/PRESET/Morning.VideoDestination=uI2;uI1;uI1;uI1;uI1;uI1;uI1;uI1;"},
        {"SET /MEDIA/PRESET.Button4AssignedPreset=a/b",
         "pE /MEDIA/PRESET.Button4AssignedPreset %E004: Invalid value"},
    });
    // The assignment followed the rename and is stored on the PRESET node itself.
    if (!sqlite_.empty()) {
        EXPECT_EQ(
            sql("SELECT p.value FROM props p JOIN nodes n ON p.nodeid = n.id WHERE n.parent = '/MEDIA/' AND "
                "n.name = 'PRESET' AND p.prop = 'Button3AssignedPreset'"),
            "Morning\n");
    }
}

TEST_F(RoomsSystemTest, AutoselectSettingsAreThereAndPersist)
{
    boot();
    // O8/I8 is the last pair of the 8x8 table; its defaults are Included false and Priority 1.
    const std::string tree = askQx3("GET " + xp + "/AUTOSELECT/O8/I8.*");
    EXPECT_NE(tree.find("pw " + xp + "/AUTOSELECT/O8/I8.Included=false\r\n"), std::string::npos) << tree;
    EXPECT_NE(tree.find("pw " + xp + "/AUTOSELECT/O8/I8.Priority=1\r\n"), std::string::npos) << tree;
    const std::string o1 = xp + "/AUTOSELECT/O1";
    // Policy values match regardless of case and are stored in their canonical spelling;
    // priorities 0 and 101 and a non-boolean Included are refused.
    expectAnswers({
        {"GET " + o1 + ".Policy", "pw " + o1 + ".Policy=Off"},
        {"SET " + o1 + ".Policy=last detect", "pw " + o1 + ".Policy=Last detect"},
        {"SET " + o1 + ".Policy=Sometimes", "pE " + o1 + ".Policy %E004: Invalid value"},
        {"SET " + o1 + "/I2.Priority=0", "pE " + o1 + "/I2.Priority %E004: Invalid value"},
        {"SET " + o1 + "/I2.Priority=101", "pE " + o1 + "/I2.Priority %E004: Invalid value"},
        {"SET " + o1 + "/I2.Included=maybe", "pE " + o1 + "/I2.Included %E004: Invalid value"},
        {"GET " + xp + "/AUTOSELECT/O9.Policy", "pE " + xp + "/AUTOSELECT/O9.Policy %E002: Not exists"},
    });
    quit();
    // After the restart the policy keeps its set value, and I2's priority is still the default 1
    // because both out-of-range sets were refused.
    boot();
    expectAnswers({
        {"GET " + o1 + ".Policy", "pw " + o1 + ".Policy=Last detect"},
        {"GET " + o1 + "/I2.Priority", "pw " + o1 + "/I2.Priority=1"},
    });
}

// The 8x8 frame's chips: frame output 5 is transmitter 4 of every chip, and frame inputs 2 and
// 3 are its receivers 5 and 4.
const std::string outputFiveFromInputTwo = " 4:5 ";
// The spaces on both sides stop a match inside a longer entry such as 14:5 or 4:50; chipRoute
// appends a space so the last entry of the routing text can match too.
const std::string outputFiveFromInputThree = " 4:4 ";

// A simulated source plugged on board 1 drives output 5's Last detect autoselect: the chips'
// routing and the room's status must both follow, the newest signal winning and the output falling
// back when it is unplugged.
TEST_F(RoomsSystemTest, ABoardsSignalSwitchesItsOutputThroughAutoselectOnTheChips)
{
    boot({{"ZR2S_SIM_FRAME", "1"}});
    // Sends one line to the simulator's control channel under the test's root and returns its
    // reply.
    const auto control = [this](const std::string& line) { return simControl(root_.path(), line); };
    const auto chipRoute = [&] { return control("chip 0 routing") + " "; };
    const auto connections = [] { return askQx3("GET " + xp + ".DestinationConnectionStatus"); };
    // A status sent before the board's link is in step may be dropped.
    ASSERT_TRUE(eventually(
        [&] { return control("board in 0 1 bootconfig").find("answered=yes") != std::string::npos; }, 30000));
    ASSERT_TRUE(eventually(
        [&] { return control("board in 0 2 bootconfig").find("answered=yes") != std::string::npos; }, 30000));

    const std::string o5 = xp + "/AUTOSELECT/O5";
    expectAnswers({
        {"SET " + o5 + ".Policy=Last detect", "pw " + o5 + ".Policy=Last detect"},
        {"SET " + o5 + "/I2.Included=true", "pw " + o5 + "/I2.Included=true"},
        {"SET " + o5 + "/I3.Included=true", "pw " + o5 + "/I3.Included=true"},
    });
    const std::string start = connections();
    EXPECT_EQ(start, "pr " + xp + ".DestinationConnectionStatus=I1;I1;I1;I1;I1;I1;I1;I1;\r\n");

    // Input 3 is board 1's third port.
    ASSERT_EQ(control("source plug IB1/3 format=VIC16").rfind("OK", 0), 0u);
    EXPECT_TRUE(eventually(
        [&] {
            return connections() == "pr " + xp + ".DestinationConnectionStatus=I1;I1;I1;I1;I3;I1;I1;I1;\r\n";
        },
        10000))
        << connections();
    EXPECT_TRUE(
        eventually([&] { return chipRoute().find(outputFiveFromInputThree) != std::string::npos; }, 10000))
        << chipRoute();

    // The newer signal wins; when it goes the output returns to the one still there.
    ASSERT_EQ(control("source plug IB1/2 format=VIC16").rfind("OK", 0), 0u);
    EXPECT_TRUE(
        eventually([&] { return chipRoute().find(outputFiveFromInputTwo) != std::string::npos; }, 10000))
        << chipRoute();
    ASSERT_EQ(control("source unplug IB1/2"), "OK");
    EXPECT_TRUE(
        eventually([&] { return chipRoute().find(outputFiveFromInputThree) != std::string::npos; }, 10000))
        << chipRoute();
    // The room's status follows once the chips have their commit.
    EXPECT_TRUE(eventually(
        [&] {
            return connections() == "pr " + xp + ".DestinationConnectionStatus=I1;I1;I1;I1;I3;I1;I1;I1;\r\n";
        },
        10000))
        << connections();
    quit();
}

} // namespace

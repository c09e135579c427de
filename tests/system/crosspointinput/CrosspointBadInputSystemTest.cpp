// What a control system or a damaged flash can hand the router room: malformed switching
// calls over QX3, settings rows edited behind the daemon's back and a cut or zeroed state file.
// Every one is answered, mended or read as the settings rules say, changes nothing else, and the
// daemon goes on serving.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "Loopback.hpp"
#include "PeerProgram.hpp"
#include "SimDaemon.hpp"
#include "SystemTestText.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"
#include "crosspoint/CrosspointStateImage.hpp"
#include "crosspoint/PortId.hpp"

namespace {

// The daemon's fixed ports meet no other program in a namespace of our own.
[[maybe_unused]] const bool isolated = TestMain::useNetworkNamespace();

const std::string fallbackLine = "1;SW;0x00000000;Falling back to default crosspoint state.";
const std::string xp = "/MEDIA/XP/VIDEO";
const std::string stateFilePath = "/root/ramfs/xp.0.dat";

bool eventually(const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// One statement through Debian's sqlite3 on the daemon's settings file; its output without
// the last line end.
std::string sqlite(const std::string& program, const std::string& database, const std::string& statement)
{
    return sqliteOutput(program, database, statement);
}

// The connection the VIDEO state file keeps for one output; 0 when the file does not decode.
uint16_t stateSlotOfOutput(const std::string& file, uint16_t output)
{
    CrosspointStateImage image(1, 512);
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
    if (!image.decode(std::span<const uint8_t>(bytes, file.size()))) {
        return 0;
    }
    return image.getSlot(makePortId(PortDirection::Output, output, 0), 0);
}

class CrosspointBadInputSystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
    }

    static bool boot(SimDaemon& daemon)
    {
        return daemon.start() && daemon.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!");
    }
    static bool quit(SimDaemon& daemon) { return daemon.press('q') && daemon.waitExit(10000) == 0; }
    std::string systemLog() const { return readWholeFile(root_.hostPath("/var/log/messages")); }
    std::string stateFile() const { return readWholeFile(root_.hostPath(stateFilePath)); }
    // What the switching calls change: the connections, and the lock and mute letter of every
    // source and destination (the signal part of a status follows the chips' polling).
    static std::string switchingState()
    {
        std::string state = askQx3("GET " + xp + ".DestinationConnectionStatus");
        for (const char* list : {"SourcePortStatus", "DestinationPortStatus"}) {
            const std::string answer = askQx3("GET " + xp + "." + list);
            state += list;
            for (size_t item = answer.find('='); item != std::string::npos;
                 item = answer.find(';', item + 1)) {
                if (item + 1 < answer.size() && answer[item + 1] != '\r') {
                    state += answer[item + 1];
                }
            }
            state += "\n";
        }
        return state;
    }
    static std::string connections() { return askQx3("GET " + xp + ".DestinationConnectionStatus"); }

    TempRoot root_;
};

struct BadCall {
    std::string call;
    int code;
    // Refused by the QX3 parser before the method runs: the answer repeats the request.
    bool byParser = false;
};

std::string answerText(int code)
{
    switch (code) {
    case 1:
        return "Syntax error";
    case 2:
        return "Not exists";
    case 4:
        return "Invalid value";
    case 7:
        return "Access denied";
    default:
        return "?";
    }
}

std::string expectedAnswer(const BadCall& bad)
{
    const std::string code = " %E00" + std::to_string(bad.code) + ": " + answerText(bad.code) + "\r\n";
    if (bad.byParser) {
        return "-E CALL " + xp + ":" + bad.call + code;
    }
    return "mE " + xp + ":" + bad.call.substr(0, bad.call.find('(')) + code;
}

// The node-level table of every method against every malformed argument is the unit test's;
// here the same kinds of text go the whole way: line framing, the QX3 parser, the answer.
TEST_F(CrosspointBadInputSystemTest, MalformedCallsAreRefusedChangeNothingAndTheServerGoesOn)
{
    SimDaemon daemon(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(daemon)) << daemon.output;
    const int fd = connectLoopback(6107);
    ASSERT_GE(fd, 0);
    const auto ask = [fd](const std::string& request) { return askOver(fd, request + "\n", "\r\n"); };
    ASSERT_EQ(ask("CALL " + xp + ":switch(I3:O2)"), "mO " + xp + ":switch=OK\r\n");
    ASSERT_EQ(ask("CALL " + xp + ":lockDestination(O8)"), "mO " + xp + ":lockDestination=OK\r\n");
    ASSERT_TRUE(eventually([&] { return stateSlotOfOutput(stateFile(), 2) == 0x0103; }, 10000));
    const std::string before = switchingState();
    ASSERT_EQ(before, "pr " + xp +
                          ".DestinationConnectionStatus=I1;I3;I1;I1;I1;I1;I1;I1;\r\n"
                          "SourcePortStatusTTTTTTTT\nDestinationPortStatusTTTTTTTL\n");

    const std::string manyIs(8000, 'I');
    std::string manySources = "I1";
    while (manySources.size() < 8000) {
        manySources += ",I1";
    }
    const std::vector<BadCall> calls = {
        // empty
        {"switch()", 1},
        {"switchMulti()", 1},
        {"switchAll()", 2},
        {"lockSource()", 2},
        // 8,000 characters
        {"switch(" + manyIs + ")", 1},
        {"switchMulti(" + manySources + ")", 4},
        {"connect(" + std::string(8000, 'x') + ")", 4},
        {"muteDestination(" + manyIs + ")", 2},
        // numbers past 32 bits
        {"switch(I4294967297:O2)", 2},
        {"switch(I3:O4294967298)", 4},
        {"switchAll(I18446744073709551617)", 2},
        {"switchMulti(;;I4294967299)", 2},
        {"unmuteDestination(O4294967297)", 2},
        // stray separators
        {"switch(:O2)", 1},
        {"switch(I3:O2:O3)", 1},
        {"switch(;;;)", 1},
        {"switch(I3:O2,)", 1, true},
        {"switchMulti(,;,)", 1, true},
        {"connect(I1,,O2)", 4},
        {"connect(I3::O2)", 4},
        {"lockDestination(;;;)", 2},
        // a locked output behind separators
        {"switchMulti(;;;;;;;I2)", 7},
        {"switch(I2:O8;)", 7},
    };
    for (const BadCall& bad : calls) {
        SCOPED_TRACE(bad.call.substr(0, 40));
        EXPECT_EQ(ask("CALL " + xp + ":" + bad.call), expectedAnswer(bad));
        EXPECT_EQ(switchingState(), before);
    }

    // The same connection and a new one are served, and the state file kept the switch.
    EXPECT_EQ(ask("CALL " + xp + ":switch(I4:O5)"), "mO " + xp + ":switch=OK\r\n");
    EXPECT_EQ(connections(), "pr " + xp + ".DestinationConnectionStatus=I1;I3;I1;I1;I4;I1;I1;I1;\r\n");
    EXPECT_TRUE(eventually([&] { return stateSlotOfOutput(stateFile(), 5) == 0x0104; }, 10000));
    EXPECT_EQ(stateSlotOfOutput(stateFile(), 2), 0x0103);
    close(fd);
    EXPECT_TRUE(quit(daemon)) << daemon.output;
}

// A refused switchMulti keeps the items before its surplus one; the last second before 'q' has
// no timer tick, so the shutdown's own save is what brings them back.
TEST_F(CrosspointBadInputSystemTest, APartlyAppliedSwitchMultiJustBeforeQuitComesBackAfterARestart)
{
    {
        SimDaemon daemon(ZR2S_CORE_SIM);
        ASSERT_TRUE(boot(daemon)) << daemon.output;
        EXPECT_EQ(askQx3("CALL " + xp + ":lockDestination(O4)"), "mO " + xp + ":lockDestination=OK\r\n");
        EXPECT_EQ(askQx3("CALL " + xp + ":switchMulti(I2;;I4;I5;0;I6,I7;I7;I8;I3)"),
                  "mE " + xp + ":switchMulti %E004: Invalid value\r\n");
        ASSERT_TRUE(quit(daemon)) << daemon.output;
    }
    SimDaemon daemon(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(daemon)) << daemon.output;
    EXPECT_EQ(connections(), "pr " + xp + ".DestinationConnectionStatus=I2;I1;I4;I1;0;I1;I7;I8;\r\n");
    const std::string locked = "pr " + xp + ".DestinationPortStatus=TAA;TAA;TAA;LAA;";
    EXPECT_EQ(askQx3("GET " + xp + ".DestinationPortStatus").substr(0, locked.size()), locked);
    EXPECT_TRUE(quit(daemon)) << daemon.output;
}

struct RowEdit {
    const char* label;
    const char* statement;
    // The delay shown after the start and the delay row stored then.
    const char* delay;
    const char* storedDelay;
    // Whether the room still has its VIDEO layer.
    bool video;
};

TEST_F(CrosspointBadInputSystemTest, SettingsRowsEditedBetweenRunsAreReadAsTheSettingsRulesSay)
{
    const std::string program = findPeerProgram("sqlite3");
    if (program.empty()) {
        GTEST_SKIP() << peerMissing("sqlite3", "sqlite3");
    }
    const std::string database = root_.hostPath("/root/zr2.db");
    {
        SimDaemon first(ZR2S_CORE_SIM);
        ASSERT_TRUE(boot(first)) << first.output;
        ASSERT_TRUE(quit(first)) << first.output;
    }
    const std::string layerRows = "SELECT name FROM nodes WHERE parent='/MEDIA/XP/' ORDER BY name";
    ASSERT_EQ(sqlite(program, database, layerRows), "DEBUGSETTINGS\nVIDEO");

    const RowEdit edits[] = {
        {"delay not a number: refused, no wait and no default",
         "UPDATE props SET value='abc' WHERE prop='XpSwitchDelayMs'", "0", "abc", true},
        {"delay below its range: no wait and no default",
         "UPDATE props SET value='-1' WHERE prop='XpSwitchDelayMs'", "0", "-1", true},
        {"delay above its range: no wait and no default",
         "UPDATE props SET value='10000' WHERE prop='XpSwitchDelayMs'", "0", "10000", true},
        {"a row of no layer beside VIDEO: passed over",
         "INSERT INTO nodes(parent, name) VALUES('/MEDIA/XP/', 'HOLOGRAM')", "0", "10000", true},
        {"the VIDEO row gone: the rows left name no layer, so the room has none and nothing is written",
         "DELETE FROM nodes WHERE parent='/MEDIA/XP/' AND name='VIDEO'", "0", "10000", false},
    };
    for (const RowEdit& edit : edits) {
        SCOPED_TRACE(edit.label);
        EXPECT_EQ(sqlite(program, database, edit.statement), "");
        SimDaemon daemon(ZR2S_CORE_SIM);
        ASSERT_TRUE(boot(daemon)) << daemon.output;
        EXPECT_EQ(askQx3("GET /MEDIA/XP/DEBUGSETTINGS.XpSwitchDelayMs"),
                  std::string("pw /MEDIA/XP/DEBUGSETTINGS.XpSwitchDelayMs=") + edit.delay + "\r\n");
        EXPECT_EQ(sqlite(program, database, "SELECT value FROM props WHERE prop='XpSwitchDelayMs'"),
                  edit.storedDelay);
        if (edit.video) {
            EXPECT_EQ(askQx3("CALL " + xp + ":switch(I2:O6)"), "mO " + xp + ":switch=OK\r\n");
            EXPECT_EQ(connections(),
                      "pr " + xp + ".DestinationConnectionStatus=I1;I1;I1;I1;I1;I2;I1;I1;\r\n");
            EXPECT_EQ(askQx3("CALL " + xp + ":switch(I1:O6)"), "mO " + xp + ":switch=OK\r\n");
        } else {
            EXPECT_EQ(askQx3("CALL " + xp + ":switch(I2:O6)"), "mE " + xp + ":switch %E002: Not exists\r\n");
        }
        EXPECT_TRUE(quit(daemon)) << daemon.output;
    }
    // The unknown row is left alone and the lost one is not written again.
    EXPECT_EQ(sqlite(program, database, layerRows), "DEBUGSETTINGS\nHOLOGRAM");
}

struct StateFileDamage {
    const char* label;
    std::function<std::string(const std::string&)> damage;
};

TEST_F(CrosspointBadInputSystemTest, ACutOrZeroedStateFileBootsWithTheDefaultState)
{
    const StateFileDamage damages[] = {
        {"empty", [](const std::string&) { return std::string(); }},
        {"header only", [](const std::string& file) { return file.substr(0, 16); }},
        {"last flag byte cut", [](const std::string& file) { return file.substr(0, file.size() - 1); }},
        {"zeroed", [](const std::string& file) { return std::string(file.size(), '\0'); }},
    };
    {
        SimDaemon daemon(ZR2S_CORE_SIM);
        ASSERT_TRUE(boot(daemon)) << daemon.output;
        EXPECT_EQ(askQx3("CALL " + xp + ":switch(I5:O7)"), "mO " + xp + ":switch=OK\r\n");
        ASSERT_TRUE(quit(daemon)) << daemon.output;
    }
    // Each damage is done to this file of a switched crosspoint.
    const std::string file = stateFile();
    ASSERT_EQ(file.size(), 1552u);
    ASSERT_EQ(stateSlotOfOutput(file, 7), 0x0105);
    for (const StateFileDamage& damage : damages) {
        SCOPED_TRACE(damage.label);
        root_.writeFile(stateFilePath, damage.damage(file));
        const size_t fallbacks = occurrences(systemLog(), fallbackLine);

        SimDaemon daemon(ZR2S_CORE_SIM);
        ASSERT_TRUE(boot(daemon)) << daemon.output;
        EXPECT_TRUE(eventuallyLogged([&] { return occurrences(systemLog(), fallbackLine) == fallbacks + 1; }))
            << systemLog();
        EXPECT_EQ(connections(), "pr " + xp + ".DestinationConnectionStatus=I1;I1;I1;I1;I1;I1;I1;I1;\r\n");
        // The next tick writes a whole file again.
        EXPECT_TRUE(eventually(
            [&] {
                const std::string rewritten = stateFile();
                return rewritten.size() == 1552 && stateSlotOfOutput(rewritten, 7) == 0x0101;
            },
            3000));
        EXPECT_TRUE(quit(daemon)) << daemon.output;
    }
}

} // namespace

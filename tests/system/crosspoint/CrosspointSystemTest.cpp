#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "Loopback.hpp"
#include "PeerProgram.hpp"
#include "SimControlClient.hpp"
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

using Client = DaemonClient;

// The connection kept in the VIDEO state file for one output; 0 when unread.
uint16_t stateSlotOfOutput(const std::string& file, uint16_t output)
{
    CrosspointStateImage image(1, 512);
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
    if (!image.decode(std::span<const uint8_t>(bytes, file.size()))) {
        return 0;
    }
    return image.getSlot(makePortId(PortDirection::Output, output, 0), 0);
}

// The stored switch delay as the settings file has it; empty when unread.
std::string storedSwitchDelay(const std::string& sqlite, const std::string& database)
{
    return sqliteOutput(sqlite, database, "SELECT value FROM props WHERE prop='XpSwitchDelayMs';");
}

// The 1U frame's wiring: the receiver of each frame input and the transmitter of each frame
// output, the same on all four chips (each carries one lane).
constexpr int receiverOfInput[8] = {2, 5, 4, 3, 7, 6, 8, 9};
constexpr int transmitterOfOutput[8] = {11, 2, 1, 0, 4, 3, 5, 6};

// "O1:I1 O2:I3 ..." as one chip's routing answer ("OK 0:3 2:4 ...") shows it; "-" for an output
// whose map entry is no frame input.
std::string frameRoutingOfChip(const std::string& answer)
{
    int receiverOfTransmitter[12];
    std::fill(std::begin(receiverOfTransmitter), std::end(receiverOfTransmitter), -1);
    if (answer.rfind("OK", 0) != 0) {
        return answer;
    }
    size_t at = 2;
    while (at < answer.size()) {
        int transmitter = 0;
        int receiver = 0;
        int used = 0;
        if (std::sscanf(answer.c_str() + at, " %d:%d%n", &transmitter, &receiver, &used) != 2 ||
            transmitter < 0 || transmitter >= 12) {
            return "unreadable: " + answer;
        }
        receiverOfTransmitter[transmitter] = receiver;
        at += static_cast<size_t>(used);
    }
    std::string text;
    for (int output = 0; output < 8; ++output) {
        const int receiver = receiverOfTransmitter[transmitterOfOutput[output]];
        const int* input = std::find(std::begin(receiverOfInput), std::end(receiverOfInput), receiver);
        text += output == 0 ? "O" : " O";
        text += std::to_string(output + 1);
        text +=
            input == std::end(receiverOfInput) ? ":-" : ":I" + std::to_string(input - receiverOfInput + 1);
    }
    return text;
}

// The method name of a call text: "switch" of "switch(I5:O7)".
std::string callName(const std::string& call)
{
    return call.substr(0, call.find('('));
}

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

class CrosspointSystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
    }

    bool boot(SimDaemon& daemon)
    {
        return daemon.start() && daemon.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!");
    }
    std::string systemLog() const { return readWholeFile(root_.hostPath("/var/log/messages")); }
    std::string stateFile() const { return readWholeFile(root_.hostPath("/root/ramfs/xp.0.dat")); }
    // The frame's routing as all four chips carry it, or what the chips disagree on.
    std::string routing() const
    {
        const std::string first = frameRoutingOfChip(simControl(root_.path(), "chip 0 routing"));
        for (int chip = 1; chip < 4; ++chip) {
            const std::string other =
                frameRoutingOfChip(simControl(root_.path(), "chip " + std::to_string(chip) + " routing"));
            if (other != first) {
                return "chip 0: " + first + ", chip " + std::to_string(chip) + ": " + other;
            }
        }
        return first;
    }

    TempRoot root_;
};

struct Call {
    const char* request;
    const char* answer;
};

TEST_F(CrosspointSystemTest, FirstBootServesTheRouterRoomAndSwitches)
{
    SimDaemon daemon(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(daemon)) << daemon.output;
    EXPECT_TRUE(eventuallyLogged([&] { return systemLog().find(fallbackLine) != std::string::npos; }))
        << systemLog();

    const std::string lists = askQx3("GET " + xp + ".*");
    for (const char* list : {"SourcePortStatus=", "DestinationPortStatus=", "SourcePortGuiStatus=",
                             "DestinationPortGuiStatus="}) {
        EXPECT_NE(lists.find(xp + "." + list), std::string::npos) << list << ": " << lists;
    }
    EXPECT_NE(lists.find(xp + ".DestinationConnectionStatus=I1;I1;I1;I1;I1;I1;I1;I1;\r\n"), std::string::npos)
        << lists;
    EXPECT_TRUE(eventually([&] { return stateFile().size() == 1552; }, 10000)) << stateFile().size();

    // The room and its settings.
    const std::string media = askQx3("GET /MEDIA.*");
    EXPECT_NE(media.find("pr /MEDIA.Name=ROUTER\r\n"), std::string::npos) << media;
    EXPECT_NE(media.find("pr /MEDIA.Size=8;8;\r\n"), std::string::npos) << media;
    EXPECT_NE(media.find("pw /MEDIA.Description="), std::string::npos) << media;
    EXPECT_EQ(askQx3("SET /MEDIA.Name=X"), "pE /MEDIA.Name %E007: Access denied\r\n");
    EXPECT_EQ(askQx3("SET /MEDIA.Description=Lecture hall"), "pw /MEDIA.Description=Lecture hall\r\n");
    const std::string settings = askQx3("GET /MEDIA/SETTINGS/VIDEO.*");
    EXPECT_NE(settings.find("pr /MEDIA/SETTINGS/VIDEO.InputAssignList=I1;I2;I3;I4;I5;I6;I7;I8;\r\n"),
              std::string::npos)
        << settings;
    EXPECT_NE(settings.find("pr /MEDIA/SETTINGS/VIDEO.OutputAssignList=O1;O2;O3;O4;O5;O6;O7;O8;\r\n"),
              std::string::npos)
        << settings;
    EXPECT_EQ(askQx3("SET /MEDIA/SETTINGS/VIDEO.InputAssignList=I1;"),
              "pE /MEDIA/SETTINGS/VIDEO.InputAssignList %E007: Access denied\r\n");
    EXPECT_EQ(askQx3("GET /MEDIA/XP.*").find("DEBUGSETTINGS"), std::string::npos);
    EXPECT_EQ(askQx3("GET /MEDIA/XP/DEBUGSETTINGS.XpSwitchDelayMs"),
              "pw /MEDIA/XP/DEBUGSETTINGS.XpSwitchDelayMs=210\r\n");
    EXPECT_EQ(askQx3("SET /MEDIA/XP/DEBUGSETTINGS.XpSwitchDelayMs=10000"),
              "pE /MEDIA/XP/DEBUGSETTINGS.XpSwitchDelayMs %E004: Invalid value\r\n");
    const std::string sqlite = findPeerProgram("sqlite3");
    if (sqlite.empty()) {
        std::printf("%s\n", peerMissing("sqlite3", "sqlite3").c_str());
    } else {
        EXPECT_EQ(storedSwitchDelay(sqlite, root_.hostPath("/root/zr2.db")), "210");
    }

    // Switching, with a subscriber, a QX2 and two SIS clients listening.
    Client subscriber(6107);
    ASSERT_TRUE(subscriber.connected());
    EXPECT_EQ(subscriber.ask("OPEN " + xp + "\n", "\r\n"), "o- " + xp + "\r\n");
    EXPECT_EQ(askQx3("CALL " + xp + ":switch(I3:O2)"), "mO " + xp + ":switch=OK\r\n");
    EXPECT_TRUE(subscriber.reads("CHG " + xp + ".DestinationConnectionStatus=I1;I3;I1;I1;I1;I1;I1;I1;\r\n"))
        << subscriber.received;
    EXPECT_EQ(routing(), "O1:I1 O2:I3 O3:I1 O4:I1 O5:I1 O6:I1 O7:I1 O8:I1");
    // Within two seconds the file has the switch.
    EXPECT_TRUE(eventually([&] { return stateSlotOfOutput(stateFile(), 2) == 0x0103; }, 10000));

    const Call calls[] = {
        {"switch(I3,O2)", "mE /MEDIA/XP/VIDEO:switch %E001: Syntax error"},
        {"switch(I9:O1)", "mE /MEDIA/XP/VIDEO:switch %E002: Not exists"},
        {"connect(I3:O2)", "mE /MEDIA/XP/VIDEO:connect %E003: Already exists"},
        {"switchAll(I2)", "mO /MEDIA/XP/VIDEO:switchAll=OK"},
        {"switchMulti(;I3;I4)", "mO /MEDIA/XP/VIDEO:switchMulti=OK"},
        {"muteDestination(O1)", "mO /MEDIA/XP/VIDEO:muteDestination=OK"},
        {"lockDestination(O2)", "mO /MEDIA/XP/VIDEO:lockDestination=OK"},
        {"switch(I1:O2)", "mE /MEDIA/XP/VIDEO:switch %E007: Access denied"},
    };
    for (const Call& call : calls) {
        EXPECT_EQ(askQx3("CALL " + xp + ":" + call.request), std::string(call.answer) + "\r\n")
            << call.request;
    }
    EXPECT_EQ(askQx3("CALL /MEDIA/XP:MultiLayer_Switch(I1:O1)"),
              "mE /MEDIA/XP:MultiLayer_Switch %E007: Access denied\r\n");
    EXPECT_TRUE(eventuallyLogged([&] {
        return systemLog().find("MultiLayer switch is denied") != std::string::npos;
    })) << systemLog();
    const std::string after = askQx3("GET " + xp + ".*");
    EXPECT_NE(after.find(xp + ".DestinationConnectionStatus=I2;I3;I4;I2;I2;I2;I2;I2;\r\n"), std::string::npos)
        << after;
    EXPECT_NE(after.find(xp + ".DestinationPortStatus=MAA;LAA;"), std::string::npos) << after;
    // Muting darkens the output's transmitter; its switch map entry stays.
    EXPECT_EQ(routing(), "O1:I2 O2:I3 O3:I4 O4:I2 O5:I2 O6:I2 O7:I2 O8:I2");

    EXPECT_EQ(exchangeOnce(10001, "{GETSIZE}", ")"), "(SIZE=8x8)\r\n");
    ASSERT_TRUE(daemon.press('q'));
    EXPECT_EQ(daemon.waitExit(10000), 0) << daemon.output;

    // A restart takes the state file back.
    SimDaemon second(ZR2S_CORE_SIM);
    const size_t fallbacks = systemLog().find(fallbackLine);
    ASSERT_TRUE(boot(second)) << second.output;
    EXPECT_EQ(systemLog().find(fallbackLine, fallbacks + 1), std::string::npos);
    const std::string restored = askQx3("GET " + xp + ".*");
    EXPECT_NE(restored.find(xp + ".DestinationPortStatus=MAA;LAA;"), std::string::npos) << restored;
    EXPECT_NE(restored.find(xp + ".DestinationConnectionStatus=I2;I3;"), std::string::npos) << restored;
    EXPECT_EQ(askQx3("GET /MEDIA.Description"), "pw /MEDIA.Description=Lecture hall\r\n");
}

TEST_F(CrosspointSystemTest, ASwitchSurvivesAKillTwoSecondsLater)
{
    {
        SimDaemon daemon(ZR2S_CORE_SIM);
        ASSERT_TRUE(boot(daemon)) << daemon.output;
        EXPECT_EQ(askQx3("CALL " + xp + ":switch(I5:O7)"), "mO " + xp + ":switch=OK\r\n");
        std::this_thread::sleep_for(std::chrono::seconds(2));
    } // SIGKILL
    SimDaemon daemon(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(daemon)) << daemon.output;
    const std::string lists = askQx3("GET " + xp + ".DestinationConnectionStatus");
    EXPECT_EQ(lists, "pr " + xp + ".DestinationConnectionStatus=I1;I1;I1;I1;I1;I1;I5;I1;\r\n");
    EXPECT_EQ(routing(), "O1:I1 O2:I1 O3:I1 O4:I1 O5:I1 O6:I1 O7:I5 O8:I1");
}

struct KillCase {
    const char* call;
    const char* connections; // DestinationConnectionStatus after the restart
};

class CrosspointKillSystemTest : public CrosspointSystemTest, public testing::WithParamInterface<KillCase> {};

// The 8x8 frame stores its state with each commit to the chips, before the answer: a kill -9 at
// once after the OK loses nothing.
TEST_P(CrosspointKillSystemTest, AnAcknowledgedSwitchSurvivesAKillAtOnce)
{
    const KillCase& c = GetParam();
    {
        SimDaemon daemon(ZR2S_CORE_SIM);
        ASSERT_TRUE(boot(daemon)) << daemon.output;
        // The boot's own state first, so that the file exists to be compared.
        ASSERT_TRUE(eventually([&] { return stateFile().size() == 1552; }, 10000)) << stateFile().size();
        EXPECT_EQ(askQx3("CALL " + xp + ":" + c.call), "mO " + xp + ":" + callName(c.call) + "=OK\r\n");
    } // SIGKILL
    SimDaemon daemon(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(daemon)) << daemon.output;
    EXPECT_EQ(askQx3("GET " + xp + ".DestinationConnectionStatus"),
              "pr " + xp + ".DestinationConnectionStatus=" + c.connections + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Calls, CrosspointKillSystemTest,
                         testing::Values(KillCase{"switch(I5:O7)", "I1;I1;I1;I1;I1;I1;I5;I1;"},
                                         KillCase{"switchAll(I2)", "I2;I2;I2;I2;I2;I2;I2;I2;"},
                                         KillCase{"switchMulti(;I3;I4)", "I1;I3;I4;I1;I1;I1;I1;I1;"}),
                         [](const testing::TestParamInfo<KillCase>& caseInfo) {
                             return std::string(callName(caseInfo.param.call));
                         });

// A rename stores the new name in place of the old one at once: a kill -9 keeps the last
// acknowledged name, or the one in flight, and never brings the factory name back. (A kill between
// the delete and the insert of a rename cannot be aimed at from here: the rounds only stand guard.)
TEST_F(CrosspointSystemTest, APortNameSurvivesAKillAmidRenames)
{
    const std::string o8 = "/MEDIA/NAMES/VIDEO.O8";
    std::string acknowledged; // the factory name at the first boot
    const std::string inFlight = "1;In flight";
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        SimDaemon daemon(ZR2S_CORE_SIM);
        ASSERT_TRUE(boot(daemon)) << daemon.output;
        const std::string found = qx3Value(o8);
        if (round == 0) {
            acknowledged = found;
        }
        EXPECT_TRUE(found == acknowledged || (round > 0 && found == inFlight)) << found;
        if (round == 3) {
            break;
        }
        Client client(6107);
        ASSERT_TRUE(client.connected());
        for (int i = 0; i < 10; ++i) {
            const std::string name = "1;Stage " + std::to_string(round) + "." + std::to_string(i);
            ASSERT_EQ(client.ask("SET " + o8 + "=" + name + "\n", "\r\n"), "pw " + o8 + "=" + name + "\r\n");
            acknowledged = name;
        }
        ASSERT_TRUE(client.send("SET " + o8 + "=" + inFlight + "\n"));
    } // SIGKILL at each round's end
}

// A TCP connection tells a WebSocket upgrade from plain text by its first bytes; until then
// nothing pushed to it is written, so that a handshake still to come is not spoilt. The QX2 and
// SIS clients below are subscribed to the room at connect but hear changes only once they spoke.
TEST_F(CrosspointSystemTest, Qx2AndSisClientsHearASwitch)
{
    SimDaemon daemon(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(daemon)) << daemon.output;
    Client subscriber(6107);
    ASSERT_TRUE(subscriber.connected());
    EXPECT_EQ(subscriber.ask("OPEN " + xp + "\n", "\r\n"), "o- " + xp + "\r\n");
    Client qx2(10001);
    ASSERT_TRUE(qx2.connected());
    EXPECT_EQ(qx2.ask("{GETSIZE}", ")"), "(SIZE=8x8)\r\n");

    // QX3 switches: the QX2 client reads the new video connection list.
    EXPECT_EQ(askQx3("CALL " + xp + ":switch(I3:O2)"), "mO " + xp + ":switch=OK\r\n");
    EXPECT_TRUE(qx2.reads("(ALL 01 03 01 01 01 01 01 01 )\r\n")) << qx2.received;
    qx2.received.clear();

    Client sis(23);
    Client sisListener(23);
    if (!sis.connected() || !sisListener.connected()) {
        std::printf("SIS port 23 not served here (no right to bind it): its part is skipped\n");
    } else {
        EXPECT_EQ(sis.ask("I", "\r\n"), "V8X8 A8X8\r\n");
        EXPECT_EQ(sisListener.ask("I", "\r\n"), "V8X8 A8X8\r\n");
        // The tie's own client hears the change too, before its answer.
        ASSERT_TRUE(sis.send("4*3!"));
        EXPECT_TRUE(sis.reads("RECONFIG\r\nOUT03 IN04 ALL\r\n")) << sis.received;
        EXPECT_TRUE(sisListener.reads("RECONFIG\r\n")) << sisListener.received;
        EXPECT_TRUE(qx2.reads("(ALL 01 03 04 01 01 01 01 01 )\r\n")) << qx2.received;
        qx2.received.clear();
        sisListener.received.clear();
    }

    // QX2 switches: the QX3 subscriber reads the change, the SIS listener its RECONFIG.
    subscriber.received.clear();
    ASSERT_TRUE(qx2.send("{5@3}"));
    EXPECT_TRUE(qx2.reads("(O03 I05)\r\n")) << qx2.received;
    EXPECT_TRUE(subscriber.reads("CHG " + xp + ".DestinationConnectionStatus=I1;I3;I5;I1;I1;I1;I1;I1;\r\n"))
        << subscriber.received;
    if (sisListener.connected()) {
        EXPECT_TRUE(sisListener.reads("RECONFIG\r\n")) << sisListener.received;
    }
}

} // namespace

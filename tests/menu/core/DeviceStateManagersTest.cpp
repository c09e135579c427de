/*
 * Tests the four device-state managers against one loopback client. Value answers and change
 * notifications both become the same Qt signals, and flag texts and upgrade progress strings are
 * parsed into signal arguments. The tests also check the request lines each manager sends on
 * connection, on disconnection and for commands, and that a disconnection emits no state signal.
 * Every test builds a fresh fixture whose managers share peer's client. SetUp must have connected
 * that client before a test body runs.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <vector>

#include "MenuTestSupport.hpp"
#include "QtEventLoop.hpp"
#include "core/CrosspointManager.hpp"
#include "core/FrontPanelStateManager.hpp"
#include "core/OperationStateManager.hpp"
#include "core/UpgradeStateManager.hpp"

namespace {

// The members are built in declaration order, so peer exists before each manager takes
// peer.client.get(). Moving peer below the managers would hand them a pointer from a member not
// yet constructed.
struct Managers : testing::Test {
    // An ASSERT inside SetUp ends the test before its body when the client cannot reach the
    // scripted server.
    void SetUp() override { ASSERT_TRUE(peer.connect()); }
    ConnectedClient peer;
    CrosspointManager crosspoint{peer.client.get()};
    FrontPanelStateManager panel{peer.client.get()};
    OperationStateManager operation{peer.client.get()};
    UpgradeStateManager upgrade{peer.client.get()};
};

TEST_F(Managers, AnswersAndNotificationsBecomeSignalsAlike)
{
    QSignalSpy connections(&crosspoint, &CrosspointManager::connectionChanged);
    QSignalSpy locks(&crosspoint, &CrosspointManager::lockStateChanged);
    QSignalSpy controlLock(&panel, &FrontPanelStateManager::controlLockStateChanged);
    QSignalSpy autotake(&panel, &FrontPanelStateManager::autotakeModeChanged);
    QSignalSpy standby(&operation, &OperationStateManager::operationStateChanged);
    // onValue stands for the answer to a GET and onChange for a pushed notification. Both carry
    // the raw text into the signal unchanged.
    crosspoint.onValue("/MEDIA/XP/VIDEO.DestinationConnectionStatus", "I3;0;EE;");
    crosspoint.onChange("/MEDIA/XP/VIDEO.DestinationPortStatus", "L0F;T-;");
    // SourcePortStatus is expected to produce neither connectionChanged nor lockStateChanged. The
    // emptiness check below proves this.
    crosspoint.onChange("/MEDIA/XP/VIDEO.SourcePortStatus", "T-;");
    // takeFirst removes the emission it reads, so the emptiness check afterwards shows that
    // exactly one of each signal was sent.
    EXPECT_EQ(connections.takeFirst().at(0).toString(), "I3;0;EE;");
    EXPECT_EQ(locks.takeFirst().at(0).toString(), "L0F;T-;");
    EXPECT_TRUE(connections.isEmpty() && locks.isEmpty());

    struct FlagCase {
        const char* value;
        bool flag;
    };
    // Only the exact lowercase "true" sets the flag. "1", "TRUE" and "True" all arrive as false,
    // and answers and notifications are parsed alike.
    for (const FlagCase& testCase : {FlagCase{"true", true}, FlagCase{"false", false}, FlagCase{"1", false},
                                     FlagCase{"TRUE", false}, FlagCase{"True", false}}) {
        panel.onChange("/SYS/CECU/LCD.ControlLock", testCase.value);
        panel.onValue("/SYS/CECU/LCD.AutoTake", testCase.value);
        EXPECT_EQ(controlLock.takeFirst().at(0).toBool(), testCase.flag) << testCase.value;
        EXPECT_EQ(autotake.takeFirst().at(0).toBool(), testCase.flag) << testCase.value;
    }
    // Standby is signalled as true only for the exact text "STANDBY". The lowercase "standby"
    // counts as not in standby.
    for (const FlagCase& testCase :
         {FlagCase{"NORMAL", false}, FlagCase{"STANDBY", true}, FlagCase{"standby", false}}) {
        operation.onChange("/MANAGEMENT/POWER.Operation", testCase.value);
        EXPECT_EQ(standby.takeFirst().at(0).toBool(), testCase.flag) << testCase.value;
    }
    // Psu1 belongs to the same POWER node but must not emit operationStateChanged. The size check
    // below counts only the two NORMAL emissions.
    operation.onChange("/MANAGEMENT/POWER.Psu1", "OK");
    // The same value again is signalled again.
    operation.onChange("/MANAGEMENT/POWER.Operation", "NORMAL");
    operation.onChange("/MANAGEMENT/POWER.Operation", "NORMAL");
    EXPECT_EQ(standby.size(), 2);
}

// The upgrade manager starts idle with progress 0. Each Status or Progress change emits
// upgradeStateChanged(updating, progress) exactly once.
TEST_F(Managers, TheUpdateStateCountsPortsAndStartsIdle)
{
    EXPECT_FALSE(upgrade.updating());
    EXPECT_EQ(upgrade.progress(), 0);
    QSignalSpy state(&upgrade, &UpgradeStateManager::upgradeStateChanged);
    struct Step {
        const char* key;
        const char* value;
        bool updating;
        int progress;
    };
    // Progress is read from the first blank-separated piece. "3 / 10" gives 3, and "6" with no
    // slash gives 6. A non-number, an empty string or a number too large to parse gives 0. "259 /
    // 300" gives 3, which is 259 mod 256, because only the low 8 bits reach the uint8_t argument.
    // FINISHED clears updating and resets progress to 0.
    const std::vector<Step> steps{
        {"/MANAGEMENT/BOOTLOADER.Status", "UPDATING", true, 0},
        {"/MANAGEMENT/BOOTLOADER.Progress", "3 / 10", true, 3},
        {"/MANAGEMENT/BOOTLOADER.Progress", "x / 10", true, 0},
        {"/MANAGEMENT/BOOTLOADER.Progress", "259 / 300", true, 3},
        {"/MANAGEMENT/BOOTLOADER.Progress", "99999999999999999999 / 1", true, 0},
        {"/MANAGEMENT/BOOTLOADER.Progress", "4 / 10", true, 4},
        // Split at every blank: a leading blank leaves an empty first piece.
        {"/MANAGEMENT/BOOTLOADER.Progress", " 5 / 10", true, 0},
        {"/MANAGEMENT/BOOTLOADER.Progress", "6", true, 6},
        {"/MANAGEMENT/BOOTLOADER.Progress", "", true, 0},
        {"/MANAGEMENT/BOOTLOADER.Status", "FINISHED", false, 0},
    };
    for (const Step& step : steps) {
        upgrade.onChange(step.key, step.value);
        // ASSERT is used here so that a missing or extra emission stops the loop before takeFirst
        // reads from an empty spy.
        ASSERT_EQ(state.size(), 1) << step.value;
        const QList<QVariant> arguments = state.takeFirst();
        EXPECT_EQ(arguments.at(0).toBool(), step.updating) << step.value;
        EXPECT_EQ(arguments.at(1).value<uint8_t>(), step.progress) << step.value;
    }
}

// Runs end to end, with the server pushing a scripted bootloader sequence through the real client
// to the manager.
TEST_F(Managers, AFirmwareUpdateFromTheServerReachesTheSignal)
{
    QSignalSpy state(&upgrade, &UpgradeStateManager::upgradeStateChanged);
    // The server is told to answer the OPEN. Unanswered OPENs are retried and leave the node
    // unsubscribed, as the connection test further down shows.
    peer.server.expectOpen("/MANAGEMENT/BOOTLOADER");
    upgrade.connectionStateChanged(true);
    // Waits for the subscription before sending, so the pushed notifications have a sink to reach.
    ASSERT_TRUE(pumpUntil([&] { return peer.client->isSubscribed("/MANAGEMENT/BOOTLOADER", &upgrade); }));
    peer.server.send(ScriptedQx3Server::bootloaderSequence(4));
    // The sequence built for 4 yields six signals. The fifth reports progress 4, and the sixth
    // reports not updating while keeping progress 4.
    ASSERT_TRUE(pumpUntil([&] { return state.size() == 6; }));
    EXPECT_EQ(state.at(4).at(1).value<uint8_t>(), 4);
    EXPECT_FALSE(state.at(5).at(0).toBool());
    EXPECT_EQ(state.at(5).at(1).value<uint8_t>(), 4);
}

// Each manager sends one OPEN and one GET per watched property when connected, and one CLOSE per
// OPEN when disconnected. Request ids run on from 0000 across all managers because they share one
// client. OPEN and CLOSE lines carry no id.
TEST_F(Managers, EachSendsItsLinesOnConnectionAndCommandsAsOneRequest)
{
    // Captures the debug lines that each connectionStateChanged call logs, counted at the end of
    // the test.
    MessageLog log;
    for (bool up : {true, false}) {
        crosspoint.connectionStateChanged(up);
        panel.connectionStateChanged(up);
        operation.connectionStateChanged(up);
        upgrade.connectionStateChanged(up);
    }
    crosspoint.connect("I3:-O2;");
    crosspoint.lockDestination("O2;");
    crosspoint.unlockDestination("O2;O7;");
    panel.setControlLock(true);
    panel.setAutotakeMode(false);
    operation.wakeUp();
    // Commands go out in call order. Methods become CALL lines with the argument text verbatim.
    // Booleans in SET lines are written as 1 and 0.
    EXPECT_EQ(peer.receivedLines(25), (QList<QByteArray>{
                                          "OPEN /MEDIA/XP/VIDEO",
                                          "OPEN /MEDIA/XP/VIDEO",
                                          "0000#GET /MEDIA/XP/VIDEO.DestinationConnectionStatus",
                                          "0001#GET /MEDIA/XP/VIDEO.DestinationPortStatus",
                                          "OPEN /SYS/CECU/LCD",
                                          "OPEN /SYS/CECU/LCD",
                                          "0002#GET /SYS/CECU/LCD.ControlLock",
                                          "0003#GET /SYS/CECU/LCD.AutoTake",
                                          "OPEN /MANAGEMENT/POWER",
                                          "0004#GET /MANAGEMENT/POWER.Operation",
                                          "OPEN /MANAGEMENT/BOOTLOADER",
                                          "OPEN /MANAGEMENT/BOOTLOADER",
                                          "0005#GET /MANAGEMENT/BOOTLOADER.Status",
                                          "0006#GET /MANAGEMENT/BOOTLOADER.Progress",
                                          // Unsubscribed (the OPENs are unanswered): each close sends CLOSE.
                                          "CLOSE /MEDIA/XP/VIDEO",
                                          "CLOSE /MEDIA/XP/VIDEO",
                                          "CLOSE /SYS/CECU/LCD",
                                          "CLOSE /SYS/CECU/LCD",
                                          "CLOSE /MANAGEMENT/POWER",
                                          "CLOSE /MANAGEMENT/BOOTLOADER",
                                          "CLOSE /MANAGEMENT/BOOTLOADER",
                                          "0007#CALL /MEDIA/XP/VIDEO:connect(I3:-O2;)",
                                          "0008#CALL /MEDIA/XP/VIDEO:lockDestination(O2;)",
                                          "0009#CALL /MEDIA/XP/VIDEO:unlockDestination(O2;O7;)",
                                          "0010#SET /SYS/CECU/LCD.ControlLock=1",
                                      }));
    // receivedLines(27) waits until 27 lines have arrived and returns all of them. mid(25) keeps
    // only the two lines after those already compared.
    EXPECT_EQ(peer.receivedLines(27).mid(25), (QList<QByteArray>{"0011#SET /SYS/CECU/LCD.AutoTake=0",
                                                                 "0012#CALL /MANAGEMENT/POWER:wakeUp()"}));
    // connectionStateChanged was called once with each value, so each log line must appear exactly
    // once.
    EXPECT_EQ(log.count("UpgradeStateManager::connectionStateChanged, true"), 1);
    EXPECT_EQ(log.count("UpgradeStateManager::connectionStateChanged, false"), 1);
}

TEST_F(Managers, TheSetAnswerBringsTheSignalAndADisconnectionBringsNone)
{
    QSignalSpy controlLock(&panel, &FrontPanelStateManager::controlLockStateChanged);
    // The server answers the SET with a "pw" notification carrying "true", and that notification
    // is what raises the signal.
    peer.server.expectRequest("SET /SYS/CECU/LCD.ControlLock=1", {"pw /SYS/CECU/LCD.ControlLock=true"});
    panel.setControlLock(true);
    ASSERT_TRUE(pumpUntil([&] { return controlLock.size() == 1; }));
    EXPECT_TRUE(controlLock.takeFirst().at(0).toBool());
    QSignalSpy connections(&crosspoint, &CrosspointManager::connectionChanged);
    QSignalSpy state(&upgrade, &UpgradeStateManager::upgradeStateChanged);
    // Spies are attached before the disconnections, so any state signal these calls emitted would
    // be caught by the check below.
    crosspoint.connectionStateChanged(false);
    panel.connectionStateChanged(false);
    operation.connectionStateChanged(false);
    upgrade.connectionStateChanged(false);
    EXPECT_TRUE(controlLock.isEmpty() && connections.isEmpty() && state.isEmpty());
}

} // namespace

/*
 * Runs scenario tests of EdidManagement through EdidManagementFixture, covering start-up, repair
 * of the stored status, init on a broken or replaced database, display EDIDs, refused switches,
 * board failures, reset and delete, persistence and concurrent use. Each test builds the
 * management with make or restart and attaches a RecordingWriter with setInputPortWriteInterface
 * when board traffic matters. It then compares the live EdidStatus with the saved row, the log,
 * the database tables and the recorded writes. Board indexes count from 0, while the logged port
 * numbers and E slots count from 1.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "EdidFixture.hpp"

namespace {

class EdidManagementTest : public EdidManagementFixture {
protected:
    // The contents the tests expect in slot F48, compared against board writes and emulated slots.
    Bytes f48 = builtInEdid(44);
};

TEST_F(EdidManagementTest, FreshDeviceEmulatesF48Everywhere)
{
    ASSERT_FALSE(make(4, 4).failed());
    EXPECT_EQ(status(), "F48;F48;F48;F48");
    EXPECT_EQ(propertyText(*management, "Features"), "DisplayID;");
    EXPECT_EQ(storedStatus(), "<none>") << "nothing is saved before a change";
    RecordingWriter writer;
    // Attaching the writer pushes each input's emulated EDID once, in input order from index 0.
    EXPECT_FALSE(management->setInputPortWriteInterface(writer).failed());
    ASSERT_EQ(writer.writes.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(writer.writes[i].first, i);
        EXPECT_EQ(writer.writes[i].second, f48);
        EXPECT_EQ(slotBytes(*management->getEdid(EdidTypeEmulated, i)), f48);
    }
}

TEST_F(EdidManagementTest, StartUpReplacesAMissingSlotAndLogsTheFailedBoards)
{
    ASSERT_FALSE(make(4, 8).failed());
    // Saves a status row so the hand edit below has one to replace.
    ASSERT_EQ(call("switch", "U1:E2"), 0u);
    // Edited by hand: D9 names an output this frame does not have.
    database.rows("UPDATE props SET value='D9;U1;F48;U3' WHERE prop='EdidStatus';");
    ASSERT_FALSE(restart(4, 8).failed());
    // The unknown D9 is still shown after restart; it is repaired only when the writer is
    // attached.
    EXPECT_EQ(status(), "D9;U1;F48;U3");

    RecordingWriter writer;
    // Board index 3 is input 4, which the log names as port 4.
    writer.failing.insert(3);
    const ErrorCode result = management->setInputPortWriteInterface(writer);
    // The writer's failure code comes back, yet the later inputs are still handled.
    EXPECT_EQ(result.getLastCode(), 1u) << "the board's failure";
    EXPECT_EQ(status(), "F48;U1;F48;U3");
    EXPECT_EQ(storedStatus(), "F48;U1;F48;U3");
    EXPECT_EQ(log.countContaining("Emulated EDID D9 does not exist on port 1, using F48 instead."), 1);
    EXPECT_EQ(log.countContaining("Emulated EDID write failed on port 4"), 1);
    // Inputs 1 to 3 are recorded; input 4 is refused and leaves no entry.
    ASSERT_EQ(writer.writes.size(), 3u) << "the next input is still handled";
    EXPECT_EQ(writer.writes[0].second, f48);
    // U1 was never filled, since the earlier switch only pointed input 2 at it, so its all-zero
    // buffer is sent.
    EXPECT_EQ(writer.writes[1].second, Bytes(kEdidBufferSize, 0)) << "an empty user slot is sent as it is";
}

TEST_F(EdidManagementTest, StoredStatusThatDoesNotFitIsRepairedNotADatabaseError)
{
    ASSERT_FALSE(make(2, 2).failed());
    ASSERT_EQ(call("switch", "U1:E1;U2:E2"), 0u);
    EXPECT_EQ(storedStatus(), "U1;U2");
    // The frame now has more inputs than the stored text names.
    ASSERT_FALSE(restart(4, 4).failed());
    // With four inputs and two stored entries, the missing ones become F48, the repaired text is
    // saved, and one level-2 line from source EDID is logged.
    EXPECT_EQ(status(), "U1;U2;F48;F48");
    EXPECT_EQ(storedStatus(), "U1;U2;F48;F48");
    EXPECT_EQ(log.countContaining("U1;U2"), 1);
    EXPECT_EQ(log.lines().back().level, 2);
    EXPECT_EQ(log.lines().back().source, "EDID");
    EXPECT_EQ(propertyText(*management, "Features"), "DisplayID;");

    // Only the out-of-range F999 is expected to be replaced; the other entries load as written.
    database.rows("UPDATE props SET value='F999;F161;U7;E1' WHERE prop='EdidStatus';");
    ASSERT_FALSE(restart(4, 4).failed());
    EXPECT_EQ(status(), "F48;F161;U7;E1");
}

TEST_F(EdidManagementTest, DatabaseFailureEndsInitWithCodeOne)
{
    // Dropping displayids makes the management's init fail when it loads from that table.
    database.rows("DROP TABLE displayids;");
    const ErrorCode result = make();
    EXPECT_EQ(result.getLastCode(), 1u);
    EXPECT_EQ(result.getValue(), 0x11u) << "the load's code under the management's";
    // Groups built before the failing load stay: F exists, D does not, and Features is left empty.
    EXPECT_NE(node("/EDID/F"), nullptr) << "groups made before the failure stay";
    EXPECT_EQ(node("/EDID/D"), nullptr);
    EXPECT_EQ(propertyText(*management, "Features"), ";");
}

TEST_F(EdidManagementTest, SecondInitOnANewDatabaseReloadsAndKeepsItsNodes)
{
    ASSERT_FALSE(make().failed());
    ASSERT_EQ(call("copy", "F48:U1"), 0u);
    ASSERT_EQ(call("switch", "U1:E3"), 0u);
    Qx3Node* u1 = node("/EDID/U/U1");
    ASSERT_EQ(propertyText(*u1, "Validity"), "true");

    // The settings file is replaced by an empty one, as the boot does after a database error.
    database.close();
    // Both models are closed before the store, then the host file is deleted so store.open starts
    // on an empty file.
    database.store.close();
    ASSERT_EQ(std::remove(database.store.hostFile().c_str()), 0);
    database.store.open();
    database.open();
    ASSERT_FALSE(management->init(true).failed());
    // The same node pointer shows the second init reuses the tree; U1 only becomes invalid.
    EXPECT_EQ(node("/EDID/U/U1"), u1) << "nodes are made once";
    EXPECT_EQ(propertyText(*u1, "Validity"), "false");
    EXPECT_EQ(status(), "F48;F48;F48;F48;F48;F48;F48;F48");
    ASSERT_EQ(call("switch", "F1:E2"), 0u);
    EXPECT_EQ(storedStatus(), "F48;F1;F48;F48;F48;F48;F48;F48") << "saved under the new file's keys";
    // A single EDID row in nodes shows the second init did not add a duplicate.
    EXPECT_EQ(database.rows("SELECT count(*) FROM nodes WHERE name='EDID';"),
              (std::vector<std::string>{"1"}));

    RecordingWriter writer;
    ASSERT_FALSE(management->setInputPortWriteInterface(writer).failed());
    // Clears the start-up pushes so only writes caused by setData count.
    writer.writes.clear();
    ASSERT_EQ(callOn("/EDID/U/U1", "setData", hexOf(Bytes(f48.begin(), f48.begin() + 256)).c_str()), 0u);
    EXPECT_TRUE(writer.writes.empty()) << "callbacks are registered once, and no input names U1 now";
    EXPECT_EQ(propertyText(*u1, "Validity"), "true");
}

TEST_F(EdidManagementTest, DisplayEdidReachesEveryInputThatNamesItsSlot)
{
    ASSERT_FALSE(make().failed());
    RecordingWriter writer;
    ASSERT_FALSE(management->setInputPortWriteInterface(writer).failed());
    // D2 is emulated on inputs 1 and 4, which are board indexes 0 and 3.
    ASSERT_EQ(call("switch", "D2:E1;D2:E4"), 0u);
    writer.writes.clear();
    const std::string before = storedStatus();

    OwnedEdid display(builtInEdid(3));
    // Output index 1 is D2, and it is expected as one row of edids with slot 101.
    ASSERT_FALSE(management->writeDynamicEdid(1, display.edid()).failed());
    EXPECT_EQ(database.rows("SELECT slot FROM edids;"), (std::vector<std::string>{"101"}));
    ASSERT_EQ(writer.writes.size(), 2u);
    EXPECT_EQ(writer.writes[0].first, 0u);
    EXPECT_EQ(writer.writes[1].first, 3u);
    EXPECT_EQ(writer.writes[1].second, slotBytes(display.edid()));
    // Only contents reach the boards; the status text stays the same.
    EXPECT_EQ(storedStatus(), before);
    EXPECT_EQ(propertyText(*node("/EDID/D/D2"), "Validity"), "true");

    // With eight outputs, index 8 is one past the end and gives 2.
    EXPECT_EQ(management->writeDynamicEdid(8, display.edid()).getValue(), 2u) << "an output past the count";
}

TEST_F(EdidManagementTest, SwitchPastTheInputsIsRefusedWithOrWithoutBoards)
{
    ASSERT_FALSE(make().failed());
    // E9 is past the eight inputs and gives 7 both before and after a writer is attached.
    EXPECT_EQ(call("switch", "F48:E9"), 7u);
    RecordingWriter writer;
    ASSERT_FALSE(management->setInputPortWriteInterface(writer).failed());
    EXPECT_EQ(call("switch", "F48:E9"), 7u);
    EXPECT_EQ(status(), "F48;F48;F48;F48;F48;F48;F48;F48");
}

TEST_F(EdidManagementTest, FailedBoardWriteAnswersAccessDeniedAndKeepsEarlierPairs)
{
    ASSERT_FALSE(make(4, 4).failed());
    RecordingWriter writer;
    ASSERT_FALSE(management->setInputPortWriteInterface(writer).failed());
    // Index 2 is input 3, so the third pair is the one that fails.
    writer.failing.insert(2);
    EXPECT_EQ(call("switch", "F1:E1;F2:E2;F3:E3;F4:E4"), 7u);
    // The pairs before the failing one stay applied and are saved.
    EXPECT_EQ(status(), "F1;F2;F48;F48");
    EXPECT_EQ(storedStatus(), "F1;F2;F48;F48");
    // switchAll stops at input 3 as well, after switching inputs 1 and 2.
    EXPECT_EQ(call("switchAll", "F5"), 7u);
    EXPECT_EQ(storedStatus(), "F5;F5;F48;F48") << "saved with the inputs switched so far";
    EXPECT_EQ(call("reset", ""), 7u);
}

TEST_F(EdidManagementTest, ResetAndDeleteLeaveTheRestAlone)
{
    ASSERT_FALSE(make(4, 4).failed());
    ASSERT_EQ(call("copy", "F48:U1;F1:U2"), 0u);
    ASSERT_EQ(call("switchAll", "U2"), 0u);
    EXPECT_EQ(status(), "U2;U2;U2;U2");
    EXPECT_EQ(call("reset", ""), 0u);
    EXPECT_EQ(status(), "F48;F48;F48;F48");
    EXPECT_EQ(propertyText(*node("/EDID/U/U2"), "Validity"), "true") << "reset keeps the user slots";

    // The user rows stay in edids, filled with zeros; slots 0 and 1 are U1 and U2.
    EXPECT_EQ(call("delete", "U1;U2"), 0u);
    EXPECT_EQ(database.rows("SELECT slot, hex(data) = hex(zeroblob(256)) FROM edids ORDER BY slot;"),
              (std::vector<std::string>{"0|1", "1|1"}))
        << "the rows remain and hold zeros";
    EXPECT_EQ(propertyText(*node("/EDID/U/U1"), "Validity"), "false");
}

TEST_F(EdidManagementTest, SlotsAndStatusSurviveARestart)
{
    ASSERT_FALSE(make().failed());
    OwnedEdid display(builtInEdid(5));
    ASSERT_FALSE(management->writeDynamicEdid(1, display.edid()).failed());
    // D2 is copied after the display write, so U2 and D2 hold the same data.
    ASSERT_EQ(call("copy", "F48:U1;D2:U2"), 0u);
    ASSERT_EQ(call("switch", "U1:E1;D2:E2;U2:E3"), 0u);
    const std::string u2 = propertyText(*node("/EDID/U/U2"), "Data");
    ASSERT_FALSE(restart().failed());
    EXPECT_EQ(status(), "U1;D2;U2;F48;F48;F48;F48;F48");
    EXPECT_EQ(propertyText(*node("/EDID/U/U2"), "Data"), u2);
    EXPECT_EQ(propertyText(*node("/EDID/D/D2"), "Data"), u2);
    EXPECT_EQ(propertyText(*node("/EDID/U/U1"), "MonitorName"), "Univ_HDMI_ALL");
}

TEST_F(EdidManagementTest, SwitchesFromSeveralThreadsKeepStatusAndSlotsInStep)
{
    ASSERT_FALSE(make(4, 4).failed());
    RecordingWriter writer;
    ASSERT_FALSE(management->setInputPortWriteInterface(writer).failed());
    ASSERT_EQ(call("copy", "F1:U1;F2:U2"), 0u);
    // Thread a flips inputs 1 and 2 between U1 and U2, while thread b rewrites D1 and copies it
    // into U1, so U1 changes under a's switches.
    std::thread a([&] {
        for (int i = 0; i < 50; ++i) {
            call("switch", i % 2 == 0 ? "U1:E1;U1:E2" : "U2:E1;U2:E2");
        }
    });
    std::thread b([&] {
        OwnedEdid display(builtInEdid(7));
        for (int i = 0; i < 50; ++i) {
            management->writeDynamicEdid(0, display.edid());
            call("copy", "D1:U1");
        }
    });
    a.join();
    b.join();
    EdidType type = EdidTypeInvalid;
    uint32_t index = 0;
    // Whatever slot input 1 ends up naming, its emulated buffer must equal that slot's current
    // bytes.
    management->edidStatus().getEntry(0, type, index);
    EXPECT_EQ(slotBytes(*management->getEdid(EdidTypeEmulated, 0)),
              slotBytes(*management->getEdid(type, index)));
}

} // namespace

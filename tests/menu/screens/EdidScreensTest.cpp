/*
 * Drives the EDID menu pages through a loopback peer. It covers the EDID page's View, Switch and
 * Save rows, the viewer that lists one group's slots on a wheel and follows the chosen slot's
 * node, and the switch and save screens. Those two screens fill a source and a destination wheel
 * from the group reads and send one CALL on Save. Each test builds the pool, seeds the peer's node
 * and value tables and opens a row by its captions. It then checks the wheels, the request lines
 * the peer recorded and which screen is on top. Slot ids are the last path segment of each node
 * line; lines without one, and ids that do not match their group (X9 under /EDID/U, F7 under
 * /EDID/D), are left out.
 */
#include "screens/EdidScreens.hpp"

#include <QRegularExpression>

#include "MenuPagesFixture.hpp"
#include "core/Qx3Property.hpp"
#include "screens/EdidPages.hpp"
#include "screens/ItemWheelLabels.hpp"

namespace {

// Adds two steps on top of the menu fixture: reopening a slot screen from a known start, and
// pressing its Save item.
class EdidScreens : public MenuPagesFixture {
protected:
    // The EDID page's row opened from the main menu; the screen it shows, its wheels filled.
    ScreenEdidSlots* openShared(const QString& caption, int sourceCount, int destinationCount)
    {
        // Hides screens until the root page is on top, so every call walks the same path from the
        // main menu whatever an earlier case left open.
        while (top() != pool->rootPage()) {
            NavigationManager::instance().hide(top());
        }
        if (!open({"EDID", caption})) {
            return nullptr;
        }
        auto* screen = qobject_cast<ScreenEdidSlots*>(top());
        if (screen == nullptr) {
            // ADD_FAILURE records a failure without stopping; the null return lets the caller's
            // ASSERT_NE end the test.
            ADD_FAILURE() << caption.toStdString() << " is no EDID screen";
            return nullptr;
        }
        // The wheels fill only after the group reads are answered, so this polls up to 5 s for the
        // expected counts; a screen without a destination wheel passes on the source count alone.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return screen->slotWheel()->count() == sourceCount &&
                       (screen->destinationWheel() == nullptr ||
                        screen->destinationWheel()->count() == destinationCount);
            },
            5000))
            << caption.toStdString();
        QTest::qWait(30);
        return screen;
    }
    void save(Screen* screen)
    {
        // An ASSERT in a void helper returns only from the helper, so when the cursor cannot reach
        // Save no key is pressed and the caller's own checks fail.
        ASSERT_TRUE(cursorTo(screen->saveItem()));
        press(Qt::Key_Return);
    }
};

TEST_F(EdidScreens, ViewRowsNameTheKindsNodesWhateverPortIdThePageGets)
{
    build(29);
    auto* edid = qobject_cast<ScreenData*>(rowOf(pool->rootPage(), "EDID")->target());
    ASSERT_NE(edid, nullptr);
    EXPECT_EQ(captions(edid), QStringList({"View", "Switch", "Save"}));
    EXPECT_EQ(rowOf(edid, "Switch")->target(), Pool::edidSwitcherScreen);
    EXPECT_EQ(rowOf(edid, "Save")->target(), Pool::edidSaverScreen);
    EXPECT_EQ(Pool::edidSwitcherScreen->saveText()->text(), "Switch");
    EXPECT_EQ(Pool::edidSaverScreen->saveText()->text(), "Save");
    // The viewer only shows slots, so its Save item is disabled.
    EXPECT_TRUE(Pool::edidViewerScreen->saveItem()->isDisabled());

    auto* view = qobject_cast<ScreenEdidView*>(rowOf(edid, "View")->target());
    ASSERT_NE(view, nullptr);
    const QStringList kinds = {"Factory EDIDs", "Last Attached EDIDs", "User EDIDs", "Emulated EDIDs"};
    // Rows and paths pair by index: Factory to F, Last Attached to D, User to U, Emulated to E.
    const QStringList paths = {"/EDID/F", "/EDID/D", "/EDID/U", "/EDID/E"};
    EXPECT_EQ(captions(view), kinds);
    // The same four paths are expected with no port id and with "/I1", so the port id given to the
    // view never enters the rows' bound paths.
    for (const QString& portId : {QString(), QStringLiteral("/I1")}) {
        view->setPortId(portId);
        for (qsizetype i = 0; i < kinds.size(); ++i) {
            DataLine* row = view->entries()[i];
            EXPECT_EQ(row->target(), Pool::edidViewerScreen);
            ASSERT_NE(row->boundProperty(), nullptr);
            EXPECT_EQ(row->boundProperty()->path(), paths[i]) << portId.toStdString();
        }
    }
    // Setting a port id on the view leaves the shared slot property untouched: still no port id
    // and the bare /EDID path.
    EXPECT_EQ(propEdidSlot.portId(), "");
    EXPECT_EQ(propEdidSlot.path(), "/EDID");
}

TEST_F(EdidScreens, ViewerShowsTheFirstSlotAndFollowsTheWheel)
{
    build(29);
    peer->nodes["/EDID/U"] = QStringList{"/EDID/U/U1", "/EDID/U/U3"};
    peer->values["/EDID/U/U1.PreferredResolution"] = "1920x1080p60";
    peer->values["/EDID/U/U1.MonitorName"] = "ZR-MONITOR";
    peer->values["/EDID/U/U1.AudioInfo"] = "PCM 2Ch 48kHz";
    peer->values["/EDID/U/U3.MonitorName"] = "OTHER";
    ASSERT_TRUE(open({"EDID", "View", "User EDIDs"}));
    auto* viewer = Pool::edidViewerScreen;
    ASSERT_EQ(top(), viewer);
    // The title is the chosen row's caption in capitals.
    EXPECT_EQ(viewer->titleLabel()->text(), "USER EDIDS");
    EXPECT_EQ(viewer->groupPath(), "/EDID/U");
    DataLine* monitor = rowOf(viewer, "Monitor Name");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(monitor) == "ZR-MONITOR"; }, 5000));
    EXPECT_EQ(shown(rowOf(viewer, "Preferred Res.")), "1920x1080p60");
    // Options are the last segment of each node line, in the order the group read returned them;
    // the first becomes the current slot.
    EXPECT_EQ(viewer->slotWheel()->options(), QStringList({"U1", "U3"}));
    EXPECT_EQ(viewer->slotWheel()->text(), "U1");
    EXPECT_EQ(viewer->currentSlot(), "/EDID/U/U1");
    // Everything recorded up to the first slot's OPEN: the group read, three value reads and the
    // subscription, each exactly once.
    const QStringList opened = linesFrom(0, "OPEN /EDID/U/U1");
    for (const char* line : {"GET /EDID/U", "GET /EDID/U/U1.PreferredResolution",
                             "GET /EDID/U/U1.MonitorName", "GET /EDID/U/U1.AudioInfo", "OPEN /EDID/U/U1"}) {
        EXPECT_EQ(opened.count(line), 1) << line;
    }

    // The wheel moves the rows to the next slot: the old node is left, the new one followed.
    const qsizetype before = peer->lines.size();
    // Return puts the Name row's wheel in edit mode and Up steps it from U1 to U3; the peer holds
    // only U3's MonitorName, so that row shows the move.
    ASSERT_TRUE(cursorTo(rowOf(viewer, "Name")->group()));
    press(Qt::Key_Return);
    press(Qt::Key_Up);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(monitor) == "OTHER"; }, 5000));
    EXPECT_EQ(viewer->currentSlot(), "/EDID/U/U3");
    const QStringList moved = linesFrom(before, "OPEN /EDID/U/U3");
    EXPECT_TRUE(moved.contains("CLOSE /EDID/U/U1"));
    EXPECT_TRUE(moved.contains("GET /EDID/U/U3.MonitorName"));
    // Moving the wheel only reads and re-subscribes; nothing is written to the device.
    EXPECT_EQ(writes(moved), QStringList());

    // Leaving unsubscribes the slot shown.
    press(Qt::Key_Escape);
    // The first Escape only leaves the wheel's edit mode; counting from here makes the checked
    // CLOSE the one sent by the second Escape, which leaves the screen.
    const qsizetype atLeave = peer->lines.size();
    press(Qt::Key_Escape);
    EXPECT_NE(top(), viewer);
    EXPECT_TRUE(linesFrom(atLeave, "CLOSE /EDID/U/U3").contains("CLOSE /EDID/U/U3"));
}

TEST_F(EdidScreens, EmptyGroupsAndNodeLinesWithoutIdsChooseNothing)
{
    build(29);
    // Each node line is empty or ends in a slash, so none yields a slot id.
    peer->nodes["/EDID/F"] = QStringList{"", "/", "//"};
    ASSERT_TRUE(open({"EDID", "View", "Factory EDIDs"}));
    auto* viewer = Pool::edidViewerScreen;
    (void)linesFrom(0, "GET /EDID/F");
    // After the group read is seen, 50 ms gives the screen time to act on it before checking that
    // no wheel entry, slot or per-slot read came of it.
    QTest::qWait(50);
    EXPECT_EQ(viewer->slotWheel()->count(), 0);
    EXPECT_EQ(viewer->currentSlot(), "");
    for (const QString& line : peer->lines) {
        EXPECT_FALSE(line.contains("PreferredResolution")) << line.toStdString();
    }
}

TEST_F(EdidScreens, SwitcherListsSourcesAndEmulatedSlotsThenSwitches)
{
    build(29);
    peer->nodes["/EDID/F"] = QStringList{"/EDID/F/F1", "/EDID/F/F2"};
    peer->nodes["/EDID/U"] = QStringList{"/EDID/U/U1", "/EDID/U/X9", ""};
    peer->nodes["/EDID/D"] = QStringList{"/EDID/D/D1"};
    peer->nodes["/EDID/E"] = QStringList{"/EDID/E/E1", "/EDID/E/E2", "/"};
    ScreenEdidSlots* switcher = openShared("Switch", 4, 3);
    ASSERT_NE(switcher, nullptr);
    // Sources come from the factory, user and last attached groups in that order; X9 and the empty
    // line under /EDID/U are dropped.
    EXPECT_EQ(switcher->slotWheel()->options(), QStringList({"F1", "F2", "U1", "D1"}));
    // Destinations are the emulated slots plus a trailing All; the bare "/" line adds none.
    EXPECT_EQ(switcher->destinationWheel()->options(), QStringList({"E1", "E2", "All"}));
    EXPECT_EQ(switcher->currentSlot(), "/EDID/F/F1");
    const QStringList reads = linesFrom(0, "OPEN /EDID/F/F1");
    // Only group reads match the pattern, so this checks that all four groups are read, in the
    // order F, U, D, E.
    const QStringList groups = reads.filter(QRegularExpression("^GET /EDID/[A-Z]$"));
    EXPECT_EQ(groups, QStringList({"GET /EDID/F", "GET /EDID/U", "GET /EDID/D", "GET /EDID/E"}));

    struct Case {
        int sourceSteps;
        int destinationSteps;
        QString call;
    };
    // Steps count from the first entry: 3 source steps reach D1 (F1, F2, U1, D1) and 1 destination
    // step reaches E2; 2 destination steps reach All, which turns the call into switchAll with the
    // source alone.
    const Case cases[] = {
        {0, 0, "CALL /EDID:switch(F1:E1)"},
        {3, 1, "CALL /EDID:switch(D1:E2)"},
        {2, 2, "CALL /EDID:switchAll(U1)"},
    };
    for (const Case& c : cases) {
        // Save leaves the screen, so each case reopens it, and the expected calls show the wheels
        // start again from their first entries.
        switcher = openShared("Switch", 4, 3);
        ASSERT_NE(switcher, nullptr);
        switcher->slotWheel()->scroll(c.sourceSteps);
        switcher->destinationWheel()->scroll(c.destinationSteps);
        const qsizetype before = peer->lines.size();
        save(switcher);
        EXPECT_EQ(writes(linesFrom(before, c.call)), QStringList({c.call}));
        EXPECT_NE(top(), switcher) << c.call.toStdString();
    }
}

TEST_F(EdidScreens, SaverCopiesADisplaysEdidIntoAUserSlot)
{
    build(29);
    peer->nodes["/EDID/U"] = QStringList{"/EDID/U/U1", "/EDID/U/U2"};
    // F7 is dropped, leaving D1 and D2 as sources; unlike the switcher, the user-slot destinations
    // get no All entry.
    peer->nodes["/EDID/D"] = QStringList{"/EDID/D/D1", "/EDID/D/D2", "/EDID/D/F7"};
    ScreenEdidSlots* saver = openShared("Save", 2, 2);
    ASSERT_NE(saver, nullptr);
    EXPECT_EQ(saver->slotWheel()->options(), QStringList({"D1", "D2"}));
    EXPECT_EQ(saver->destinationWheel()->options(), QStringList({"U1", "U2"}));
    saver->slotWheel()->scroll(1);
    // The current slot follows the source wheel, not the destination.
    EXPECT_EQ(saver->currentSlot(), "/EDID/D/D2");
    saver->destinationWheel()->scroll(1);
    const qsizetype before = peer->lines.size();
    save(saver);
    // copy names the display slot first and the user slot second.
    EXPECT_EQ(writes(linesFrom(before, "CALL /EDID:copy(D2:U2)")), QStringList({"CALL /EDID:copy(D2:U2)"}));
    EXPECT_NE(top(), saver);
}

// Save with an empty wheel sends the empty text in its place (the daemon refuses the call) and
// leaves like any Save.
TEST_F(EdidScreens, SaveWithAnEmptyWheelSendsTheEmptyTextAndLeaves)
{
    build(29);
    struct Case {
        const char* caption;
        QMap<QString, QStringList> nodes;
        int sources;
        int destinations;
        QString call;
    };
    // With no emulated nodes the switcher's destination wheel stays empty, so All is only offered
    // alongside emulated slots; an empty side leaves nothing between the colon and its bracket.
    const Case cases[] = {
        {"Switch", {}, 0, 0, "CALL /EDID:switch(:)"},
        {"Switch", {{"/EDID/F", {"/EDID/F/F1"}}}, 1, 0, "CALL /EDID:switch(F1:)"},
        {"Save", {}, 0, 0, "CALL /EDID:copy(:)"},
        {"Save", {{"/EDID/U", {"/EDID/U/U1"}}}, 0, 1, "CALL /EDID:copy(:U1)"},
        {"Save", {{"/EDID/D", {"/EDID/D/D1"}}}, 1, 0, "CALL /EDID:copy(D1:)"},
    };
    for (const Case& c : cases) {
        // Replaced whole each case, so groups from the previous case do not carry over.
        peer->nodes = c.nodes;
        ScreenEdidSlots* screen = openShared(c.caption, c.sources, c.destinations);
        ASSERT_NE(screen, nullptr);
        const qsizetype before = peer->lines.size();
        save(screen);
        EXPECT_EQ(writes(linesFrom(before, c.call)), QStringList({c.call})) << c.caption;
        EXPECT_NE(top(), screen) << c.caption;
    }
}

} // namespace

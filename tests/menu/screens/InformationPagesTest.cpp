/*
 * Checks the Device Info pages that the fixture's menu builds under System Settings. The hardware
 * page lists three fixed rows and then one row per board slot of the identified frame, each
 * showing the board version. It counts as a pending screen until a frame is identified. The
 * firmware page permanently hides any additional component that once reports "0.0.0b0".
 */
#include "screens/InformationPages.hpp"

#include "MenuPagesFixture.hpp"
#include "core/Qx3Property.hpp"

namespace {

class InformationPages : public MenuPagesFixture {
protected:
    // Follows three rows by caption from the root page: System Settings, then Device Info, then
    // the given caption, and casts each row's target to a data page.
    ScreenData* infoPage(const char* caption)
    {
        auto* settings = qobject_cast<ScreenData*>(rowOf(pool->rootPage(), "System Settings")->target());
        auto* info = qobject_cast<ScreenData*>(rowOf(settings, "Device Info")->target());
        return qobject_cast<ScreenData*>(rowOf(info, caption)->target());
    }
};

TEST_F(InformationPages, HardwareRowsFollowTheFramesBoardSlots)
{
    struct Case {
        unsigned frameRow;
        int version;
        QStringList captions;
        QString boardText;
    };
    // Each case is a frame row, a version (major x 10 + minor), the captions expected on the page
    // and the text each board row shows. The fixture reports every board as "V<version>_0", so
    // version 19 arrives as "V19_0" and is shown as "V19".
    const Case cases[] = {
        {29, 10, {"HSMB", "CECU", "ZRCP", "IB1", "IB2", "OB1", "OB2"}, "V10"},
        {20,
         20,
         {"HSMB", "CECU", "ZRCP", "IB1", "IB2", "IB3", "IB4", "OB1", "OB2", "OB3", "OB4", "OB5"},
         "V20"},
        {14, 19, {"HSMB", "CECU", "ZRCP", "IB1", "OB1"}, "V19"},
    };
    for (const Case& c : cases) {
        build(c.frameRow, c.version);
        auto* page = qobject_cast<ScreenHardwareInfo*>(infoPage("Hardware Versions"));
        ASSERT_NE(page, nullptr);
        // A second identification rebuilds the rows instead of adding a second set.
        identify(c.frameRow, c.version);
        EXPECT_EQ(captions(page), c.captions) << c.frameRow;
        // The first three rows are not board slots, so only the rows after them carry the board
        // version text.
        for (DataLine* row : page->entries().mid(3)) {
            EXPECT_EQ(shown(row), c.boardText) << row->caption().toStdString();
        }
        // The first row binds to the UID hardware version property rather than to a board's text.
        EXPECT_EQ(page->entries()[0]->displayLabels().first()->boundProperty(), &propUidHwVersion);
    }
}

TEST_F(InformationPages, HardwarePageWaitsForTheFrame)
{
    // The pending count is static and shared by all screens, so it is compared with its value
    // before this page was built.
    const unsigned pendingBefore = Screen::pendingEntries();
    ScreenHardwareInfo page(nullptr, client.get(), variant.get());
    EXPECT_EQ(Screen::pendingEntries(), pendingBefore + 1);
    EXPECT_TRUE(page.entries().isEmpty());
    identify(1, 11);
    EXPECT_EQ(Screen::pendingEntries(), pendingBefore);
    // Counting hidden rows as well, frame row 1 gives the three fixed rows plus two and two board
    // rows.
    EXPECT_EQ(captions(&page, false).size(), 3 + 2 + 2);
}

TEST_F(InformationPages, AbsentComponentsLoseTheirRowsForGood)
{
    // The peer answers reads from this table, so each entry set here is what the page receives
    // when it reads that path.
    QMap<QString, QString>& v = peer->values;
    v["/MANAGEMENT/UID.FirmwareVersion"] = "0.0.0b0";
    for (int n = 1; n <= 10; ++n) {
        v[QStringLiteral("/MANAGEMENT/UID.AdditionalFirmwareVersion%1").arg(n)] =
            QStringLiteral("1.%1.0b7").arg(n);
    }
    // Additional component 9 reports "0.0.0b0", which marks it absent; all the others report real
    // versions.
    v["/MANAGEMENT/UID.AdditionalFirmwareVersion9"] = "0.0.0b0";
    build(29);
    auto* page = qobject_cast<ScreenFirmwareInfo*>(infoPage("Firmware Versions"));
    ASSERT_NE(page, nullptr);
    const QStringList all = {"Package",      "Core",         "Menu",        "V10 I/O Port",
                             "ControlPanel", "Built In Web", "File System", "Bootloader",
                             "V20 I/O Port", "VPP RX",       "VPP TX"};
    EXPECT_EQ(captions(page), all);
    ASSERT_TRUE(open({"System Settings", "Device Info", "Firmware Versions"}));
    // The firmware reads are sent only when the page is opened and the replies arrive
    // asynchronously, so the test waits up to 5 s for row index 9 ("VPP RX") to hide.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->entries()[9]->captionLabel()->isHidden(); }, 5000));
    QStringList present = all;
    present.removeAt(9);
    EXPECT_EQ(captions(page), present);
    // The main firmware row still shows "0.0.0b0" as plain text, so the absent rule applies only
    // to the additional components.
    EXPECT_EQ(shown(page->entries()[0]), "0.0.0b0");

    // Later openings hide it again, even after the component reports a version.
    v["/MANAGEMENT/UID.AdditionalFirmwareVersion9"] = "2.0.0b1";
    press(Qt::Key_Escape);
    ASSERT_TRUE(open({"Firmware Versions"}));
    // Gives the re-read reply time to arrive, so a row that wrongly reappeared would be counted.
    QTest::qWait(50);
    EXPECT_EQ(captions(page), present);

    // A number past the rows names nothing on this page.
    page->onValue("/MANAGEMENT/UID.AdditionalFirmwareVersion42", "0.0.0b0");
    // This number does not fit in an int and must leave every row unchanged, as must resetting the
    // port id to empty.
    page->onValue("/MANAGEMENT/UID.AdditionalFirmwareVersion99999999999", "0.0.0b0");
    page->setPortId(QString());
    EXPECT_EQ(captions(page), present);
    EXPECT_TRUE(page->absentItems().contains(42));
}

} // namespace

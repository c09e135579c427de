/*
 * Tests how the health menu turns health property keys into rows and ports into cells. rowOf maps
 * a key and a board kind to an optional caption and, for some switching-board temperatures, a
 * bound catalogue property. The node pages build their rows from the keys the peer reports and
 * read the values once opened. The IO list holds one row per board, and every row leads to one
 * shared board page whose rows and cells follow masks built from the frame's port kinds and the
 * board version. The fixture's peer answers with scripted values, while build, identify and open
 * drive the pool through connection and navigation.
 */
#include "screens/HealthPages.hpp"

#include <QtGlobal>
#include <optional>

#include "MenuPagesFixture.hpp"
#include "core/Qx3Property.hpp"

namespace {

// The caption every temperature row uses, written as UTF-8 bytes so that the source stays ASCII.
const QString temp = QString::fromUtf8("Temp\xC2\xB0"
                                       "C");

TEST(HealthCaptions, KeysMakeTheirRowsCaptions)
{
    // The catalogue must exist before rowOf can bind rows to its properties.
    initPropertyCatalogue();
    struct Case {
        QString key;
        bool switchingBoard;
        std::optional<QString> caption; // none: no row
        Qx3Property* boundTo;
    };
    // Voltage names read as rails, so 5V0 and 5V both give 5.0V, and a 0V0 rail gets no row. Names
    // that do not parse keep the text after HEALTH. as their caption, even when that text is
    // empty. On the switching board, Temperature3, Temperature4 and names without a proper number
    // make no row.
    const std::vector<Case> cases = {
        {"/SYS/CECU/HEALTH.Temperature0", false, temp, nullptr},
        {"/SYS/CECU/HEALTH.Voltage0_5V0", false, "5.0V", nullptr},
        {"/SYS/CECU/HEALTH.Voltage2_1V8", false, "1.8V", nullptr},
        {"/SYS/HSMB/HEALTH.Voltage1_12V0", true, "12.0V", nullptr},
        {"/SYS/CECU/HEALTH.Voltage3_3V3", false, "3.3V", nullptr},
        {"/SYS/CECU/HEALTH.Voltage4_5V", false, "5.0V", nullptr},
        {"/SYS/CECU/HEALTH.Voltage1_0V0", false, std::nullopt, nullptr},
        {"/SYS/CECU/HEALTH.Current0", false, "Current0", nullptr},
        {"/SYS/HSMB/HEALTH.Temperature0", true, temp, &propHsmbTemperature0},
        {"/SYS/HSMB/HEALTH.Temperature2", true, temp, &propHsmbTemperature2},
        {"/SYS/HSMB/HEALTH.Temperature3", true, std::nullopt, nullptr},
        {"/SYS/HSMB/HEALTH.Temperature4", true, std::nullopt, nullptr},
        // Bad input: never a crash, never a read past the name.
        {"/SYS/HSMB/HEALTH.Temperature", true, std::nullopt, nullptr},
        {"/SYS/HSMB/HEALTH.T", true, std::nullopt, nullptr},
        {"/SYS/CECU/HEALTH.VoltageX", false, "VoltageX", nullptr},
        {"/SYS/CECU/HEALTH.Voltage5_12", false, "Voltage5_12", nullptr},
        {"/SYS/CECU/HEALTH.Voltage6_0V0", false, std::nullopt, nullptr},
        {QString::fromUtf8("/SYS/CECU/HEALTH.\xCE\xA9"
                           "mega"),
         false,
         QString::fromUtf8("\xCE\xA9"
                           "mega"),
         nullptr},
        {QString::fromUtf8("/SYS/CECU/HEALTH.\xF0\x9F\x94\x87"), false, QString::fromUtf8("\xF0\x9F\x94\x87"),
         nullptr},
        {"/SYS/CECU/HEALTH.", false, "", nullptr},
        {"", false, "", nullptr},
    };
    for (const Case& c : cases) {
        const auto row = ScreenNodeHealth::rowOf(c.key, c.switchingBoard);
        ASSERT_EQ(row.has_value(), c.caption.has_value()) << c.key.toStdString();
        if (row.has_value()) {
            EXPECT_EQ(row->caption, *c.caption) << c.key.toStdString();
            EXPECT_EQ(row->boundTo, c.boundTo) << c.key.toStdString();
        }
    }
    // Pins the caption's exact bytes, so a change in how the source is encoded shows up here.
    EXPECT_EQ(temp.toUtf8(), QByteArray("\x54\x65\x6D\x70\xC2\xB0\x43"));
}

class HealthPages : public MenuPagesFixture {
protected:
    ScreenNodeHealth* nodePage(const char* caption)
    {
        // Follows the root page's Health row to its page, then the named row to a node page; the
        // result is null when either target is not of the expected type.
        auto* health = qobject_cast<ScreenData*>(rowOf(pool->rootPage(), "Health")->target());
        return health != nullptr ? qobject_cast<ScreenNodeHealth*>(rowOf(health, caption)->target())
                                 : nullptr;
    }
    static QStringList labelPaths(ScreenData* page)
    {
        QStringList paths;
        for (DataLine* row : page->entries()) {
            // Each row's first display label is bound to the property it shows, so the paths list
            // the rows' sources in order.
            paths.append(row->displayLabels().first()->boundProperty()->path());
        }
        return paths;
    }
};

TEST_F(HealthPages, ControlUnitRowsComeFromTheWildcardAndShowAtTheNextOpening)
{
    QMap<QString, QString>& v = peer->values;
    // Values are separated by semicolons with the reading first; the pages show the reading's
    // number without its unit.
    v["/SYS/CECU/HEALTH.Temperature0"] = "45.00 C;10;60;5;70;20;50";
    v["/SYS/CECU/HEALTH.Voltage0_5V0"] = "5.02 V;4.75;5.25;4.5;5.5;4.9;5.1";
    v["/SYS/CECU/HEALTH.Voltage1_0V0"] = "0.00 V;;;;;;";
    v["/SYS/CECU/HEALTH.Voltage2_1V8"] = "1.95 V;1.7;1.9;1.6;2.0;1.8;1.8";
    build(29);
    ScreenNodeHealth* cecu = nodePage("Control Panel");
    ASSERT_NE(cecu, nullptr);
    // Rows appear asynchronously after the peer answers, so the test waits for all three.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cecu->entries().size() == 3; }, 5000));
    EXPECT_EQ(captions(cecu), QStringList({temp, "5.0V", "1.8V"}));
    EXPECT_EQ(labelPaths(cecu), QStringList({"/SYS/CECU/HEALTH.Temperature0", "/SYS/CECU/HEALTH.Voltage0_5V0",
                                             "/SYS/CECU/HEALTH.Voltage2_1V8"}));
    // All four properties are kept, even though the 0V0 rail has no row.
    EXPECT_EQ(cecu->healthProperties().size(), 4U);

    // A second identification reads again: no new rows, and the opened page shows the values.
    identify(29, 11);
    QTest::qWait(50);
    EXPECT_EQ(cecu->entries().size(), 3);
    ASSERT_TRUE(open({"Health", "Control Panel"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(cecu->entries()[2]) == "1.95"; }, 5000));
    EXPECT_EQ(shown(cecu->entries()[0]), "45.00");
    // The label's state property carries the reading's classification, here warning for 1.95 on
    // the 1.8V row.
    EXPECT_EQ(cecu->entries()[2]->displayLabels().first()->property("state").toString(), "warning");
    EXPECT_EQ(cecu->entries()[0]->displayLabels().first()->width(), 40);
}

TEST_F(HealthPages, SwitchingBoardShowsThreeTemperaturesThroughTheCatalogue)
{
    QMap<QString, QString>& v = peer->values;
    for (int i = 0; i <= 4; ++i) {
        // Each of Temperature0 to 4 reads 40 plus its index, so the fourth row's expected 42.00
        // comes from Temperature2.
        v[QStringLiteral("/SYS/HSMB/HEALTH.Temperature%1").arg(i)] =
            QStringLiteral("%1.00 C;;;;;;").arg(40 + i);
    }
    v["/SYS/HSMB/HEALTH.Temperature"] = "1.00 C;;;;;;";
    v["/SYS/HSMB/HEALTH.Voltage0_3V3"] = "3.30 V;;;;;;";
    v["/SYS/HSMB/HEALTH.Voltage1_12V0"] = "12.10 V;;;;;;";
    v["/SYS/HSMB/HEALTH.Current0"] = "1.20 A;;;;;;";
    build(1);
    ScreenNodeHealth* hsmb = nodePage("Motherboard");
    ASSERT_NE(hsmb, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hsmb->entries().size() == 6; }, 5000));
    QTest::qWait(30);
    // Current0 comes first, then the three temperatures, then the voltages; Temperature3,
    // Temperature4 and the bare Temperature get no row.
    EXPECT_EQ(captions(hsmb), QStringList({"Current0", temp, temp, temp, "3.3V", "12.0V"}));
    EXPECT_EQ(labelPaths(hsmb).mid(1, 3),
              QStringList({"/SYS/HSMB/HEALTH.Temperature0", "/SYS/HSMB/HEALTH.Temperature1",
                           "/SYS/HSMB/HEALTH.Temperature2"}));
    // Temperature0's row reads through the catalogue property itself.
    EXPECT_EQ(hsmb->entries()[1]->displayLabels().first()->boundProperty(), &propHsmbTemperature0);
    ASSERT_TRUE(open({"Health", "Motherboard"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(hsmb->entries()[3]) == "42.00"; }, 5000));
    EXPECT_EQ(shown(hsmb->entries()[5]), "12.10");
}

TEST_F(HealthPages, IoListHasOneRowPerBoardInputsFirst)
{
    build(29);
    auto* health = qobject_cast<ScreenData*>(rowOf(pool->rootPage(), "Health")->target());
    EXPECT_EQ(captions(health), QStringList({"Uptime", "Control Panel", "Motherboard", "IO ports"}));
    auto* list = qobject_cast<ScreenIoList*>(rowOf(health, "IO ports")->target());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(captions(list), QStringList({"IN1..4", "IN5..8", "OUT1..4", "OUT5..8"}));
    QStringList ids;
    for (DataLine* row : list->entries()) {
        ids.append(row->portId());
        EXPECT_TRUE(row->hasFixedPortId());
        // All four rows lead to the same board page and differ only in the fixed port id they hand
        // it.
        EXPECT_EQ(row->target(), list->boardPage());
    }
    EXPECT_EQ(ids, QStringList({"/IB1", "/IB2", "/OB1", "/OB2"}));
    // Built once: a reconnection changes nothing.
    ScreenIoHealth* page = list->boardPage();
    identify(29, 20);
    // A reconnection neither adds rows nor replaces the board page.
    EXPECT_EQ(list->entries().size(), 4);
    EXPECT_EQ(list->boardPage(), page);
}

// Rows shown per board, by the ports' kinds and the board's version (row 29: HDMI inputs 1-4 and
// outputs 1-4, DisplayPort inputs and outputs 5-8, all with audio).
TEST_F(HealthPages, BoardPageShowsTheRowsItsPortsCallFor)
{
    struct Case {
        unsigned frameRow;
        int version;
        QString board;
        QStringList rows;
    };
    // Versions 19 and 20 of the input board differ in one rail only, 1.3V against 1.0V.
    const std::vector<Case> cases = {
        {29, 19, "IN1..4", {"5V out", "5V", "3.3V", "1.3V", "3.3V audio", temp}},
        {29, 20, "IN1..4", {"5V out", "5V", "3.3V", "1.0V", "3.3V audio", temp}},
        {29, 11, "IN5..8", {"5V", "3.3V", "1.0V", "3.3V audio", "1.2V", temp}},
        {29, 11, "OUT5..8", {"3.3V", "1.1V", "1.5V", "2.5V", "3.3V", "3.3V audio", temp}},
        {20, 11, "OUT17..20", {"5V", "3.3V", "3.3V audio", temp}},
    };
    for (const Case& c : cases) {
        // build takes the frame row and the board version the peer reports.
        build(c.frameRow, c.version);
        ASSERT_TRUE(open({"Health", "IO ports", c.board})) << c.board.toStdString();
        auto* page = qobject_cast<ScreenIoHealth*>(top());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->titleLabel()->text(), c.board.toUpper());
        EXPECT_EQ(captions(page), c.rows) << c.board.toStdString() << " V" << c.version;
        // The loops cover the page's full grid, hidden rows included.
        for (int r = 0; r < ScreenIoHealth::Rows; ++r) {
            const bool rowShown = !page->entries()[r]->captionLabel()->isHidden();
            for (int col = 0; col < ScreenIoHealth::Columns; ++col) {
                // Every port of these boards is alike: a shown row shows all four cells.
                EXPECT_EQ(!page->cell(r, col)->isHidden(), rowShown) << c.board.toStdString() << r << col;
                if (rowShown) {
                    EXPECT_EQ(page->cell(r, col)->width(), 40);
                    EXPECT_EQ(page->cell(r, col)->contentsMargins().left(), 0);
                }
            }
        }
    }
}

TEST_F(HealthPages, BoardPagePointsItsCellsAtTheBoardsPortsAndReadsThem)
{
    peer->values["/SYS/OB2/PORT4/HEALTH.Temperature0"] = "45.00 C;10;60;5;70;20;50";
    peer->values["/SYS/OB2/PORT1/HEALTH.Voltage2_3V3"] = "3.30 V;3.1;3.5;3.0;3.6;3.2;3.4";
    build(29);
    ASSERT_TRUE(open({"Health", "IO ports", "OUT5..8"}));
    auto* page = qobject_cast<ScreenIoHealth*>(top());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->boardId(), "/OB2");
    // Cells are indexed by row and then by port: row 12, column 3 is PORT4's Temperature0, and row
    // 2, column 0 is PORT1's Voltage2_3V3.
    EXPECT_EQ(page->cellProperty(12, 3).path(), "/SYS/OB2/PORT4/HEALTH.Temperature0");
    EXPECT_EQ(page->cellProperty(2, 0).path(), "/SYS/OB2/PORT1/HEALTH.Voltage2_3V3");
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->cell(12, 3)->text() == "45.00"; }, 5000));
    EXPECT_EQ(page->cell(2, 0)->text(), "3.30");
    // Opening the page asks the peer to open each shown port's HEALTH node.
    EXPECT_TRUE(peer->lines.contains("OPEN /SYS/OB2/PORT4/HEALTH"));

    // Another board keeps the last board's texts until its own values arrive.
    press(Qt::Key_Escape);
    ASSERT_TRUE(open({"IN1..4"}));
    EXPECT_EQ(page->cellProperty(12, 3).path(), "/SYS/IB1/PORT4/HEALTH.Temperature0");
    EXPECT_EQ(page->cell(12, 3)->text(), "45.00");
}

TEST_F(HealthPages, BadBoardIdsLeaveTheLayoutAsItWas)
{
    build(29);
    ASSERT_TRUE(open({"Health", "IO ports", "OUT5..8"}));
    auto* page = qobject_cast<ScreenIoHealth*>(top());
    ASSERT_NE(page, nullptr);
    const QStringList before = captions(page);
    // Static, because a QtMessageHandler is a plain function pointer and the lambda can capture
    // nothing.
    static QStringList debugLines;
    debugLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { debugLines.append(text); });
    // Each of the eight malformed ids is rejected with one debug line, and the page keeps its rows
    // and its cell width.
    for (const char* id : {"/B1", "/IB", "IB1", "/IB0", "/OB00", "/IB99999999999", "/IBx1", ""}) {
        page->setPortId(QString::fromLatin1(id));
        EXPECT_EQ(captions(page), before) << id;
        EXPECT_EQ(page->cell(12, 0)->width(), 40) << id;
    }
    // The old handler is restored before the count is checked, so a failure cannot leave later
    // messages captured.
    qInstallMessageHandler(previous);
    EXPECT_EQ(debugLines.count("Buggy IO health subpart"), 8) << debugLines.join(" | ").toStdString();
    // Any letter but I before the B is an output board; a board past the frame has no ports.
    page->setPortId("/XB2");
    EXPECT_EQ(captions(page), before);
    page->setPortId("/IB70");
    // Board 70 lies past the frame, so only the three rows of the no-port layout remain.
    EXPECT_EQ(captions(page), QStringList({"5V", "3.3V", temp}));
}

TEST(IoHealthLayout, MasksFollowPortKindsAndVersions)
{
    const FrameDescriptor* row12 = frameDescriptorOfRow(12); // inputs 1 and 2 carry audio
    const FrameDescriptor* row29 = frameDescriptorOfRow(29);
    struct Case {
        const FrameDescriptor* frame;
        bool output;
        int board;
        int version;
        std::array<uint16_t, 4> masks;
    };
    constexpr uint16_t hdmi19 = 0b1'0000'0010'1111;
    constexpr uint16_t hdmi20 = 0b1'0000'0011'0111;
    constexpr uint16_t dpIn = 0b1'0000'0111'0110;
    constexpr uint16_t dpOut = 0b1'1111'1000'0100;
    // The v19 HDMI mask without its 0x20 bit, used for the two row-12 inputs that carry no audio.
    constexpr uint16_t hdmiNoAudio = hdmi19 & ~0x20;
    const Case cases[] = {
        {row29, false, 1, 19, {hdmi19, hdmi19, hdmi19, hdmi19}},
        {row29, false, 1, 20, {hdmi20, hdmi20, hdmi20, hdmi20}},
        {row29, false, 2, 10, {dpIn, dpIn, dpIn, dpIn}},
        {row29, true, 2, 10, {dpOut, dpOut, dpOut, dpOut}},
        {row12, false, 1, 10, {hdmi19, hdmi19, hdmiNoAudio, hdmiNoAudio}},
        // No port at all: rows 1, 2 and 12.
        {row29, false, 3, 10, {0x1006, 0x1006, 0x1006, 0x1006}},
        {row29, false, 65, 10, {0x1006, 0x1006, 0x1006, 0x1006}},
        {nullptr, true, 1, 10, {0x1006, 0x1006, 0x1006, 0x1006}},
    };
    for (const Case& c : cases) {
        // The result holds one mask per port. A null frame, a board number past the frame, or a
        // board with no ports of that kind gives the no-port mask for all four.
        EXPECT_EQ(ScreenIoHealth::portMasks(c.frame, c.output, c.board, c.version), c.masks)
            << "board " << c.board << " V" << c.version;
    }
}

// A shown cell spans the hidden cells just before it, so its text stays over its own port.
TEST(IoHealthLayout, ShownCellsSpanTheHiddenCellsBeforeThem)
{
    using G = ScreenIoHealth::CellGeometry;
    struct Case {
        unsigned shown;
        G cells;
    };
    // Bit i stands for cell i. A shown cell is 40 wide plus 48 for each hidden cell just before
    // it, and its second value is that 48 times the count: 0b1000 gives 40 + 3 × 48 = 184 and 144.
    // Hidden cells, and those that no shown cell follows, are {0, 0}.
    const Case cases[] = {
        {0b1111, {{{40, 0}, {40, 0}, {40, 0}, {40, 0}}}}, {0b1000, {{{0, 0}, {0, 0}, {0, 0}, {184, 144}}}},
        {0b1001, {{{40, 0}, {0, 0}, {0, 0}, {136, 96}}}}, {0b0100, {{{0, 0}, {0, 0}, {136, 96}, {0, 0}}}},
        {0b1010, {{{0, 0}, {88, 48}, {0, 0}, {88, 48}}}}, {0b0011, {{{40, 0}, {40, 0}, {0, 0}, {0, 0}}}},
        {0b0000, {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScreenIoHealth::cellGeometry(c.shown), c.cells) << c.shown;
    }
}

} // namespace

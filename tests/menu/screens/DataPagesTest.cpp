/*
 * Drives ScreenData pages through rows bound to Qx3Property paths, a per-page index from property
 * key to display labels, and the navigation stack that shows and covers pages. Tests with
 * FakeQx3Server check the request lines a page sends when it comes on top or is covered. The rest
 * call onValue and onChange directly and check which labels change and how values are shown. They
 * also cover how removing rows keeps the index consistent, how the cursor and encoder scroll, how
 * port ids retarget paths, and how selecting a row opens its target.
 */
#include <gtest/gtest.h>

#include <QPropertyAnimation>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <vector>

#include "FakeQx3Server.hpp"
#include "ScreenTesting.hpp"
#include "core/Qx3Property.hpp"
#include "screens/Glyphs.hpp"
#include "screens/ItemLabel.hpp"
#include "screens/MyScroll.hpp"
#include "screens/NavigationManager.hpp"
#include "screens/PropertyDisplayLabels.hpp"
#include "screens/ScreenData.hpp"

namespace {

// Builds a property from one full path with no separate base and suffix, so a page's port id
// leaves it unchanged, as the Single row below shows.
Qx3Property propertyAt(const QString& path)
{
    Qx3Property property;
    property.setPath(path);
    return property;
}

// A page that counts the port ids it is given.
class CountingPage : public ScreenData {
public:
    using ScreenData::ScreenData;
    // Records each port id before forwarding, so tests can count how often the page was
    // retargeted.
    void setPortId(const QString& portId) override
    {
        portIds.append(portId);
        ScreenData::setPortId(portId);
    }
    QStringList portIds;
};

class DataPages : public testing::Test {
protected:
    // NavigationManager is a process-wide singleton; clearing it before and after keeps screens
    // from one test off the next test's stack.
    void SetUp() override
    {
        NavigationManager::instance().clear();
        host = std::make_unique<HostWindow>();
    }
    void TearDown() override
    {
        // The window is destroyed first, then the stack is cleared again.
        host.reset();
        NavigationManager::instance().clear();
    }
    // Shows the screen and ends its slide.
    static void showSettled(Screen* screen)
    {
        screen->showMe();
        // Setting the slide animation to its duration finishes it at once, so positions and on-top
        // state are final without running timers.
        screen->slideAnimation()->setCurrentTime(screen->slideAnimation()->duration());
    }
    static void hideSettled(Screen* screen)
    {
        screen->hideMe();
        screen->slideAnimation()->setCurrentTime(screen->slideAnimation()->duration());
    }

    std::unique_ptr<HostWindow> host;
    // Three paths on two nodes, NETWORK and DATETIME; the fixture is rebuilt for each test, so a
    // test that retargets them affects no other.
    Qx3Property ip = propertyAt("/MANAGEMENT/NETWORK.IpAddress");
    Qx3Property mask = propertyAt("/MANAGEMENT/NETWORK.NetworkMask");
    Qx3Property time = propertyAt("/MANAGEMENT/DATETIME.CurrentTime");
};

TEST_F(DataPages, OnTopReadsEachPathOnceAndSubscribesEachNodeOnceCoveredUnsubscribes)
{
    FakeQx3Server server;
    server.values["/MANAGEMENT/NETWORK.IpAddress"] = "10.0.0.5";
    server.values["/MANAGEMENT/NETWORK.NetworkMask"] = "255.255.255.0";
    std::unique_ptr<Qx3Manager> client = server.connectClient();
    ASSERT_NE(client, nullptr);

    ScreenData root(host.get(), client.get());
    ScreenData page(host.get(), client.get());
    ScreenData cover(host.get(), client.get());
    auto* ipRow = page.addPropertyEntry("IP", &ip, nullptr, nullptr);
    auto* ipAgain = page.addPropertyEntry("IP again", &ip, nullptr, nullptr);
    auto* maskRow = page.addPropertyEntry("Subnet", &mask, nullptr, nullptr);
    // ip is bound to two rows and also watched, yet the expected lines read it once; time is only
    // watched and is still read.
    page.addWatchedProperty(&ip);
    page.addWatchedProperty(&time);
    // An empty port id leaves the paths as they are.
    page.setPortId(QString());
    showSettled(&root);
    // root goes on top first so that page covers it later; a page with no rows and no watched
    // properties sends nothing.
    ASSERT_TRUE(server.lines.isEmpty()) << "a page without rows asks for nothing";

    showSettled(&page);
    // Expected on-top order: one GET per distinct path in first-use order, then one OPEN per node.
    const QStringList onTop = {"GET /MANAGEMENT/NETWORK.IpAddress", "GET /MANAGEMENT/NETWORK.NetworkMask",
                               "GET /MANAGEMENT/DATETIME.CurrentTime", "OPEN /MANAGEMENT/NETWORK",
                               "OPEN /MANAGEMENT/DATETIME"};
    ASSERT_TRUE(server.waitForLines(onTop.size()));
    EXPECT_EQ(server.lines, onTop);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return maskRow->displayLabels().first()->text() == "255.255.255.0"; }, 5000));
    EXPECT_EQ(ipRow->displayLabels().first()->text(), "10.0.0.5");
    EXPECT_EQ(ipAgain->displayLabels().first()->text(), "10.0.0.5");
    // The subscription is registered only after the server round trip, hence the wait before a CHG
    // can be routed to page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->isSubscribed("/MANAGEMENT/NETWORK", &page); }, 5000));

    server.send("CHG /MANAGEMENT/NETWORK.IpAddress=10.0.0.6");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ipRow->displayLabels().first()->text() == "10.0.0.6"; }, 5000));

    server.lines.clear();
    // Covering the page closes each node it opened, in the same order.
    showSettled(&cover);
    ASSERT_TRUE(server.waitForLines(2));
    EXPECT_EQ(server.lines, QStringList({"CLOSE /MANAGEMENT/NETWORK", "CLOSE /MANAGEMENT/DATETIME"}));

    server.lines.clear();
    // Escape pops cover, and page coming back on top repeats the full GET and OPEN sequence.
    QTest::keyClick(&cover, Qt::Key_Escape);
    ASSERT_TRUE(server.waitForLines(onTop.size()));
    EXPECT_EQ(server.lines, onTop) << "the uncovered page reads again";
}

TEST_F(DataPages, ValuesReachOnlyVisibleLabelsIndexedUnderTheirKey)
{
    // No client here, so values are injected by calling onValue and onChange directly.
    ScreenData root(host.get());
    ScreenData page(host.get());
    auto* ipRow = page.addPropertyEntry("IP", &ip, nullptr, nullptr);
    auto* maskRow = page.addPropertyEntry("Subnet", &mask, nullptr, nullptr);
    // Only labels present in the index when it is rebuilt receive values, as the late row below
    // shows.
    page.rebuildIndex();
    showSettled(&root);
    showSettled(&page);
    QLabel* ipLabel = ipRow->displayLabels().first();
    // TBD is what a label shows before any value arrives.
    EXPECT_EQ(ipLabel->text(), "TBD");

    page.onValue("/MANAGEMENT/NETWORK.IpAddress", "10.0.0.5");
    // An unknown property, a node-only key and an empty key match no label and change nothing.
    page.onChange("/MANAGEMENT/NETWORK.Unknown", "x");
    page.onChange("/MANAGEMENT/NETWORK", "y");
    page.onChange("", "");
    EXPECT_EQ(ipLabel->text(), "10.0.0.5");
    EXPECT_EQ(maskRow->displayLabels().first()->text(), "TBD");

    // A disabled row's label is not updated, and enabling it again lets the next change through.
    page.items().disableItem(ipRow->group());
    page.onChange("/MANAGEMENT/NETWORK.IpAddress", "10.0.0.7");
    EXPECT_EQ(ipLabel->text(), "10.0.0.5") << "a hidden row gets nothing";
    page.items().enableItem(ipRow->group(), false);
    page.onChange("/MANAGEMENT/NETWORK.IpAddress", "10.0.0.8");
    EXPECT_EQ(ipLabel->text(), "10.0.0.8");

    // A label made after the last index rebuild waits for the next opening.
    auto* late = page.addPropertyEntry("Time", &time, nullptr, nullptr);
    page.onChange("/MANAGEMENT/DATETIME.CurrentTime", "2026-12-11T03:31:23");
    EXPECT_EQ(late->displayLabels().first()->text(), "TBD");

    hideSettled(&page);
    page.onChange("/MANAGEMENT/NETWORK.IpAddress", "10.0.0.9");
    EXPECT_EQ(ipLabel->text(), "10.0.0.8") << "a covered page's labels get nothing";
}

TEST_F(DataPages, BadValuesAreShownAsTheyComeAndThePageKeepsItsWidth)
{
    ScreenData root(host.get());
    ScreenData page(host.get());
    auto* plain = page.addPropertyEntry("IP", &ip, nullptr, nullptr);
    auto* numeric = page.addPropertyEntry("Gain", &mask, nullptr,
                                          new PropertyDisplayLabelNumericValue(&page, true, "dB"));
    page.rebuildIndex();
    showSettled(&root);
    showSettled(&page);
    struct Case {
        QString value, plainShown, numericShown;
    };
    // Each value goes to both rows. The plain label shows it unchanged, while the numeric one
    // appends " dB", shows non-numbers as they are and clamps numbers beyond int to 2147483647 or
    // -2147483648. Even a 2047-character value must leave the page at 320 by 240.
    const std::vector<Case> cases = {
        {"", "", " dB"},
        {QString(2047, 'y'), QString(2047, 'y'), QString(2047, 'y') + " dB"},
        {QString::fromUtf8("41 °C"), QString::fromUtf8("41 °C"), QString::fromUtf8("41 °C dB")},
        {"a#b%c(d)\\", "a#b%c(d)\\", "a#b%c(d)\\ dB"},
        {"abc", "abc", "abc dB"},
        {"nan", "nan", "nan dB"},
        {"3.40282e+38", "3.40282e+38", "2147483647 dB"},
        {"-3.40282e+38", "-3.40282e+38", "-2147483648 dB"},
    };
    for (const Case& c : cases) {
        page.onChange("/MANAGEMENT/NETWORK.IpAddress", c.value);
        page.onChange("/MANAGEMENT/NETWORK.NetworkMask", c.value);
        // Lets layout run, so any size change would show before the checks.
        ScreenTesting::settle();
        EXPECT_EQ(plain->displayLabels().first()->text(), c.plainShown);
        EXPECT_EQ(numeric->displayLabels().first()->text(), c.numericShown);
        EXPECT_EQ(page.width(), 320) << c.value.left(20).toStdString();
        EXPECT_EQ(page.height(), 240);
    }
}

// A label whose display removes a row of its page, as a page reacting to a value may.
class RemovingLabel : public PropertyDisplayLabel {
public:
    // Keeps the page and the caption of the row to delete each time a text is displayed.
    RemovingLabel(ScreenData* page, QString victim) : PropertyDisplayLabel(page), page_(page), victim_(victim)
    {
    }
    void setText(const QString& text) override
    {
        PropertyDisplayLabel::setText(text);
        // Runs after the text is set, so the row is removed while the page may still be handing
        // out the same value.
        page_->removeEntry(victim_);
    }

private:
    ScreenData* page_;
    QString victim_;
};

TEST_F(DataPages, RemovedRowsLeaveTheIndexSoNoValueReachesTheirDeletedLabels)
{
    ScreenData root(host.get());
    ScreenData page(host.get());
    page.addPropertyEntry("IP", &ip, nullptr, nullptr);
    page.addPropertyEntry("Subnet", &mask, nullptr, nullptr);
    page.rebuildIndex();
    showSettled(&root);
    showSettled(&page);
    ASSERT_EQ(page.indexedLabelCount(), 2);

    // Removing a row drops its labels from the index, and a caption with no row is a no-op.
    page.removeEntry("IP");
    page.removeEntry("No such row");
    EXPECT_TRUE(page.labelsFor("/MANAGEMENT/NETWORK.IpAddress").isEmpty());
    // Must not reach the deleted IP label.
    page.onChange("/MANAGEMENT/NETWORK.IpAddress", "10.0.0.5");

    // clearEntries empties the index too, so the following value has no label to go to.
    page.clearEntries();
    EXPECT_EQ(page.indexedLabelCount(), 0);
    page.onValue("/MANAGEMENT/NETWORK.NetworkMask", "255.0.0.0");

    // The first label's display deletes the second, which the same value would reach next.
    auto* first = page.addPropertyEntry("First", &ip, nullptr, new RemovingLabel(&page, "Second"));
    page.addPropertyEntry("Second", &ip, nullptr, nullptr);
    page.rebuildIndex();
    ScreenTesting::settle(); // rows added to a shown page appear with the next event round
    ASSERT_EQ(page.labelsFor("/MANAGEMENT/NETWORK.IpAddress").size(), 2);
    // First's setText removes Second in the middle of dispatch; the checks require that the
    // deleted label is skipped, one row remains and the index holds one label.
    page.onChange("/MANAGEMENT/NETWORK.IpAddress", "10.0.0.6");
    EXPECT_EQ(first->displayLabels().first()->text(), "10.0.0.6");
    EXPECT_EQ(page.entries().size(), 1);
    EXPECT_EQ(page.labelsFor("/MANAGEMENT/NETWORK.IpAddress").size(), 1);
}

TEST_F(DataPages, AfterClearingTheCursorRunsOverTheNewRowsThenSaveAndBack)
{
    ScreenData page(host.get());
    // Save and Back are enabled before any row exists, yet they must end up after the rows added
    // later, even across clearEntries.
    page.enableSave();
    page.enableBack();
    page.addEntry("Old", nullptr);
    page.clearEntries();
    auto* a = page.addEntry("A", nullptr);
    auto* b = page.addEntry("B", nullptr);
    EXPECT_EQ(page.items().items(),
              QList<Collection*>({a->group(), b->group(), page.saveItem(), page.backItem()}));
    // The cursor lands on the first new row.
    EXPECT_EQ(page.items().current(), a->group());
}

// Whether the widget lies whole inside the page's scroll viewport.
bool inView(const ScreenData& page, const QWidget* widget)
{
    // Only the vertical extent is checked: the top at or below the viewport's top and the bottom
    // within its height.
    const QWidget* viewport = page.scroll()->viewport();
    const QPoint at = widget->mapTo(viewport, QPoint(0, 0));
    return at.y() >= 0 && at.y() + widget->height() <= viewport->height();
}

// Mends rows that could never be seen: on a page whose rows are all display-only the cursor
// stays on Back, so only the encoder's scrolling brings the rows past the fourth into view.
TEST_F(DataPages, TheEncoderScrollsRowsTheCursorCannotReach)
{
    ScreenData page(host.get());
    page.enableBack();
    QList<DataLine*> rows;
    for (int i = 0; i < 9; ++i) {
        rows << page.addEntry(QStringLiteral("Row %1").arg(i), nullptr);
        // true makes each row display-only, which leaves Back as the one selectable item.
        page.items().enableItem(rows.last()->group(), true);
    }
    showSettled(&page);
    ScreenTesting::settle();
    ASSERT_EQ(page.items().current(), page.backItem());
    // Nine rows overflow the viewport, so the first is in view and the last is not.
    ASSERT_TRUE(inView(page, rows.first()->captionLabel()));
    ASSERT_FALSE(inView(page, rows.last()->captionLabel()));

    QList<int> positions;
    for (int i = 0; i < 12; ++i) {
        // Each Key_Down stands for one encoder detent, and the scroll bar value is recorded after
        // it.
        QTest::keyClick(&page, Qt::Key_Down);
        positions << page.scroll()->verticalScrollBar()->value();
    }
    EXPECT_EQ(page.items().current(), page.backItem());
    EXPECT_TRUE(inView(page, rows.last()->captionLabel()));
    EXPECT_LT(positions.first(), positions.last()) << "one row a detent, not all at once";
    EXPECT_GT(positions.first(), 0);
    // Twelve Up detents are enough to return to the top, scroll value 0.
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(&page, Qt::Key_Up);
    }
    EXPECT_TRUE(inView(page, rows.first()->captionLabel()));
    EXPECT_EQ(page.scroll()->verticalScrollBar()->value(), 0);
}

TEST_F(DataPages, OnAPageOfSelectableRowsTheEncoderMovesTheCursorAndNotTheRows)
{
    ScreenData page(host.get());
    page.enableBack();
    QList<DataLine*> rows;
    for (int i = 0; i < 9; ++i) {
        rows << page.addEntry(QStringLiteral("Row %1").arg(i), nullptr);
    }
    showSettled(&page);
    ScreenTesting::settle();
    ASSERT_EQ(page.items().current(), rows.first()->group());
    // Up on the first row leaves the scroll at 0; Down then moves the cursor to the second row
    // without scrolling.
    QTest::keyClick(&page, Qt::Key_Up);
    EXPECT_EQ(page.scroll()->verticalScrollBar()->value(), 0);
    QTest::keyClick(&page, Qt::Key_Down);
    EXPECT_EQ(page.items().current(), rows[1]->group());
    EXPECT_EQ(page.scroll()->verticalScrollBar()->value(), 0);
}

// Bright pixels of the page's picture in the rectangle: drawn text on the black background.
int inkIn(const QImage& image, const QRect& area)
{
    int count = 0;
    // QRect bottom and right are inclusive, so every pixel of area is visited.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts as ink when its channel sum exceeds 240: white (765) counts, while
            // (100, 100, 40), which sums to exactly 240, does not.
            count += c.red() + c.green() + c.blue() > 240 ? 1 : 0;
        }
    }
    return count;
}

// Mends values cut off at the display's right edge mid-glyph: a value too wide for what the
// scroll area shows ends in an ellipsis before the edge, and one too wide for its fixed-width
// cell is shortened rather than cut at both sides.
TEST_F(DataPages, AValueTooWideToBeSeenIsElidedBeforeTheEdge)
{
    ScreenData page(host.get());
    page.enableBack();
    Qx3Property serial = propertyAt("/A.Serial");
    Qx3Property cell = propertyAt("/A.Cell");
    auto* tooWide = page.addPropertyEntry("Serial Number", &serial, nullptr, nullptr);
    auto* fixed = page.addPropertyEntry("Temp", &cell, nullptr, nullptr);
    // Thirty W characters for the caption row, and a value in a cell fixed at 40 pixels wide.
    tooWide->setValue(QString(30, QLatin1Char('W')));
    fixed->setValue(QStringLiteral("40.25"));
    fixed->displayLabels()[0]->setFixedWidth(40);
    showSettled(&page);
    ScreenTesting::settle();
    // Renders the page to an image; shown is the viewport's rectangle in page coordinates.
    const QImage image = page.grab().toImage();
    const QWidget* viewport = page.scroll()->viewport();
    const QRect shown(viewport->mapTo(&page, QPoint(0, 0)), viewport->size());

    const QWidget* wide = tooWide->displayLabels()[0];
    // The row's band spans the full viewport width at the value label's height.
    const QRect wideRow(QPoint(shown.left(), wide->mapTo(&page, QPoint(0, 0)).y()),
                        QSize(shown.width(), wide->height()));
    // adjusted with width - 3 keeps only the rightmost 3 columns, which must be blank, while the
    // rightmost 40 must hold the ellipsis's ink.
    EXPECT_EQ(inkIn(image, wideRow.adjusted(wideRow.width() - 3, 0, 0, 0)), 0) << "no glyph cut at the edge";
    EXPECT_GT(inkIn(image, wideRow.adjusted(wideRow.width() - 40, 0, 0, 0)), 0) << "the ellipsis near it";

    const QWidget* cellLabel = fixed->displayLabels()[0];
    const QRect cellArea(cellLabel->mapTo(&page, QPoint(0, 0)), cellLabel->size());
    // topRight is the last column inside the cell, so ink in both the first and the last column
    // means the text was cut at both sides.
    const bool leftCut = inkIn(image, QRect(cellArea.topLeft(), QSize(1, cellArea.height()))) > 0;
    const bool rightCut = inkIn(image, QRect(cellArea.topRight(), QSize(1, cellArea.height()))) > 0;
    EXPECT_FALSE(leftCut && rightCut) << "a centred text wider than its cell loses both ends";
    EXPECT_GT(inkIn(image, cellArea), 0);
}

TEST_F(DataPages, AValueThatFitsBesideItsCaptionIsShownWhole)
{
    ScreenData page(host.get());
    page.enableBack();
    Qx3Property mode = propertyAt("/A.Mode");
    auto* fits = page.addPropertyEntry("Audio source", &mode, nullptr, nullptr);
    fits->setValue(QStringLiteral("HDCP 2.3 or HDCP 1.4"));
    showSettled(&page);
    ScreenTesting::settle();
    const QLabel* whole = fits->displayLabels()[0];
    // The label is at least as wide as its text needs, and its right edge stays within the
    // viewport.
    EXPECT_GE(whole->width(), whole->sizeHint().width());
    EXPECT_LE(whole->mapTo(page.scroll()->viewport(), QPoint(whole->width(), 0)).x(),
              page.scroll()->viewport()->width());
}

// notification sends the value through onChange instead of onValue; absent is the expected
// absentItems list and portIdCalls the expected number of setPortId calls.
struct AbsentCase {
    const char* key;
    const char* value;
    bool notification;
    QVector<int> absent;
    int portIdCalls;
};

TEST_F(DataPages, AbsentComponentsAreRecordedOnceFromAnsweredVersions)
{
    // Traces: version 0.0.0b0 answered for AdditionalFirmwareVersion3 records 3, but the same
    // value arriving as a change records nothing. Another version, or the plain FirmwareVersion
    // key, records nothing. /IB12/PORT3.Version records 12, and a number too large for int records
    // 0. Each recording comes with exactly one setPortId call.
    const std::vector<AbsentCase> cases = {
        {"/MANAGEMENT/UID.AdditionalFirmwareVersion3", "0.0.0b0", false, {3}, 1},
        {"/MANAGEMENT/UID.AdditionalFirmwareVersion3", "0.0.0b0", true, {}, 0},
        {"/MANAGEMENT/UID.AdditionalFirmwareVersion3", "1.2.3b4", false, {}, 0},
        {"/MANAGEMENT/UID.FirmwareVersion", "0.0.0b0", false, {}, 0},
        {"/IB12/PORT3.Version", "0.0.0b0", false, {12}, 1},
        {"/X.V99999999999", "0.0.0b0", false, {0}, 1},
    };
    for (const AbsentCase& c : cases) {
        CountingPage page(host.get());
        // The answer is given twice to show a component is recorded and the page retargeted only
        // once; in notification cases both answers carry an empty key and value, so only onChange
        // carries the version.
        page.onValue(c.notification ? "" : c.key, c.notification ? "" : c.value);
        if (c.notification) {
            page.onChange(c.key, c.value);
        }
        page.onValue(c.notification ? "" : c.key, c.notification ? "" : c.value);
        SCOPED_TRACE(c.key);
        EXPECT_EQ(page.absentItems(), c.absent);
        EXPECT_EQ(page.portIds.size(), c.portIdCalls);
    }
}

TEST_F(DataPages, APortIdRetargetsAllButFixedRowsAndLabelsAndLeavesWatchedProperties)
{
    Qx3Property name, fixedRow, fixedLabel, watched, single;
    // Two-argument setPath gives a base and a suffix, and a port id is placed between them.
    name.setPath("/MEDIA/PORTS", ".Name");
    fixedRow.setPath("/MEDIA/PORTS", ".Name2");
    fixedLabel.setPath("/MEDIA/PORTS", ".Name3");
    // true fixes this property's port id, so the page's later setPortId leaves it alone.
    fixedLabel.setPortId("/O2", true);
    watched.setPath("/MEDIA/PORTS", ".Watched");
    single.setPath("/MANAGEMENT/NETWORK.IpAddress");
    ScreenData page(host.get());
    page.addPropertyEntry("Name", &name, nullptr, nullptr);
    // The row's own port id is fixed the same way.
    page.addPropertyEntry("Fixed row", &fixedRow, nullptr, nullptr)->setPortId("/O1", true);
    auto* label = new PropertyDisplayLabel(&page);
    label->setBoundProperty(&fixedLabel);
    page.addEntry("Fixed label", nullptr)->addDisplayLabel(label);
    page.addPropertyEntry("Single", &single, nullptr, nullptr);
    page.addWatchedProperty(&watched);

    // Watched properties keep their base path with no port id, and the full-path Single stays as
    // set.
    page.setPortId("/I3");
    EXPECT_EQ(name.path(), "/MEDIA/PORTS/I3.Name");
    EXPECT_EQ(fixedRow.path(), "/MEDIA/PORTS/O1.Name2");
    EXPECT_EQ(fixedLabel.path(), "/MEDIA/PORTS/O2.Name3");
    EXPECT_EQ(watched.path(), "/MEDIA/PORTS.Watched");
    EXPECT_EQ(single.path(), "/MANAGEMENT/NETWORK.IpAddress");
    // The index is rebuilt under the new paths and holds four labels; the watched property is not
    // among them.
    EXPECT_EQ(page.labelsFor("/MEDIA/PORTS/I3.Name").size(), 1);
    EXPECT_EQ(page.labelsFor("/MEDIA/PORTS/O1.Name2").size(), 1);
    EXPECT_EQ(page.indexedLabelCount(), 4);
}

TEST_F(DataPages, SelectingARowOpensItsTargetWithCaptionAndPortId)
{
    ScreenData root(host.get());
    CountingPage target(host.get());
    Screen plainTarget(host.get());
    // A ScreenData target receives the row's caption as its title and the row's port id, which is
    // not fixed here.
    auto* opens = root.addEntry("Input 3", &target);
    opens->setPortId("/I3", false);
    auto* plain = root.addEntry("Plain", &plainTarget);
    auto* value = root.addEntry("Value", nullptr);
    auto* heading = root.addHeadingEntry("Heading");
    // Rows with a target show a right chevron; rows without one show a circle.
    EXPECT_EQ(opens->iconLabel()->text(), Glyph::text(Glyph::ChevronRight));
    EXPECT_EQ(value->iconLabel()->text(), Glyph::text(Glyph::Circle));
    EXPECT_EQ(heading->captionLabel()->width(), 270);
    showSettled(&root);
    ASSERT_EQ(root.items().current(), opens->group());

    QTest::keyClick(&root, Qt::Key_Return);
    EXPECT_EQ(NavigationManager::instance().top(), &target);
    EXPECT_EQ(target.title(), "Input 3");
    EXPECT_EQ(target.portIds, QStringList({"/I3"}));
    hideSettled(&target);

    QTest::keyClick(&root, Qt::Key_Down);
    QTest::keyClick(&root, Qt::Key_Return);
    EXPECT_EQ(NavigationManager::instance().top(), &plainTarget);
    // A plain Screen target shows the caption upper-cased in its title label.
    EXPECT_EQ(plainTarget.titleLabel()->text(), "PLAIN");
    hideSettled(&plainTarget);

    // Neither Return on the next row nor Enter after one more Down opens anything.
    QTest::keyClick(&root, Qt::Key_Down);
    QTest::keyClick(&root, Qt::Key_Return);
    QTest::keyClick(&root, Qt::Key_Down);
    QTest::keyClick(&root, Qt::Key_Enter);
    EXPECT_EQ(NavigationManager::instance().top(), &root) << "value and heading rows open nothing";
    EXPECT_EQ(plain->target(), &plainTarget);
}

TEST_F(DataPages, ChildPagesFinishingIsRelayedOncePerRow)
{
    ScreenData root(host.get());
    ScreenData child(host.get());
    // The same child behind two rows is connected once per row, so one finish is relayed twice.
    root.addEntry("One", &child);
    root.addEntry("Two", &child);
    QSignalSpy relayed(&root, &Screen::pendingEntriesFinished);
    emit child.pendingEntriesFinished();
    EXPECT_EQ(relayed.count(), 2);
}

TEST_F(DataPages, ARowValueReachesItsFirstLabelOncePerChange)
{
    ScreenData page(host.get());
    auto* row =
        page.addPropertyEntry("IP", &ip, nullptr, new PropertyDisplayLabelNumericValue(&page, false, "%"));
    auto* second = new PropertyDisplayLabel(&page);
    // A second label on the row is not fed by setValue and keeps TBD.
    row->addDisplayLabel(second);
    row->setValue("45");
    EXPECT_EQ(row->displayLabels().first()->text(), "45 %");
    EXPECT_EQ(second->text(), "TBD");
    // The numeric label appends its unit to any text; setValue with the unchanged value then
    // leaves the overwritten text in place.
    row->displayLabels().first()->setText("x");
    row->setValue("45");
    EXPECT_EQ(row->displayLabels().first()->text(), "x %") << "the same text again changes nothing";
}

} // namespace

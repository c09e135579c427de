/*
 * Exercises the value editors (IP address, time, date, choice list, slider and single wheel)
 * against a loopback peer that records each request line. Each test assigns a property, seeds the
 * value the peer will answer and shows the editor. It then drives the editor with key presses or
 * direct calls, checking wheel and label texts, the lines sent and whether the editor left. The
 * fixture gives each test a fresh navigation stack with a root screen underneath, so a top of root
 * means the editor closed itself. Several tests call onValue and onChange directly to feed answers
 * and notifications without a round trip.
 */
#include <gtest/gtest.h>

#include <QPropertyAnimation>
#include <QTest>
#include <memory>

#include "FakeQx3Server.hpp"
#include "ScreenTesting.hpp"
#include "core/PropertyCatalogue.hpp"
#include "core/Qx3Property.hpp"
#include "screens/ItemLabel.hpp"
#include "screens/ItemSlider.hpp"
#include "screens/ItemWheelLabels.hpp"
#include "screens/MyScroll.hpp"
#include "screens/NavigationManager.hpp"
#include "screens/ScreenChoose.hpp"
#include "screens/ScreenSlider.hpp"
#include "screens/ScreenWheelEditors.hpp"
#include "screens/StyledLabel.hpp"

namespace {

// Each test talks to its own loopback peer; the editors are made on the host window.
class Editors : public testing::Test {
protected:
    // Runs once before any fixture of the suite is built.
    static void SetUpTestSuite() { initPropertyCatalogue(); }
    void SetUp() override
    {
        // Clearing first drops any screen an earlier test left registered, so the root shown next
        // is the bottom that later checks compare against.
        NavigationManager::instance().clear();
        host = std::make_unique<HostWindow>();
        root = new Screen(host.get());
        show(root);
        // After the host window: the server needs the application.
        peer = std::make_unique<FakeQx3Server>();
        client = peer->connectClient();
        ASSERT_NE(client, nullptr);
    }
    void TearDown() override
    {
        // The host is destroyed first; root has it as parent and is not deleted separately.
        host.reset();
        client.reset();
        peer.reset();
        NavigationManager::instance().clear();
    }
    static void show(Screen* screen)
    {
        screen->showMe();
        // Jumps the slide-in animation to its end so the screen stands at its final place at once.
        screen->slideAnimation()->setCurrentTime(screen->slideAnimation()->duration());
    }
    // A key as the device delivers it: to whoever holds the keys.
    static void press(Qt::Key key)
    {
        // Sending to the editor instead would bypass a wheel or slider that has taken the keys in
        // edit mode; the slider test relies on this.
        QTest::keyClick(NavigationManager::instance().focusOwners().last(), key);
    }
    static void pressAll(std::initializer_list<Qt::Key> keys)
    {
        for (Qt::Key key : keys) {
            press(key);
        }
    }
    // The lines that arrive within a short while after the first n.
    QStringList linesAfter(qsizetype n)
    {
        // A fixed 30 ms wait, not a count, so an empty result means nothing was sent in that time.
        QTest::qWait(30);
        return peer->lines.mid(n);
    }

    std::unique_ptr<FakeQx3Server> peer;
    std::unique_ptr<Qx3Manager> client;
    std::unique_ptr<HostWindow> host;
    Screen* root = nullptr;
};

TEST_F(Editors, SetIpTakesAnyFourPartsAndSavesTheWheels)
{
    ScreenSetIp editor(host.get(), client.get());
    editor.assignProperty(&propNetworkStaticIpAddress);
    const QString path = propNetworkStaticIpAddress.path();
    peer->values[path] = "192.168.0.100";
    show(&editor);
    // The only line is the read; no OPEN follows, so the editor never follows later changes.
    ASSERT_TRUE(peer->waitForLines(1));
    EXPECT_EQ(peer->lines, QStringList({"GET " + path})) << "read once, no subscription";
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.octetWheel(3)->text() == "100"; }, 5000));
    EXPECT_EQ(editor.octetWheel(0)->text(), "192");

    // Only the number of parts counts; the wheels report values outside their range themselves.
    struct Case {
        const char* value;
        QStringList wheels;
    };
    const Case cases[] = {
        {"TBD", {"192", "168", "0", "100"}},       {"1.2.3", {"192", "168", "0", "100"}},
        {"1.2.3.4.5", {"192", "168", "0", "100"}}, {"", {"192", "168", "0", "100"}},
        {"1.2.3.256", {"1", "2", "3", "256"}},     {"1..2.3", {"1", "", "2", "3"}},
        {"10.0.0.1", {"10", "0", "0", "1"}},
    };
    for (const Case& c : cases) {
        editor.onValue(path, QString::fromLatin1(c.value));
        QStringList wheels;
        for (int octet = 0; octet < 4; ++octet) {
            wheels << editor.octetWheel(octet)->text();
        }
        EXPECT_EQ(wheels, c.wheels) << c.value;
    }
    editor.onValue(QStringLiteral("/MANAGEMENT/NETWORK.Other"), QStringLiteral("1.1.1.1"));
    EXPECT_EQ(editor.octetWheel(0)->text(), "10") << "another key is not ours";
    // Back to the address the peer holds, so the key presses below start from 100 in the fourth
    // wheel.
    editor.onValue(path, QStringLiteral("192.168.0.100"));

    // To the fourth wheel, one up, committed; then Escape on a wheel restores the committed text.
    pressAll({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return, Qt::Key_Up, Qt::Key_Return});
    EXPECT_EQ(editor.octetWheel(3)->text(), "101");
    // Return re-enters edit and Up shows 102, but Escape drops the uncommitted step and returns to
    // 101.
    pressAll({Qt::Key_Return, Qt::Key_Up, Qt::Key_Escape});
    EXPECT_EQ(editor.octetWheel(3)->text(), "101");
    const qsizetype before = peer->lines.size();
    // One Down past the fourth wheel is the Save item.
    pressAll({Qt::Key_Down, Qt::Key_Return});
    EXPECT_EQ(NavigationManager::instance().top(), root) << "Save leaves";
    // The fake peer strips the signature, so the SET line ends with the address as written.
    ASSERT_TRUE(peer->waitForLines(before + 1));
    EXPECT_TRUE(peer->lines.last().endsWith("192.168.0.101")) << peer->lines.last().toStdString();

    show(&editor);
    ASSERT_TRUE(peer->waitForLines(before + 2));
    // Five Downs pass the three lower wheels and Save to land on Back.
    pressAll({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
    EXPECT_EQ(NavigationManager::instance().top(), root) << "Back leaves";
    EXPECT_EQ(linesAfter(before + 2), QStringList()) << "Back writes nothing";

    // Save writes the wheels as they stand, also before the property has answered (here still
    // the address read for the other property), and leaves.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.octetWheel(3)->text() == "100"; }, 5000));
    // The mask has no entry in the peer table, so its read answers no value and the wheels keep
    // the address read before.
    editor.assignProperty(&propNetworkStaticNetworkMask);
    show(&editor);
    ASSERT_TRUE(peer->waitForLines(before + 3));
    // Four Downs from the first wheel reach Save.
    pressAll({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
    EXPECT_EQ(NavigationManager::instance().top(), root);
    ASSERT_TRUE(peer->waitForLines(before + 4));
    EXPECT_EQ(peer->lines.last(), "SET " + propNetworkStaticNetworkMask.path() + "=192.168.0.100");
}

TEST_F(Editors, SetTimeMovesItsWheelsOnlyFromTheAnswerAndTakesTheDateOnlyFromTheClock)
{
    ScreenSetTime editor(host.get(), client.get());
    editor.assignProperty(&propCurrentTime);
    const QString path = propCurrentTime.path();
    peer->values[path] = "2026-12-13T07:05:09";
    show(&editor);
    // Unlike the IP editor, this one subscribes to the clock's node after reading.
    ASSERT_TRUE(peer->waitForLines(2));
    EXPECT_EQ(peer->lines, QStringList({"GET " + path, "OPEN /MANAGEMENT/DATETIME"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.secondWheel()->text() == "09"; }, 5000));
    EXPECT_EQ(editor.hourWheel()->text(), "07");
    EXPECT_EQ(editor.datePart(), "") << "the answer gives the wheels only";

    // Any three parts after the T move the wheels; the rest leave them.
    struct Case {
        const char* value;
        const char* hour;
    };
    // Worked cases: "T7:5" has two parts and leaves the hour; "T25:00:00" and "Tab:cd:ef" have
    // three and are taken unchecked as 25 and ab; the last case restores 07 for the key presses.
    for (const Case& c :
         {Case{"2026-12-13T7:5", "07"}, Case{"07:05:09", "07"}, Case{"2026-12-13T25:00:00", "25"},
          Case{"2026-12-13Tab:cd:ef", "ab"}, Case{"2026-12-13T07:05:09", "07"}}) {
        editor.onValue(path, QString::fromLatin1(c.value));
        EXPECT_EQ(editor.hourWheel()->text(), c.hour) << c.value;
    }
    // None of these answers fills in the date.
    EXPECT_EQ(editor.datePart(), "");

    // Hours up two; the clock ticks on into the next day while the user edits.
    pressAll({Qt::Key_Return, Qt::Key_Up, Qt::Key_Up, Qt::Key_Return});
    // The change notification supplies the date and leaves the wheels, so the edit survives the
    // tick.
    peer->send("CHG " + path + "=2026-12-14T00:00:01");
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.datePart() == "2026-12-14"; }, 5000));
    EXPECT_EQ(editor.hourWheel()->text(), "09");
    EXPECT_EQ(editor.secondWheel()->text(), "09");
    const qsizetype before = peer->lines.size();
    // Three Downs pass the minute and second wheels to Save; the call joins the clock's date
    // 2026-12-14 to the wheels' 09:05:09, and leaving closes the subscription.
    pressAll({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
    ASSERT_TRUE(peer->waitForLines(before + 2));
    EXPECT_EQ(peer->lines.mid(before), QStringList({"CALL /MANAGEMENT/DATETIME:setTime(2026-12-14T09:05:09)",
                                                    "CLOSE /MANAGEMENT/DATETIME"}));
    EXPECT_EQ(NavigationManager::instance().top(), root);
}

TEST_F(Editors, ClockEditorsSavedBeforeTheClocksFirstChangeSendAnEmptyHalfAndLeave)
{
    // The daemon refuses these texts; the editors send them all the same.
    ScreenSetTime time(host.get(), client.get());
    ScreenSetDate date(host.get(), client.get());
    time.assignProperty(&propCurrentTime);
    date.assignProperty(&propCurrentTime);
    peer->values[propCurrentTime.path()] = "2026-12-13T07:05:09";
    // lastWheel is the wheel whose text shows that the answer has been applied.
    struct Case {
        Screen* editor;
        ItemWheelRangeLabel* lastWheel;
        QString shown;
        QString call;
    };
    // With no change yet, the time editor has no date and the date editor no time, so each call
    // carries only its own half around the T.
    for (const Case& c :
         {Case{&time, time.secondWheel(), "09", "CALL /MANAGEMENT/DATETIME:setTime(T07:05:09)"},
          Case{&date, date.dayWheel(), "13", "CALL /MANAGEMENT/DATETIME:setTime(2026-12-13T)"}}) {
        const qsizetype before = peer->lines.size();
        show(c.editor);
        // Two lines per show: the read and the subscription.
        ASSERT_TRUE(peer->waitForLines(before + 2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.lastWheel->text() == c.shown; }, 5000));
        // Keys go to the editor itself; three Downs pass its other wheels to Save, which the next
        // check confirms.
        QTest::keyClick(c.editor, Qt::Key_Down);
        QTest::keyClick(c.editor, Qt::Key_Down);
        QTest::keyClick(c.editor, Qt::Key_Down);
        ASSERT_EQ(c.editor->items().current(), c.editor->saveItem());
        QTest::keyClick(c.editor, Qt::Key_Return);
        EXPECT_EQ(NavigationManager::instance().top(), root);
        ASSERT_TRUE(peer->waitForLines(before + 4));
        EXPECT_EQ(peer->lines.mid(before + 2), QStringList({c.call, "CLOSE /MANAGEMENT/DATETIME"}));
    }
}

TEST_F(Editors, SetDateSendsTheWheelsAsShownWithTheClocksTime)
{
    ScreenSetDate editor(host.get(), client.get());
    editor.assignProperty(&propCurrentTime);
    const QString path = propCurrentTime.path();
    peer->values[path] = "2026-12-13T07:05:09";
    show(&editor);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.dayWheel()->text() == "13"; }, 5000));
    EXPECT_EQ(editor.timePart(), "") << "the answer gives the wheels only";
    peer->send("CHG " + path + "=2026-12-13T07:05:10");
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.timePart() == "07:05:10"; }, 5000));
    editor.onChange(path, QStringLiteral("2026-12-13"));
    EXPECT_EQ(editor.timePart(), "07:05:10") << "a value without a T leaves the time";

    // Days the month does not have go out as shown: the daemon decides.
    for (const char* value : {"2026-04-31", "2025-02-29", "2024-02-29", "2100-12-31"}) {
        // The answer sets the wheels to the test date but leaves timePart, so each call carries
        // 07:05:10 from the earlier change, e.g. setTime(2025-02-29T07:05:10).
        editor.onValue(path, QString::fromLatin1(value) + "T00:00:00");
        editor.items().reset();
        const qsizetype before = peer->lines.size();
        // Called directly, so no key path to Save is needed; it still leaves to root.
        editor.savePressed();
        ASSERT_TRUE(peer->waitForLines(before + 2)) << value;
        EXPECT_EQ(peer->lines.mid(before), QStringList({"CALL /MANAGEMENT/DATETIME:setTime(" +
                                                            QString::fromLatin1(value) + "T07:05:10)",
                                                        "CLOSE /MANAGEMENT/DATETIME"}))
            << value;
        EXPECT_EQ(NavigationManager::instance().top(), root) << value;
        // Reopened for the next date; waiting for its read and subscription keeps those lines out
        // of the next count.
        show(&editor);
        ASSERT_TRUE(peer->waitForLines(before + 4));
    }
}

TEST_F(Editors, ChooseReusesItsLinesMarksTheValueAndWritesTheSelectedLine)
{
    // Four plain choices for one property, and a flag whose stored values true and false show as
    // Enabled and Disabled.
    Qx3Property many;
    many.setPath(QStringLiteral("/T/A.Choice"));
    for (const char* text : {"One", "Two", "Three", "Four"}) {
        many.addChoice(QString::fromLatin1(text));
    }
    Qx3Property few;
    few.setPath(QStringLiteral("/T/B.Flag"));
    few.addValueText(QStringLiteral("true"), QStringLiteral("Enabled"));
    few.addValueText(QStringLiteral("false"), QStringLiteral("Disabled"));
    peer->values["/T/A.Choice"] = "Three";
    peer->values["/T/B.Flag"] = "false";

    ScreenChoose editor(host.get(), client.get());
    editor.assignProperty(&many);
    show(&editor);
    ASSERT_TRUE(peer->waitForLines(2));
    // Here the subscription is opened before the read, the reverse of the slider's order.
    EXPECT_EQ(peer->lines, QStringList({"OPEN /T/A", "GET /T/A.Choice"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.currentText() == "Three"; }, 5000));
    ASSERT_EQ(editor.lines().size(), 4);
    // The "set" property marks the line holding the current value.
    EXPECT_TRUE(editor.lines()[2]->textLabel->property("set").toBool());
    EXPECT_FALSE(editor.lines()[0]->textLabel->property("set").toBool());
    // The list stands 10 px in from the left edge (the markers clear it) and ends 3 px before
    // the right one.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return editor.lines()[0]->iconLabel->mapTo(&editor, QPoint(0, 0)).x() == 10; }, 5000))
        << editor.lines()[0]->iconLabel->mapTo(&editor, QPoint(0, 0)).x();
    EXPECT_EQ(editor.scroll()->geometry().left(), 10);
    EXPECT_EQ(editor.width() - 1 - editor.scroll()->geometry().right(), 3);

    peer->send("CHG /T/A.Choice=One");
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.currentText() == "One"; }, 5000));
    EXPECT_TRUE(editor.lines()[0]->textLabel->property("set").toBool());
    EXPECT_FALSE(editor.lines()[2]->textLabel->property("set").toBool());

    // The cursor is on the first line; one Down reaches Two, and Return writes it at once.
    QTest::keyClick(&editor, Qt::Key_Down);
    QTest::keyClick(&editor, Qt::Key_Return);
    ASSERT_TRUE(peer->waitForLines(3));
    EXPECT_EQ(peer->lines[2], "SET /T/A.Choice=Two");
    EXPECT_EQ(NavigationManager::instance().top(), &editor) << "choosing stays";

    // Hiding the editor closes its node subscription.
    editor.hideMe();
    ASSERT_TRUE(peer->waitForLines(4));
    EXPECT_EQ(peer->lines[3], "CLOSE /T/A");

    // Fewer choices: the surplus lines are hidden and cannot be reached; no old mark remains.
    editor.assignProperty(&few);
    for (ChooseLine* line : editor.lines()) {
        EXPECT_FALSE(line->textLabel->property("set").toBool());
    }
    EXPECT_TRUE(editor.lines()[2]->group->isDisabled());
    show(&editor);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.currentText() == "Disabled"; }, 5000));
    EXPECT_EQ(editor.lines()[1]->textLabel->text(), "Disabled");
    EXPECT_TRUE(editor.lines()[1]->textLabel->property("set").toBool());
    EXPECT_EQ(editor.lines()[1]->iconLabel->text(), QString(QChar(0xF058)));
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(&editor, Qt::Key_Down);
    }
    EXPECT_EQ(editor.items().current(), editor.backItem()) << "the cursor skips the hidden lines";
    QTest::keyClick(&editor, Qt::Key_Up);
    QTest::keyClick(&editor, Qt::Key_Up);
    QTest::keyClick(&editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer->lines.last() == "SET /T/B.Flag=true"; }, 5000))
        << peer->lines.last().toStdString();
}

TEST_F(Editors, SliderAxisFollowsTheRangeInSinglePrecision)
{
    ScreenSlider editor(host.get(), client.get());
    editor.assignProperty(&propLcdBrightness);
    struct Case {
        QMap<QString, QString> config;
        QStringList axis;
    };
    // Each of the 11 labels shows min + i × (max − min) / 10, rounded with halves up: for 0 to 15,
    // label 1 is 1.5 and shows 2, and label 3 is 4.5 and shows 5.
    const Case cases[] = {
        {{{"MinValue", "-50"}, {"MaxValue", "50"}},
         {"-50", "-40", "-30", "-20", "-10", "0", "10", "20", "30", "40", "50"}},
        {{{"MinValue", "0"}, {"MaxValue", "15"}},
         {"0", "2", "3", "5", "6", "8", "9", "11", "12", "14", "15"}},
        {{{"StepSize", "5"}}, {"0", "2", "3", "5", "6", "8", "9", "11", "12", "14", "15"}},
    };
    // Configs apply one after another, so the third, with only StepSize, keeps the 0 to 15 range
    // set by the second.
    for (const Case& c : cases) {
        editor.setConfig(c.config);
        QStringList axis;
        for (int i = 0; i <= 10; ++i) {
            axis.append(editor.axisLabel(i)->text());
        }
        EXPECT_EQ(axis, c.axis);
    }
    EXPECT_EQ(editor.slider()->step(), 5);
    EXPECT_EQ(editor.slider()->maximum(), 15) << "an absent range keeps the last one";
    // No secondary property is configured, so its label stays hidden.
    EXPECT_TRUE(editor.secondaryLabel()->isHidden());
}

// Mends labels that ran together ("90100"): each text fits its 27 px cell with room to spare,
// the font narrowed only where the configured one is too wide.
TEST_F(Editors, SliderAxisLabelsNeverRunIntoEachOther)
{
    ScreenSlider editor(host.get(), client.get());
    editor.assignProperty(&propLcdBrightness);
    struct Case {
        QMap<QString, QString> config;
        bool narrowed;
    };
    // Worked cases: "100" at the default size needs narrowing while "10" does not; at 14 px "-100"
    // still does, and at 12 px "-50" fits.
    const Case cases[] = {
        {{{"MinValue", "0"}, {"MaxValue", "10"}}, false},
        {{{"MinValue", "0"}, {"MaxValue", "100"}}, true},
        {{{"MinValue", "-100"}, {"MaxValue", "100"}, {"AxisFontSize", "14"}}, true},
        {{{"MinValue", "-50"}, {"MaxValue", "50"}, {"AxisFontSize", "12"}}, false},
    };
    for (const Case& c : cases) {
        editor.setConfig(c.config);
        // 17 px is taken as the size used when AxisFontSize is absent; a narrowed label's style
        // sheet no longer carries the configured size.
        const QString configured = c.config.value("AxisFontSize", "17") + "px";
        for (int i = 0; i <= 10; ++i) {
            StyledLabel* label = editor.axisLabel(i);
            // Polishing applies the style sheet's font before the text is measured.
            label->ensurePolished();
            // Two pixels stay spare so neighbouring texts never touch.
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width() - 2)
                << c.config.value("MaxValue").toStdString() << " label " << label->text().toStdString();
            EXPECT_EQ(label->styleSheet().contains(configured), !c.narrowed)
                << c.config.value("MaxValue").toStdString() << " " << label->styleSheet().toStdString();
        }
    }
}

TEST_F(Editors, SliderStepsThroughTheMethodAndMovesOnlyOnTheNotification)
{
    ScreenSlider editor(host.get(), client.get());
    editor.assignProperty(&propLcdBrightness);
    // MaxValue 10 makes 10 the upper end, so the second D press below has nothing to step to.
    editor.setConfig({{"MiddleCaption", "%"}, {"MaxValue", "10"}});
    const QString path = propLcdBrightness.path();
    peer->values[path] = "9";
    show(&editor);
    ASSERT_TRUE(peer->waitForLines(2));
    // Read first, then subscribe to the property's node, so changes reach the bar.
    EXPECT_EQ(peer->lines, QStringList({"GET " + path, "OPEN " + Qx3Manager::nodePathOf(path)}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.slider()->value() == 9; }, 5000));
    EXPECT_EQ(editor.valueLabel()->text(), "9 %");
    EXPECT_EQ(NavigationManager::instance().focusOwners().last(), editor.slider()) << "in edit mode at once";

    // D steps up by calling the property's method with +1 instead of writing a value; the bar
    // keeps 9 until the change notification arrives.
    press(Qt::Key_D);
    ASSERT_TRUE(peer->waitForLines(3));
    EXPECT_EQ(peer->lines[2], "CALL /SYS/CECU/LCD:changeBrightness(1)");
    EXPECT_EQ(editor.slider()->value(), 9) << "the bar waits for the device";
    peer->send("CHG " + path + "=10");
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.slider()->value() == 10; }, 5000));
    press(Qt::Key_D);
    EXPECT_EQ(linesAfter(3), QStringList()) << "no step beyond the maximum";
    press(Qt::Key_A);
    ASSERT_TRUE(peer->waitForLines(4));
    EXPECT_EQ(peer->lines[3], "CALL /SYS/CECU/LCD:changeBrightness(-1)");

    // Fractions are rounded half away from zero for the label (12.5 to 13, -2.5 to -3); a text
    // that is no number is shown as it came.
    for (const auto& [value, shown] :
         {std::pair{"12.5", "13 %"}, std::pair{"-2.5", "-3 %"}, std::pair{"n/a", "n/a %"}}) {
        editor.onChange(path, QString::fromLatin1(value));
        EXPECT_EQ(editor.valueLabel()->text(), QString::fromLatin1(shown));
    }

    // Return ends edit mode on the bar, which here also leaves the screen; no CLOSE follows.
    press(Qt::Key_Return);
    EXPECT_EQ(NavigationManager::instance().top(), root) << "deselecting the bar leaves";
    EXPECT_EQ(linesAfter(4), QStringList()) << "the subscription is kept";
}

TEST_F(Editors, SliderWithoutMethodSetsTheAbsoluteValueAndShowsTheSecondary)
{
    Qx3Property volume;
    volume.setPath(QStringLiteral("/T/AUDIO.Volume"));
    peer->values["/T/AUDIO.Volume"] = "-20";
    peer->values["/T/AUDIO.Gain"] = "3.4";
    ScreenSlider editor(host.get(), client.get());
    editor.assignProperty(&volume);
    // GrowFromZero counts by its presence, as its value is empty; the secondary path is the main
    // property's node with Gain as name.
    editor.setConfig({{"MinValue", "-50"},
                      {"MaxValue", "50"},
                      {"StepSize", "5"},
                      {"GrowFromZero", ""},
                      {"SecondaryPropName", "Gain"},
                      {"SecondaryPropCaption", "dB"}});
    EXPECT_EQ(editor.secondaryPath(), "/T/AUDIO.Gain");
    EXPECT_FALSE(editor.secondaryLabel()->isHidden());
    EXPECT_TRUE(editor.slider()->centred());
    show(&editor);
    // The secondary 3.4 is shown rounded to 3 with its caption.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.secondaryLabel()->text() == "3 dB"; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.slider()->value() == -20; }, 5000));
    // One D step adds StepSize 5 to -20 and, with no method to call, writes the new value -15.
    press(Qt::Key_D);
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer->lines.last() == "SET /T/AUDIO.Volume=-15"; }, 5000))
        << peer->lines.last().toStdString();
}

TEST_F(Editors, WheelOffersTheChoicesAndWritesTheChosenOne)
{
    ScreenWheel editor(host.get(), client.get());
    editor.assignProperty(&propSerialBaudrate);
    const QStringList choices = propSerialBaudrate.choices();
    ASSERT_GE(choices.size(), 2);
    // The wheel's options are the property's choices in their stored order.
    EXPECT_EQ(editor.wheel()->options(), choices);
    peer->values[propSerialBaudrate.path()] = choices[0];
    show(&editor);
    ASSERT_TRUE(peer->waitForLines(1));
    EXPECT_EQ(peer->lines, QStringList({"GET " + propSerialBaudrate.path()}));
    // Return enters edit, D moves one option on to choices[1], Return commits and writes it as its
    // stored value; only a read was made, no subscription.
    pressAll({Qt::Key_Return, Qt::Key_D, Qt::Key_Return});
    ASSERT_TRUE(peer->waitForLines(2));
    EXPECT_TRUE(peer->lines[1].contains(propSerialBaudrate.textToValue(choices[1])));
    EXPECT_EQ(NavigationManager::instance().top(), &editor) << "choosing stays";
}

} // namespace

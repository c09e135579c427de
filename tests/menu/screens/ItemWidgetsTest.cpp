/*
 * Drives the item widgets with real key clicks and records their signals with QSignalSpy. The
 * slider never moves its own value: it only asks for a step, and its bar is sized from the value's
 * share of the track. The range and list wheels scroll a shown value that Escape restores to the
 * last committed one. Return, Enter and Escape hand focus back through the NavigationManager
 * singleton, which is cleared around each use. Certain keys end the whole program, which is
 * checked in child processes.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <cfloat>
#include <climits>
#include <vector>

#include "ScreenTesting.hpp"
#include "screens/ItemSlider.hpp"
#include "screens/ItemWheelLabels.hpp"
#include "screens/NavigationManager.hpp"
#include "screens/ScreenWarning.hpp"

namespace {

// emitted is the signed step the slider's signal should carry for the key.
struct SliderKeyCase {
    int minimum, maximum, step;
    const char* value;
    Qt::Key key;
    int emitted; // 0: nothing
};

// Up, D, E and PageUp ask for +step, while Down, A, Q and PageDown ask for -step. A request is
// made only when the stepped value stays within the range, so from 98 Up would reach 103 and is
// refused, while Down reaches 93 and emits -5. From 95 Up lands exactly on 100 and is allowed.
// Starting values outside the range, or too large for an int, never ask. Space and Left are
// ignored.
TEST(ItemSlider, KeysAskForAStepOnlyWithinTheRange)
{
    const std::vector<SliderKeyCase> cases = {
        {0, 100, 5, "98", Qt::Key_Up, 0},       {0, 100, 5, "98", Qt::Key_Down, -5},
        {0, 100, 5, "50", Qt::Key_D, 5},        {0, 100, 5, "50", Qt::Key_E, 5},
        {0, 100, 5, "50", Qt::Key_PageUp, 5},   {0, 100, 5, "50", Qt::Key_A, -5},
        {0, 100, 5, "50", Qt::Key_Q, -5},       {0, 100, 5, "50", Qt::Key_PageDown, -5},
        {0, 100, 5, "95", Qt::Key_Up, 5},       {0, 100, 5, "0", Qt::Key_Down, 0},
        {0, 100, 5, "3", Qt::Key_Down, 0},      {0, 100, 5, "120", Qt::Key_Down, 0},
        {0, 100, 5, "-3", Qt::Key_Up, 0},       {0, 100, 5, "50", Qt::Key_Space, 0},
        {0, 100, 5, "50", Qt::Key_Left, 0},     {-100, 100, 10, "-100", Qt::Key_Up, 10},
        {0, INT_MAX, 5, "3e10", Qt::Key_Up, 0},
    };
    HostWindow host;
    for (const SliderKeyCase& c : cases) {
        ItemSlider slider(&host, c.minimum, c.maximum, c.step);
        slider.setValue(c.value);
        QSignalSpy changed(&slider, &ItemSlider::signalChanged);
        QTest::keyClick(&slider, c.key);
        SCOPED_TRACE(std::string(c.value) + " key " + std::to_string(c.key));
        if (c.emitted == 0) {
            EXPECT_EQ(changed.count(), 0);
        } else {
            ASSERT_EQ(changed.count(), 1);
            EXPECT_EQ(changed.at(0).at(0).toInt(), c.emitted);
        }
        EXPECT_EQ(slider.valueText(), QString::number(slider.value())) << "a key never moves the value";
    }
}

// With no value set the slider sits at 10, so Up to 15 is within 10..20 and emits.
TEST(ItemSlider, StartsAtItsMinimumSoTheFirstStepUpIsAllowed)
{
    HostWindow host;
    ItemSlider slider(&host, 10, 20, 5);
    EXPECT_EQ(slider.value(), 10);
    QSignalSpy changed(&slider, &ItemSlider::signalChanged);
    QTest::keyClick(&slider, Qt::Key_Up);
    EXPECT_EQ(changed.count(), 1);
}

// x and width are the expected bar geometry in pixels on a 200-pixel track.
struct BarCase {
    int minimum, maximum;
    bool centred;
    const char* value;
    int x, width;
};

// On 0..100, 40 covers 40% of 200, which is 80 pixels; 40.9 also gives 80, so the fraction is
// dropped. A centred bar grows from the middle (100): on -10..10, -5 covers 50 pixels to its left
// (x 50) and 5 covers 50 to its right (x 100). On -100..100, -40 gives x 60 and width 40. An empty
// share, unreadable text, a zero-width range and an out-of-range value each leave the bar at its
// minimum width of 1.
TEST(ItemSlider, TheBarCoversTheValuesShareOfTheTrack)
{
    const std::vector<BarCase> cases = {
        {0, 100, false, "40", 0, 80},     {0, 100, false, "0", 0, 1},    {0, 100, false, "100", 0, 200},
        {0, 100, false, "40.9", 0, 80},   {0, 100, false, "abc", 0, 1},  {0, 100, false, "", 0, 1},
        {-10, 10, true, "-5", 50, 50},    {-10, 10, true, "5", 100, 50}, {-10, 10, true, "0", 100, 1},
        {-100, 100, true, "-40", 60, 40}, {7, 7, false, "7", 0, 1},      {7, 7, true, "7", 0, 1},
        {0, 100, false, "-50", 0, 1},
    };
    HostWindow host;
    for (const BarCase& c : cases) {
        ItemSlider slider(&host, c.minimum, c.maximum, 1);
        slider.setCentred(c.centred);
        slider.setFixedSize(200, 10);
        slider.setValue(c.value);
        SCOPED_TRACE(std::string(c.value) + (c.centred ? " centred" : ""));
        EXPECT_EQ(slider.bar()->x(), c.x);
        EXPECT_EQ(slider.bar()->width(), c.width);
    }
}

// Centring is toggled before each value, so both modes meet the extremes. FLT_MAX clamps to
// INT_MAX and -FLT_MAX to INT_MIN, and NaN, infinity and 2047 nines still leave a bar at least one
// pixel wide.
TEST(ItemSlider, ExtremeValuesSaturateInsteadOfOverflowing)
{
    HostWindow host;
    ItemSlider slider(&host, -100, 100, 1);
    slider.setFixedSize(200, 10);
    for (const QString& text : {QString::number(FLT_MAX), QString::number(-FLT_MAX), QStringLiteral("nan"),
                                QStringLiteral("inf"), QString(2047, QLatin1Char('9'))}) {
        slider.setCentred(!slider.centred());
        slider.setValue(text);
        EXPECT_GE(slider.bar()->width(), 1) << text.left(20).toStdString();
    }
    slider.setValue(QString::number(FLT_MAX));
    EXPECT_EQ(slider.value(), INT_MAX);
    slider.setValue(QString::number(-FLT_MAX));
    EXPECT_EQ(slider.value(), INT_MIN);
}

// Selecting sets the "state" property to "selected" on both the slider and its bar and takes
// focus. Each of the three keys then emits one deselect and returns focus to the host pushed on
// the navigation stack.
TEST(ItemSlider, ReturnAndEscapeGiveTheKeysBack)
{
    HostWindow host;
    NavigationManager::instance().clear();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        ItemSlider slider(&host, 0, 10, 1);
        slider.show();
        NavigationManager::instance().pushFocus(&host);
        slider.setSelected();
        EXPECT_EQ(slider.property("state").toString(), "selected");
        EXPECT_EQ(slider.bar()->property("state").toString(), "selected");
        EXPECT_EQ(QApplication::focusWidget(), &slider);
        QSignalSpy deselected(&slider, &ItemSlider::signalDeselected);
        QTest::keyClick(&slider, key);
        EXPECT_EQ(deselected.count(), 1);
        EXPECT_EQ(QApplication::focusWidget(), &host);
        NavigationManager::instance().clear();
    }
}

// lastSignal is the value carried by the last valueChanged signal.
struct RangeCase {
    int minimum, maximum;
    bool zeroFill;
    const char* start;
    std::vector<Qt::Key> keys;
    const char* shown;
    int lastSignal; // -1: none
};

// Up and D step by 1 and Down and A by -1, while PageUp and E jump +10 and PageDown and Q jump
// -10, clamped to the range: from 5, PageUp gives 15 and Q gives 1, and E at 31 stays at 31 but
// still signals. Zero fill pads to two digits ("01"). Escape restores the text as last committed
// ("5" unpadded), and the next step starts from there. Return commits, so after D, Return, D,
// Escape the shown value is 6. Starting values below the range, and a range whose minimum exceeds
// its maximum, ignore keys. Text that is not a number counts as 0.
TEST(ItemWheelRangeLabel, ScrollsWithinItsRangeAndRestoresOnEscape)
{
    const std::vector<RangeCase> cases = {
        {1, 31, true, "9", {Qt::Key_Up}, "10", 10},
        {1, 31, true, "31", {Qt::Key_E}, "31", 31},
        {1, 31, true, "5", {Qt::Key_Q}, "01", 1},
        {1, 31, true, "5", {Qt::Key_PageDown}, "01", 1},
        {1, 31, true, "5", {Qt::Key_A}, "04", 4},
        {1, 31, true, "5", {Qt::Key_PageUp}, "15", 15},
        {1, 31, true, "5", {Qt::Key_D, Qt::Key_Escape}, "5", 6},
        {1, 31, true, "5", {Qt::Key_D, Qt::Key_Escape, Qt::Key_D}, "06", 6},
        {1, 31, true, "5", {Qt::Key_D, Qt::Key_D, Qt::Key_Escape, Qt::Key_Down}, "04", 4},
        {1, 31, true, "5", {Qt::Key_D, Qt::Key_Return, Qt::Key_D, Qt::Key_Escape}, "06", 7},
        {1970, 2100, false, "1969", {Qt::Key_Up, Qt::Key_Down}, "1969", -1},
        {1970, 2100, false, "2026", {Qt::Key_Up}, "2027", 2027},
        {0, 255, false, "abc", {Qt::Key_Up}, "1", 1},
        {0, 255, false, "7", {Qt::Key_Space, Qt::Key_Left}, "7", -1},
        {5, 1, false, "3", {Qt::Key_Up}, "3", -1},
    };
    HostWindow host;
    for (const RangeCase& c : cases) {
        ItemWheelRangeLabel wheel(&host, c.minimum, c.maximum, c.zeroFill);
        wheel.setValue(c.start);
        QSignalSpy changed(&wheel, &ItemWheelRangeLabel::valueChanged);
        for (Qt::Key key : c.keys) {
            QTest::keyClick(&wheel, key);
        }
        SCOPED_TRACE(std::string(c.start) + " -> " + c.shown);
        EXPECT_EQ(wheel.text(), c.shown);
        if (c.lastSignal < 0) {
            EXPECT_EQ(changed.count(), 0);
        } else {
            ASSERT_GT(changed.count(), 0);
            EXPECT_EQ(changed.last().at(0).toInt(), c.lastSignal);
        }
    }
}

// committed is the value Escape would restore, and scrolls is the expected number of scroll
// signals.
struct ListCase {
    bool wrap;
    const char* start;
    std::vector<Qt::Key> keys;
    const char* shown;
    const char* committed;
    int scrolls;
};

// Over the options A, B and C, a wrapping wheel goes from C up to A and from A down to C, while a
// non-wrapping wheel stays put but still signals a scroll. E and Q behave like a ten-step jump:
// from A, ten steps wrap to B (10 mod 3 = 1), but without wrapping they clamp at C. Escape after
// scrolling restores the committed value and counts as a scroll of its own. A start value that is
// not an option ignores keys.
TEST(ItemWheelListLabel, ScrollsOverItsOptionsAndRestoresOnEscape)
{
    const std::vector<ListCase> cases = {
        {true, "C", {Qt::Key_Up}, "A", "C", 1},
        {false, "C", {Qt::Key_Up}, "C", "C", 1},
        {true, "A", {Qt::Key_Down}, "C", "A", 1},
        {false, "A", {Qt::Key_Down}, "A", "A", 1},
        {true, "A", {Qt::Key_E}, "B", "A", 1},
        {false, "A", {Qt::Key_E}, "C", "A", 1},
        {true, "B", {Qt::Key_Q}, "A", "B", 1},
        {false, "B", {Qt::Key_Q}, "A", "B", 1},
        {true, "A", {Qt::Key_D, Qt::Key_Return}, "B", "B", 1},
        {true, "A", {Qt::Key_D, Qt::Key_Escape}, "A", "A", 2},
        {true, "A", {Qt::Key_Escape}, "A", "A", 0},
        {true, "X", {Qt::Key_Up}, "X", "X", 0},
        {true, "A", {Qt::Key_Space}, "A", "A", 0},
    };
    HostWindow host;
    for (const ListCase& c : cases) {
        ItemWheelListLabel wheel(&host, c.wrap);
        wheel.setOptions({"A", "B", "C"});
        wheel.setValue(c.start);
        QSignalSpy scrolled(&wheel, &ItemWheelListLabel::signalScrolled);
        for (Qt::Key key : c.keys) {
            QTest::keyClick(&wheel, key);
        }
        SCOPED_TRACE(std::string(c.wrap ? "wrapping " : "") + c.start + " -> " + c.shown);
        EXPECT_EQ(wheel.text(), c.shown);
        EXPECT_EQ(wheel.committedValue(), c.committed);
        EXPECT_EQ(scrolled.count(), c.scrolls);
    }
}

// addOption skips duplicates, and the first option added is shown. insertOption places the new
// option before the named one, or appends it when that option is absent. Clearing empties the
// shown text but keeps the committed value.
TEST(ItemWheelListLabel, OptionsListsKeepTheirFirstOptionShown)
{
    HostWindow host;
    ItemWheelListLabel wheel(&host, false);
    wheel.addOption("one");
    wheel.addOption("two");
    wheel.addOption("one");
    EXPECT_EQ(wheel.options(), QStringList({"one", "two"}));
    EXPECT_EQ(wheel.text(), "one");
    wheel.insertOption("two", "half");
    wheel.insertOption("absent", "three");
    EXPECT_EQ(wheel.options(), QStringList({"one", "half", "two", "three"}));
    EXPECT_EQ(wheel.text(), "one");
    wheel.clear();
    EXPECT_EQ(wheel.count(), 0);
    EXPECT_EQ(wheel.text(), "");
    EXPECT_EQ(wheel.committedValue(), "one");
    wheel.setOptions({});
    EXPECT_EQ(wheel.text(), "");
}

// Enter emits both chosen and deselected and returns focus to the host, while Escape emits only
// deselected.
TEST(ItemWheels, ChoosingAndCancellingSignalAndGiveTheKeysBack)
{
    HostWindow host;
    NavigationManager::instance().clear();
    ItemWheelListLabel wheel(&host, true);
    wheel.setOptions({"A", "B"});
    wheel.show();
    NavigationManager::instance().pushFocus(&host);
    wheel.setSelected();
    EXPECT_EQ(QApplication::focusWidget(), &wheel);
    QSignalSpy chosen(&wheel, &ItemLabel::signalChosen);
    QSignalSpy deselected(&wheel, &ItemLabel::signalDeselected);
    QTest::keyClick(&wheel, Qt::Key_Enter);
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_EQ(deselected.count(), 1);
    EXPECT_EQ(QApplication::focusWidget(), &host);
    wheel.setSelected();
    QTest::keyClick(&wheel, Qt::Key_Escape);
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_EQ(deselected.count(), 2);
    NavigationManager::instance().clear();
}

// EXPECT_EXIT runs each key click in a child process; the "threadsafe" style re-executes the test
// binary for that child. Delete on a page or status screen, and Alt on an editing item, must end
// it with exit status 0.
TEST(ProgramEnd, DeleteOnAPageOrStatusScreenAndAltInAnEditingItemExitWithStatusZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    HostWindow host;
    Screen page(&host);
    ScreenReconnecting reconnecting(&host);
    ScreenFail fail(&host);
    ItemSlider slider(&host, 0, 10, 1);
    ItemWheelListLabel list(&host, false);
    ItemWheelRangeLabel range(&host, 0, 9, false);
    const std::vector<std::pair<QWidget*, Qt::Key>> endings = {
        {&page, Qt::Key_Delete}, {&reconnecting, Qt::Key_Delete},
        {&fail, Qt::Key_Delete}, {&slider, Qt::Key_Alt},
        {&list, Qt::Key_Alt},    {&range, Qt::Key_Alt}};
    for (const auto& [widget, key] : endings) {
        EXPECT_EXIT(QTest::keyClick(widget, key), testing::ExitedWithCode(0), "")
            << widget->metaObject()->className();
    }
}

} // namespace

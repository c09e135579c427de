/*
 * Tests the NavigationManager singleton's screen stack with three logging screens on a host
 * window. Showing slides a screen in from the right over 300 ms and hides the covered screen only
 * once the slide ends. Escape or hide reverses this. Each test drives the slide animations to
 * their end by hand, so the outcome is checked without waiting. It also covers ignored requests,
 * repeated entries on the stack, reconnection, the shared pending-screen count and the bottom Save
 * and Back items.
 */
#include <gtest/gtest.h>

#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "RecordingScreen.hpp"
#include "ScreenTesting.hpp"
#include "screens/ItemLabel.hpp"
#include "screens/NavigationManager.hpp"

namespace {

// In the log each screen appends its name with "-" when it stops being the active top and with "+"
// when it becomes it.
class Navigation : public testing::Test {
protected:
    void SetUp() override
    {
        nav.clear();
        host = std::make_unique<HostWindow>();
        root = new RecordingScreen(host.get(), "root", log);
        page = new RecordingScreen(host.get(), "page", log);
        third = new RecordingScreen(host.get(), "third", log);
    }
    void TearDown() override
    {
        // The screens are Qt children of the host, so resetting it deletes them; the singleton is
        // then cleared so that no later test sees them.
        host.reset();
        nav.clear();
    }
    // Jumps the slide to its end so that whatever runs when it finishes happens at once.
    static void finish(Screen* s) { s->slideAnimation()->setCurrentTime(s->slideAnimation()->duration()); }
    // Root shown and settled, log cleared.
    void showRoot()
    {
        nav.show(root);
        finish(root);
        log.clear();
    }

    NavigationManager& nav = NavigationManager::instance();
    std::unique_ptr<HostWindow> host;
    QStringList log;
    RecordingScreen* root = nullptr;
    RecordingScreen* page = nullptr;
    RecordingScreen* third = nullptr;
};

// A screen starts off to the right at x 320 on a 320x240 display and slides in with an InOutCubic
// curve. Halfway through, it lies between the edges while the root stays visible. Once the slide
// ends, the root is hidden and focus moves to the new top.
TEST_F(Navigation, ShowSlidesInFromTheRightAndHidesTheCoveredPageOnlyAtTheEnd)
{
    ASSERT_EQ(page->geometry(), QRect(320, 0, 320, 240));
    ASSERT_FALSE(page->isVisible());
    showRoot();
    EXPECT_EQ(root->geometry(), QRect(0, 0, 320, 240));

    nav.show(page);
    EXPECT_EQ(log, QStringList({"root-", "page+"}));
    EXPECT_EQ(page->slideAnimation()->duration(), 300);
    EXPECT_EQ(page->slideAnimation()->easingCurve().type(), QEasingCurve::InOutCubic);
    page->slideAnimation()->setCurrentTime(150);
    EXPECT_GT(page->x(), 0);
    EXPECT_LT(page->x(), 320);
    EXPECT_TRUE(root->isVisible()) << "the page below stays until the slide ends";
    finish(page);
    EXPECT_EQ(page->geometry(), QRect(0, 0, 320, 240));
    EXPECT_FALSE(root->isVisible());
    EXPECT_EQ(nav.top(), page);
    EXPECT_EQ(QApplication::focusWidget(), page);
}

TEST_F(Navigation, EscapeSlidesTheTopOutAndReactivatesThePageBelow)
{
    showRoot();
    nav.show(page);
    finish(page);
    log.clear();

    // Escape deactivates the top and reactivates the page below at once; the page keeps showing
    // until its slide out finishes.
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_EQ(log, QStringList({"page-", "root+"}));
    EXPECT_TRUE(root->isVisible());
    EXPECT_TRUE(page->isVisible()) << "still sliding out";
    finish(page);
    EXPECT_EQ(page->geometry(), QRect(320, 0, 320, 240));
    EXPECT_FALSE(page->isVisible());
    EXPECT_EQ(nav.top(), root);
    EXPECT_EQ(QApplication::focusWidget(), root);
}

// Each request here must leave the log, the stack, the animation and the focus as they were.
TEST_F(Navigation, IgnoredRequestsChangeNothing)
{
    showRoot();
    root->disableEscape();
    QTest::keyClick(root, Qt::Key_Escape);
    nav.show(root);     // already the top
    nav.hide(root);     // the only screen: nothing to uncover
    nav.hide(page);     // not on the stack
    nav.popFocus(page); // not the last focus owner
    QTest::keyClick(root, Qt::Key_F1);
    QTest::keyClick(root, Qt::Key_Space);
    EXPECT_TRUE(log.isEmpty()) << log.join(',').toStdString();
    EXPECT_EQ(nav.screens(), QList<Screen*>({root}));
    EXPECT_EQ(root->slideAnimation()->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(QApplication::focusWidget(), root);
}

// The stack can hold the same screen twice, and hiding it removes only the top entry, leaving
// third on top.
TEST_F(Navigation, AScreenBelowTheTopCanBeShownAgain)
{
    showRoot();
    nav.show(page);
    nav.show(third);
    nav.show(page);
    EXPECT_EQ(nav.screens(), QList<Screen*>({root, page, third, page}));
    nav.hide(page);
    EXPECT_EQ(nav.top(), third);
}

// Reversing mid-slide starts from the current x rather than jumping to an edge, and the slide-in's
// pending hide of the root is dropped.
TEST_F(Navigation, ANewSlideStartsFromWhereTheRunningOneGotTo)
{
    showRoot();
    nav.show(page);
    page->slideAnimation()->setCurrentTime(150);
    const int reached = page->x();
    nav.hide(page);
    EXPECT_EQ(page->slideAnimation()->startValue().toRect().x(), reached);
    finish(page);
    EXPECT_FALSE(page->isVisible());
    EXPECT_TRUE(root->isVisible()) << "the slide-in's pending hide of the root was dropped";
}

// A disconnect logs nothing; on reconnection only the top screen is deactivated and then
// reactivated.
TEST_F(Navigation, AReconnectionReactivatesOnlyTheTopScreen)
{
    showRoot();
    nav.show(page);
    log.clear();
    nav.connectionStateChanged(false);
    EXPECT_TRUE(log.isEmpty());
    nav.connectionStateChanged(true);
    EXPECT_EQ(log, QStringList({"page-", "page+"}));
}

// The pending count is shared by all screens. Only the call that brings it to zero signals, from
// that screen, and a further done at zero neither signals nor goes below zero.
TEST_F(Navigation, TwoPendingPagesGiveOneFinishedSignalFromTheLast)
{
    ASSERT_EQ(Screen::pendingEntries(), 0u);
    QSignalSpy pageDone(page, &Screen::pendingEntriesFinished);
    QSignalSpy thirdDone(third, &Screen::pendingEntriesFinished);
    page->addPendingScreen();
    third->addPendingScreen();
    page->pendingScreenDone();
    third->pendingScreenDone();
    third->pendingScreenDone(); // at zero: ignored
    EXPECT_EQ(pageDone.count(), 0);
    EXPECT_EQ(thirdDone.count(), 1);
    EXPECT_EQ(Screen::pendingEntries(), 0u);
}

// With no items the cursor is null. Enabling Save and Back shows the back text and places the
// cursor on Save. D moves on to Back, E stops at the end, and Q returns to Save.
TEST_F(Navigation, BottomItemsAreReachedOnlyOnceEnabledSaveBeforeBack)
{
    showRoot();
    EXPECT_EQ(root->items().current(), nullptr);
    EXPECT_FALSE(root->backText()->isVisible());
    root->enableSave();
    root->enableBack();
    EXPECT_TRUE(root->backText()->isVisible());
    EXPECT_EQ(root->items().current(), root->saveItem());
    QTest::keyClick(root, Qt::Key_D);
    EXPECT_EQ(root->items().current(), root->backItem());
    QTest::keyClick(root, Qt::Key_E);
    EXPECT_EQ(root->items().current(), root->backItem()) << "the cursor stops at the end";
    QTest::keyClick(root, Qt::Key_Q);
    EXPECT_EQ(root->items().current(), root->saveItem());
}

// Return with the cursor on Back hides the page.
TEST_F(Navigation, BackOnAPageHidesIt)
{
    showRoot();
    nav.show(page);
    page->enableBack();
    QTest::keyClick(page, Qt::Key_Return);
    EXPECT_EQ(nav.top(), root);
}

// The title is kept as set, while its label shows it in upper case.
TEST_F(Navigation, TitlesShowInCapitals)
{
    root->setTitle("Main Menu");
    EXPECT_EQ(root->title(), "Main Menu");
    EXPECT_EQ(root->titleLabel()->text(), "MAIN MENU");
}

} // namespace

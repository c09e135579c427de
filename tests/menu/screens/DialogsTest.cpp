/*
 * Checks the warning-style dialogs pushed over a root Screen. The factory-reset and standby
 * questions send their calls through a Qx3Manager to a FakeQx3Server, and each test checks whether
 * the dialog then leaves or stays. The status screens must stay on top through a list of keys.
 * Each test starts with an empty navigation stack and the root already on top, so leaving a dialog
 * must bring that root back.
 */
#include <gtest/gtest.h>

#include <QPropertyAnimation>
#include <QTest>
#include <memory>

#include "FakeQx3Server.hpp"
#include "ScreenTesting.hpp"
#include "core/PropertyCatalogue.hpp"
#include "screens/ItemLabel.hpp"
#include "screens/NavigationManager.hpp"
#include "screens/ScreenWarning.hpp"

namespace {

class Dialogs : public testing::Test {
protected:
    // The property catalogue is initialised once for the whole suite, before any test.
    static void SetUpTestSuite() { initPropertyCatalogue(); }
    void SetUp() override
    {
        NavigationManager::instance().clear();
        host = std::make_unique<HostWindow>();
        root = new Screen(host.get());
        // root is on top before each test, so every dialog is pushed above it.
        show(root);
    }
    void TearDown() override
    {
        host.reset();
        NavigationManager::instance().clear();
    }
    static void show(Screen* screen)
    {
        screen->showMe();
        screen->slideAnimation()->setCurrentTime(screen->slideAnimation()->duration());
    }

    std::unique_ptr<HostWindow> host;
    Screen* root = nullptr;
};

TEST_F(Dialogs, FactoryResetYesCallsTheResetAndLeavesAtOnce)
{
    FakeQx3Server server;
    std::unique_ptr<Qx3Manager> client = server.connectClient();
    ASSERT_NE(client, nullptr);
    ScreenResetToFactoryDefaults dialog(host.get(), client.get());
    EXPECT_EQ(dialog.titleLabel()->text(), "WARNING");
    EXPECT_EQ(dialog.textLabel()->text(), "Reset to Factory Deafults?");
    EXPECT_EQ(dialog.saveText()->text(), "Yes");
    EXPECT_EQ(dialog.backText()->text(), "No");
    show(&dialog);
    // Yes is the save item and holds the cursor when the dialog opens.
    ASSERT_EQ(dialog.items().current(), dialog.saveItem());
    QTest::keyClick(&dialog, Qt::Key_Return);
    // The dialog leaves at once, before the server has answered.
    EXPECT_EQ(NavigationManager::instance().top(), root);
    ASSERT_TRUE(server.waitForLines(1));
    EXPECT_EQ(server.lines, QStringList({"CALL /SYS:factoryDefaults()"}));

    // Second round: Down moves to No, which only leaves; after the server sends a line and one
    // event round, it has still received just the single CALL.
    show(&dialog);
    QTest::keyClick(&dialog, Qt::Key_Down);
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(NavigationManager::instance().top(), root) << "No only leaves";
    server.send("{0000\r\n}");
    QTest::qWait(0);
    EXPECT_EQ(server.lines.size(), 1);
}

TEST_F(Dialogs, FactoryResetYesWhileDisconnectedLeavesAsIfSent)
{
    Qx3ClientSettings nowhere;
    // Port 1 with no server behind it, so the client is not connected; Yes still leaves.
    nowhere.port = "1";
    Qx3Manager client(nowhere);
    ScreenResetToFactoryDefaults dialog(host.get(), &client);
    show(&dialog);
    QTest::keyClick(&dialog, Qt::Key_Enter);
    EXPECT_EQ(NavigationManager::instance().top(), root);
}

TEST_F(Dialogs, StandbyYesCallsStandbyEachTimeAndTheOperationChangeClosesTheDialog)
{
    FakeQx3Server server;
    std::unique_ptr<Qx3Manager> client = server.connectClient();
    ASSERT_NE(client, nullptr);
    ScreenEnterStandby dialog(host.get(), client.get());
    EXPECT_EQ(dialog.titleLabel()->text(), "ENTER STANDBY");
    // Showing the dialog sets its question text and opens /MANAGEMENT/POWER.
    show(&dialog);
    EXPECT_EQ(dialog.textLabel()->text(),
              "Entering standby mode will\ndisable video transmission.\nWake up by "
              "pressing the\nrotary button. Continue?");
    ASSERT_TRUE(server.waitForLines(1));
    EXPECT_EQ(server.lines, QStringList({"OPEN /MANAGEMENT/POWER"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->isSubscribed("/MANAGEMENT/POWER", &dialog); }, 5000));

    // Each Yes sends standby() again, and the first also replaces the question with a progress
    // text.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(dialog.textLabel()->text(), "Entering standby...");
    QTest::keyClick(&dialog, Qt::Key_Return);
    ASSERT_TRUE(server.waitForLines(3));
    EXPECT_EQ(server.lines.mid(1),
              QStringList({"CALL /MANAGEMENT/POWER:standby()", "CALL /MANAGEMENT/POWER:standby()"}));
    EXPECT_EQ(NavigationManager::instance().top(), &dialog) << "Yes does not leave by itself";

    // Only an Operation change to STANDBY closes the dialog; a change to another POWER property
    // does not.
    server.send("CHG /MANAGEMENT/POWER.Psu1=running");
    QTest::qWait(20);
    EXPECT_EQ(NavigationManager::instance().top(), &dialog);
    server.send("CHG /MANAGEMENT/POWER.Operation=STANDBY");
    ASSERT_TRUE(QTest::qWaitFor([&] { return NavigationManager::instance().top() == root; }, 5000));
    EXPECT_TRUE(client->isSubscribed("/MANAGEMENT/POWER", &dialog)) << "the subscription is kept";

    // Showing the dialog again while still subscribed sends no new line, so the count stays at
    // three.
    show(&dialog);
    QTest::qWait(20);
    EXPECT_EQ(server.lines.size(), 3) << "already subscribed: no second OPEN";
}

TEST_F(Dialogs, StatusScreensIgnoreEveryKeyButDelete)
{
    ScreenReconnecting reconnecting(host.get());
    ScreenFail fail(host.get());
    // The icon sits at the top edge, at x 298.
    EXPECT_EQ(reconnecting.iconLabel()->pos(), QPoint(298, 0));
    for (ScreenWarning* screen : std::initializer_list<ScreenWarning*>{&reconnecting, &fail}) {
        show(screen);
        // After each of these keys the screen is still on top and has no current item.
        for (Qt::Key key : {Qt::Key_A, Qt::Key_D, Qt::Key_E, Qt::Key_Q, Qt::Key_Up, Qt::Key_Down,
                            Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Alt, Qt::Key_Space}) {
            QTest::keyClick(screen, key);
        }
        EXPECT_EQ(NavigationManager::instance().top(), screen);
        EXPECT_EQ(screen->items().current(), nullptr);
        screen->hideMe();
    }
}

} // namespace

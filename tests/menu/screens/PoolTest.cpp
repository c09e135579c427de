/*
 * Tests the pool that builds the menu's status screens, wiring it to a fake server, a variant
 * manager, a preset manager and a list of network interfaces the test can change. Each test gets a
 * fresh pool from the fixture. It then calls the pool's connection, upgrade, timeout, message and
 * key handlers directly and checks the navigation stack, focus and label texts that result.
 * `identify()` feeds the variant manager a part number and add-on versions, which releases the
 * screens that wait for the frame. Slides take no time during a test, and the navigation singleton
 * is cleared before and after each one.
 */
#include "screens/Pool.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPropertyAnimation>
#include <QTest>
#include <memory>

#include "FakeQx3Server.hpp"
#include "ScreenTesting.hpp"
#include "core/PresetManager.hpp"
#include "core/PropertyCatalogue.hpp"
#include "core/VariantManager.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "screens/NavigationManager.hpp"
#include "screens/NetworkAddressSource.hpp"
#include "screens/PresetDialogs.hpp"
#include "screens/PresetScreens.hpp"
#include "screens/ScreenRoot.hpp"
#include "screens/ScreenWarning.hpp"
#include "screens/StyledLabel.hpp"

namespace {

// Interfaces as a test sets them.
class FakeAddresses : public NetworkAddressSource {
public:
    // Keeps a pointer to the list, not a copy, so a test that reassigns `interfaces` is seen on
    // the pool's next query. The list must outlive this source; the fixture member does, and the
    // pool that owns the source is reset first in TearDown.
    explicit FakeAddresses(QList<Interface>* list) : list_(list) {}
    QList<Interface> interfaces() const override { return *list_; }

private:
    QList<Interface>* list_;
};

// Builds one interface entry, parsing each Latin-1 string as a QHostAddress, so cases can mix
// IPv4, IPv6, loopback and down interfaces in one line.
NetworkAddressSource::Interface interfaceOf(bool up, std::initializer_list<const char*> addresses)
{
    NetworkAddressSource::Interface entry;
    entry.upAndRunning = up;
    for (const char* address : addresses) {
        entry.addresses.append(QHostAddress(QString::fromLatin1(address)));
    }
    return entry;
}

class PoolScreens : public testing::Test {
protected:
    // Runs once per suite, before any fixture, so the pool's screens find the property catalogue
    // ready.
    static void SetUpTestSuite() { initPropertyCatalogue(); }
    void SetUp() override
    {
        // Clears the singleton so screens left by an earlier test do not sit under this test's
        // stack.
        NavigationManager::instance().clear();
        ScreenTesting::app();
        // A zero slide duration makes show and hide take effect at once, so stacks can be checked
        // right after each call.
        Screen::setSlideDurationMs(0);
        peer = std::make_unique<FakeQx3Server>();
        client = peer->connectClient();
        // An assertion in SetUp ends the test before the managers are built on a null client.
        ASSERT_NE(client, nullptr);
        variant = std::make_unique<VariantManager>(client.get());
        // The preset manager takes the variant manager, so the variant manager is made first.
        presets = std::make_unique<PresetManager>(client.get(), variant.get());
        Pool::Services services;
        services.qx3 = client.get();
        services.presets = presets.get();
        services.variant = variant.get();
        // The services take a copy of the intervals here, so a derived fixture must change
        // `intervals` in its constructor, which runs before SetUp.
        services.intervals = intervals;
        pool = std::make_unique<Pool>(services);
        // The address source is set before buildScreens so the failure text can use it from the
        // start.
        pool->setAddressSource(std::make_unique<FakeAddresses>(&interfaces));
        // Recorded before buildScreens, so a test can count only the pending entries the pool's
        // screens add, e.g. pendingBefore + 6 in the first test.
        pendingBefore = Screen::pendingEntries();
        pool->buildScreens();
    }
    void TearDown() override
    {
        // Teardown runs in reverse order of creation: the pool holds raw pointers to the presets,
        // variant and client, so it goes first, and the server goes last.
        pool.reset();
        presets.reset();
        variant.reset();
        client.reset();
        peer.reset();
        NavigationManager::instance().clear();
        // Puts the slide duration back to 300 ms for whatever runs after this fixture.
        Screen::setSlideDurationMs(300);
    }
    static Screen* top() { return NavigationManager::instance().top(); }
    static QList<Screen*> stack() { return NavigationManager::instance().screens(); }
    // Reports the connection, the part number of frame row 1, and versions for entries 2 to 22 as
    // "V<n>_1" with n = entry % 10 + 10. For example, entry 2 gets V12_1, entry 10 gets V10_1 and
    // entry 22 gets V12_1.
    void identify()
    {
        variant->connectionStateChanged(true);
        variant->onValue("/.PartNumber", QString::number(frameDescriptorOfRow(1)->partNumber.value()));
        for (int entry = 2; entry <= 22; ++entry) {
            variant->onValue(QStringLiteral("/MANAGEMENT/UID.AddonHwVersion%1").arg(entry),
                             QStringLiteral("V%1_1").arg(entry % 10 + 10));
        }
    }

    std::unique_ptr<FakeQx3Server> peer;
    std::unique_ptr<Qx3Manager> client;
    std::unique_ptr<VariantManager> variant;
    std::unique_ptr<PresetManager> presets;
    QList<NetworkAddressSource::Interface> interfaces;
    // Short intervals keep the timer-driven waits in these tests quick. PoolLockedWarning sets
    // lockedWarningMs to 0.
    Pool::Intervals intervals{40, 40, 20};
    std::unique_ptr<Pool> pool;
    unsigned pendingBefore = 0;
};

TEST_F(PoolScreens, BootingStaysUntilTheListsHaveTheirEntriesAndReconnectingGoesAtOnce)
{
    EXPECT_EQ(pool->startText()->text(), "The matrix is about to start.");
    ASSERT_EQ(NavigationManager::instance().screens(),
              QList<Screen*>({pool->rootPage(), static_cast<Screen*>(pool->bootScreen())}));
    EXPECT_EQ(pool->bootScreen()->titleLabel()->text(), "BOOTING...");
    EXPECT_EQ(pool->rootPage()->titleLabel()->text(), "MAIN MENU");
    // The two preset lists, the hardware versions, the control unit's and the switching board's
    // health pages and the I/O board list wait for the frame.
    EXPECT_EQ(Screen::pendingEntries(), pendingBefore + 6);

    // The first line a connected pool sends opens the LCD node, which carries the popup messages.
    pool->connectionStateChanged(true);
    ASSERT_TRUE(peer->waitForLines(1));
    EXPECT_EQ(peer->lines[0], "OPEN /SYS/CECU/LCD");
    EXPECT_EQ(top(), pool->bootScreen()) << "the preset lists still wait for the frame";
    // The frame becomes known only now, so the pending lists get their entries and the booting
    // screen leaves.
    identify();
    EXPECT_EQ(top(), pool->rootPage());

    // Losing the connection stacks the booting screen again with its reconnecting texts.
    pool->connectionStateChanged(false);
    EXPECT_EQ(top(), pool->bootScreen());
    EXPECT_EQ(pool->bootScreen()->titleLabel()->text(), "RECONNECTING...");
    EXPECT_EQ(pool->bootScreen()->textLabel()->text(), "Attempting to reconnect.");
    // Nothing is pending after identification, so reconnecting releases the booting screen at
    // once.
    pool->connectionStateChanged(true);
    EXPECT_EQ(top(), pool->rootPage()) << "nothing waits any more";
}

// Mends "Booting..." left on top after a board update: the upgrade's status comes before the
// frame is known, so the booting screen is covered when its entries arrive and its hideMe goes
// unheard; when the upgrade screen leaves, the booting screen it uncovers goes too.
TEST_F(PoolScreens, StatusScreensHideOnlyFromTheTopAndBootingUncoveredAfterAnUpgradeGoesMendsStuckBooting)
{
    Screen* root = pool->rootPage();
    Screen* boot = pool->bootScreen();
    Screen* upgrade = pool->upgradeScreen();

    pool->connectionStateChanged(true);
    pool->upgradeStateChanged(true, 0);
    EXPECT_EQ(stack(), QList<Screen*>({root, boot, upgrade}));
    identify();
    EXPECT_EQ(stack(), QList<Screen*>({root, boot, upgrade})) << "booting is not on top";

    // A reconnection during the update: reconnecting is stacked a second time, and only that
    // entry goes with the connection; the status read again keeps the upgrade screen.
    pool->connectionStateChanged(false);
    // Boot appears twice: under the upgrade screen and again on top, and the key focus follows the
    // top entry.
    EXPECT_EQ(stack(), QList<Screen*>({root, boot, upgrade, boot}));
    EXPECT_EQ(NavigationManager::instance().focusOwners().last(), boot);
    pool->connectionStateChanged(true);
    pool->upgradeStateChanged(true, 5);
    // Only the top booting entry leaves on reconnection. The upgrade status that follows keeps the
    // upgrade screen over the first booting entry.
    EXPECT_EQ(stack(), QList<Screen*>({root, boot, upgrade}));

    // Ending the upgrade uncovers a booting screen whose entries have already arrived, so both
    // leave and only the main menu stays.
    pool->upgradeStateChanged(false, 16);
    EXPECT_EQ(stack(), QList<Screen*>({root}));
    EXPECT_EQ(NavigationManager::instance().focusOwners().last(), root) << "the main menu takes the keys";
    // A repeated status with no upgrade running leaves the stack as it is.
    pool->upgradeStateChanged(false, 0);
    EXPECT_EQ(stack(), QList<Screen*>({root}));
}

// The booting screen uncovered before the frame is known still waits for the entries.
TEST_F(PoolScreens, BootingUncoveredWhileEntriesArePendingStaysUntilTheyArrive)
{
    Screen* root = pool->rootPage();
    Screen* boot = pool->bootScreen();
    pool->connectionStateChanged(true);
    pool->upgradeStateChanged(true, 0);
    // The upgrade ends before identify(), so the uncovered booting screen still has pending
    // entries and stays.
    pool->upgradeStateChanged(false, 4);
    EXPECT_EQ(stack(), QList<Screen*>({root, boot}));
    identify();
    EXPECT_EQ(stack(), QList<Screen*>({root}));
}

TEST_F(PoolScreens, BootFailureNamesTheLastAddressAndFollowsItUntilTheConnection)
{
    const QString logs = "Download log files:\n\thttp://%1/log\nFirmware upgrade:\n\thttp://%1/firmware";
    struct Case {
        QList<NetworkAddressSource::Interface> interfaces;
        QString text;
    };
    const Case cases[] = {
        {{}, "Plz connect ethernet cable..."},
        {{interfaceOf(true, {"127.0.0.1", "::1"})}, "Plz connect ethernet cable..."},
        {{interfaceOf(false, {"10.0.0.5"})}, "Plz connect ethernet cable..."},
        {{interfaceOf(true, {"10.0.0.5", "fe80::1"}), interfaceOf(true, {"192.168.1.7"})},
         logs.arg("192.168.1.7")},
        {{interfaceOf(true, {"10.0.0.5"}), interfaceOf(false, {"192.168.1.7"})}, logs.arg("10.0.0.5")},
    };
    // Works because FakeAddresses reads `interfaces` on each call. Loopback-only lists, down
    // interfaces and no interfaces all give the cable hint. With usable addresses on two up
    // interfaces, the later interface's address is named.
    for (const Case& c : cases) {
        interfaces = c.interfaces;
        EXPECT_EQ(pool->failText(), c.text);
    }

    interfaces.clear();
    // The timeout replaces the booting screen with the failure screen, so the booting screen is no
    // longer on the stack at all.
    pool->connectionTimeoutExpired();
    EXPECT_EQ(top(), pool->failScreen());
    EXPECT_EQ(pool->failScreen()->titleLabel()->text(), "BOOTING FAILED");
    EXPECT_EQ(pool->failScreen()->textLabel()->text(), "Plz connect ethernet cable...");
    EXPECT_FALSE(NavigationManager::instance().screens().contains(pool->bootScreen()));
    interfaces = {interfaceOf(true, {"10.0.0.5"})};
    // Waits up to 5 s for the failure screen's periodic refresh to pick up an address added after
    // the screen showed.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pool->failScreen()->textLabel()->text() == logs.arg("10.0.0.5"); }, 5000))
        << "the refresh picks up an address that came later";

    identify();
    pool->connectionStateChanged(true);
    // A connection stops the refresh and, with the frame known, leaves the main menu on top.
    EXPECT_FALSE(pool->failRefreshRunning());
    EXPECT_EQ(top(), pool->rootPage());
}

TEST_F(PoolScreens, MessagesPopUpCentredForAWhileAndEmptyOnesShowNothing)
{
    identify();
    pool->connectionStateChanged(true);
    ASSERT_TRUE(peer->waitForLines(1));
    QTest::qWait(20);
    StyledLabel* label = pool->messageLabel();
    // An empty message over the wire shows no popup.
    peer->send("CHG /SYS/CECU/LCD.Message=");
    QTest::qWait(20);
    EXPECT_FALSE(label->isVisible());

    peer->send("CHG /SYS/CECU/LCD.Message=Hello");
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->isVisible(); }, 5000));
    EXPECT_EQ(label->text(), "Hello");
    // The popup is centred on the 320 by 240 screen. For example, a label 100 px wide sits at x =
    // 110.
    EXPECT_EQ(label->x(), (320 - label->width()) / 2);
    EXPECT_EQ(label->y(), (240 - label->height()) / 2);
    // An empty message while the popup shows does not hide it. It leaves on its own timer, which
    // the next wait checks.
    pool->onChange("/SYS/CECU/LCD.Message", "");
    EXPECT_TRUE(label->isVisible()) << "an empty message leaves the popup alone";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !label->isVisible(); }, 5000));

    // A 2047-character word, a message with blank lines and one made only of newlines all stay
    // within 300 by 220 px at non-negative positions, which is a margin of at least 10 px on each
    // side.
    for (const QString& text :
         {QString(2047, QLatin1Char('w')), QStringLiteral("line one\nline two\n\n\nfour"),
          QString(200, QLatin1Char('\n'))}) {
        pool->onChange("/SYS/CECU/LCD.Message", text);
        EXPECT_TRUE(label->isVisible());
        EXPECT_LE(label->width(), 300);
        EXPECT_LE(label->height(), 220);
        EXPECT_GE(label->x(), 0);
        EXPECT_GE(label->y(), 0);
    }
}

// Mends a clipped popup: a word-wrapped label sized by its own hint stays about 100 px wide and
// reaches its maximum height before a long message ends.
TEST_F(PoolScreens, AMessageTakesTheFullWidthBeforeItGrowsInHeight)
{
    identify();
    StyledLabel* label = pool->messageLabel();
    const QString longest =
        QStringLiteral("Maintenance at 14:00: switch sources by hand, the rack goes dark");
    // The length check keeps the test's meaning: 64 characters are enough to need the full width
    // but not the maximum height.
    ASSERT_EQ(longest.size(), 64);
    pool->onChange("/SYS/CECU/LCD.Message", longest);
    // The label first widens to the full 300 px and then wraps. x = (320 - 300) / 2 = 10.
    EXPECT_EQ(label->width(), 300);
    EXPECT_GE(label->height(), label->heightForWidth(300)) << "every wrapped line fits";
    EXPECT_LT(label->height(), 220);
    EXPECT_EQ(label->x(), 10);

    pool->onChange("/SYS/CECU/LCD.Message", QStringLiteral("Hi"));
    // 100 px is the narrowest the popup gets.
    EXPECT_EQ(label->width(), 100) << "a short message keeps the minimum width";
    const int oneLineHeight = label->height();
    pool->onChange("/SYS/CECU/LCD.Message", QStringLiteral("Hello from the rack"));
    EXPECT_GT(label->width(), 100);
    EXPECT_LT(label->width(), 300);
    // A text that fits on one line under 300 px keeps the one-line height instead of wrapping.
    EXPECT_EQ(label->height(), oneLineHeight) << "a message that fits one line is not wrapped";
}

TEST_F(PoolScreens, LockedWarningStaysUntilAWhileAfterTheLastKey)
{
    identify();
    // With the frame identified and nothing else shown, the warning goes straight on top of the
    // main menu.
    pool->lockedWarningAction();
    EXPECT_EQ(top(), pool->lockedWarning());
    EXPECT_EQ(pool->lockedWarning()->textLabel()->text(), "Front panel is locked.");
    for (int i = 0; i < 3; ++i) {
        QTest::qWait(20);
        // Each further key 20 ms later keeps the warning up without stacking it again, as the
        // count of one checks below.
        pool->lockedWarningAction();
    }
    EXPECT_EQ(top(), pool->lockedWarning());
    EXPECT_EQ(NavigationManager::instance().screens().count(pool->lockedWarning()), 1);
    // After the last key the warning leaves on its own within the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return top() == pool->rootPage(); }, 5000));
}

// The locked warning's time runs out on the next pass of the event loop, not on the clock.
class PoolLockedWarning : public PoolScreens {
protected:
    // Runs before SetUp copies the intervals into the services, so the pool gets a zero warning
    // time.
    PoolLockedWarning() { intervals.lockedWarningMs = 0; }
    void runOutLockedWarning()
    {
        // Turns the event loop at most 100 times, stopping as soon as the pool's warning countdown
        // ends, so the timeout fires without waiting on the clock.
        for (int pass = 0; pass < 100 && pool->lockedWarningCounting(); ++pass) {
            QCoreApplication::processEvents();
        }
        ASSERT_FALSE(pool->lockedWarningCounting());
    }
};

// Mends a locked warning left on top for good: its time runs out while an upgrade or a
// reconnection covers it, so its hideMe goes unheard; when the cover leaves, it goes too. While
// its time still runs, an uncovered warning stays.
TEST_F(PoolLockedWarning, LockedWarningUncoveredAfterItsTimeGoesMendsAStuckWarning)
{
    Screen* root = pool->rootPage();
    Screen* locked = pool->lockedWarning();
    Screen* boot = pool->bootScreen();
    Screen* upgrade = pool->upgradeScreen();
    pool->connectionStateChanged(true);
    identify();
    ASSERT_EQ(stack(), QList<Screen*>({root}));

    pool->lockedWarningAction();
    // The upgrade covers the warning before its time runs out, so the warning's own hide request
    // comes while it is not on top.
    pool->upgradeStateChanged(true, 0);
    runOutLockedWarning();
    EXPECT_EQ(stack(), QList<Screen*>({root, locked, upgrade})) << "the warning is not on top";
    // Ending the upgrade uncovers a warning whose time is over, so both leave.
    pool->upgradeStateChanged(false, 4);
    EXPECT_EQ(stack(), QList<Screen*>({root}));

    pool->lockedWarningAction();
    // Reconnecting covers the warning the same way, and the reconnection that follows clears both
    // and returns key focus to the main menu.
    pool->connectionStateChanged(false);
    runOutLockedWarning();
    EXPECT_EQ(stack(), QList<Screen*>({root, locked, boot}));
    pool->connectionStateChanged(true);
    EXPECT_EQ(stack(), QList<Screen*>({root}));
    EXPECT_EQ(NavigationManager::instance().focusOwners().last(), root);

    pool->lockedWarningAction();
    pool->upgradeStateChanged(true, 0);
    // The cover leaves while the warning is still counting, so the warning is kept until
    // runOutLockedWarning ends its time.
    pool->upgradeStateChanged(false, 4);
    EXPECT_EQ(stack(), QList<Screen*>({root, locked})) << "its time still runs";
    runOutLockedWarning();
    EXPECT_EQ(stack(), QList<Screen*>({root}));
}

TEST_F(PoolScreens, PanelPresetButtonsChooseTheDialogs)
{
    identify();
    // Adds a preset named Zeta and assigns it to button 2. Other buttons have no preset.
    presets->onNodeAdded(PresetManager::rootPath, "Zeta");
    presets->onChange("/MEDIA/PRESET.Button2AssignedPreset", "Zeta");

    pool->loadPresetButtonPushed();
    EXPECT_EQ(top(), Pool::loadPresetScreen);
    // Button 4 has no assigned preset, so a warning names it instead of asking for confirmation.
    pool->loadPresetNumberButtonPushed(4);
    EXPECT_EQ(top(), Pool::presetWarningScreen);
    EXPECT_EQ(Pool::presetWarningScreen->textLabel()->text(), "There's no preset assigned for\nButton4");
    pool->loadPresetNumberButtonPushed(2);
    EXPECT_EQ(top(), Pool::confirmLoadPresetScreen);
    EXPECT_EQ(Pool::confirmLoadPresetScreen->presetName(), "Zeta");
    // The timeout takes the confirmation dialog back to the list.
    pool->loadPresetTimeout();
    EXPECT_EQ(top(), Pool::loadPresetScreen) << "the list stays";
    // With the list already on top, a second timeout changes nothing.
    pool->loadPresetTimeout();
    EXPECT_EQ(top(), Pool::loadPresetScreen);
    // Taking the preset closes both the dialog and the list.
    pool->loadPresetTakePressed(2);
    EXPECT_EQ(top(), pool->rootPage());

    pool->savePresetButtonPushed();
    // The title a list row gave the dialog before is not kept (mends a stale title).
    Pool::confirmSavePresetScreen->setTitle(QStringLiteral("Button2"));
    // Button 3 has no preset, so the dialog offers to create one named after the button and
    // retitles itself, replacing the stale "Button2".
    pool->savePresetNumberButtonPushed(3);
    EXPECT_EQ(top(), Pool::confirmSavePresetScreen);
    EXPECT_EQ(Pool::confirmSavePresetScreen->textLabel()->text(),
              "Do you want to create preset\n\"Button3\"?");
    EXPECT_EQ(Pool::confirmSavePresetScreen->title(), "Button3");
    // Button 2 holds Zeta, so the dialog offers to overwrite it and takes its name as the title.
    pool->savePresetNumberButtonPushed(2);
    EXPECT_EQ(Pool::confirmSavePresetScreen->textLabel()->text(),
              "Do you want to overwrite preset\n\"Zeta\"?");
    EXPECT_EQ(Pool::confirmSavePresetScreen->title(), "Zeta");
    pool->savePresetLeaveMode();
    EXPECT_EQ(top(), pool->rootPage());
}

} // namespace

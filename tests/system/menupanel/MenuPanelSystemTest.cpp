/*
 * Boots the simulated daemon, puts simulated input devices under a temporary root, builds the
 * panel program's objects and wires the menu. It then presses buttons and turns the encoder
 * through PanelDriver and checks three things: the command lines the Qx3Manager sends, captured by
 * a RecordingQx3Relay placed between it and the daemon; the daemon's own state, read directly or
 * through a second DaemonClient; and the LED states the driver records. All steps share one daemon
 * and one wired menu, so each step starts from the state the step before left. The last step stops
 * the daemon and expects every LED off.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "DeviceRouter.hpp"
#include "PanelDriver.hpp"
#include "QtEventLoop.hpp"
#include "RecordingQx3Relay.hpp"
#include "SimDaemon.hpp"
#include "SimMenuDevices.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"
#include "core/ControlLockFilter.hpp"
#include "core/CrosspointManager.hpp"
#include "core/FrontLogic.hpp"
#include "core/FrontPanelStateManager.hpp"
#include "core/MenuWiring.hpp"
#include "core/OperationStateManager.hpp"
#include "core/PanelDevices.hpp"
#include "core/PresetManager.hpp"
#include "core/PropertyCatalogue.hpp"
#include "core/Qx3Manager.hpp"
#include "core/UidEepromAccess.hpp"
#include "core/UpgradeStateManager.hpp"
#include "core/VariantManager.hpp"

namespace {

// Run during static initialisation, so the namespace is requested before any test starts. The
// value itself is never read; SetUp checks TestMain::networkError() instead.
[[maybe_unused]] const bool isolated = TestMain::useNetworkNamespace();

// The daemon's Qx3 port, matching the ready line boot() waits for. The relay dials it, and ask()
// talks to it directly.
constexpr uint16_t qx3Port = 6107;

// Panel codes of the 8x8 frame's first device, before the offset.
constexpr int sourceCode(int n)
{
    // For example, sourceCode(3) is 706 and destinationCode(2) is 721, both sent on event2, whose
    // panel has offset 0.
    return 703 + n;
}
constexpr int destinationCode(int n)
{
    return 719 + n;
}
// The Take button, pressed briefly or held through driver.key().
constexpr int takeCode = 736;
constexpr int controlLockCode = 742;

// Stands in for the menu's focused widget and records each key code it receives as a decimal
// string, so the encoder's output can be compared as text.
class KeyWidget : public QWidget {
public:
    QStringList keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys << QString::number(event->key()); }
};

// Goes straight to the daemon's port instead of through the relay, so these requests never appear
// in relay_->sent and don't disturb the counts taken from it. The request carries the fixed
// signature 0000.
std::string ask(const std::string& request)
{
    return exchangeOnce(qx3Port, "0000#" + request + "\r\n", "}\r\n");
}

bool daemonHas(const std::string& path)
{
    const std::string text = ask("GET " + path);
    // A path counts as present when the reply contains the "{0000" marker of this request's
    // signature and lacks the "%E002" code.
    return text.find("%E002") == std::string::npos && text.find("{0000") != std::string::npos;
}

class MenuPanelSystem : public testing::Test {
protected:
    void SetUp() override
    {
        // A run without its own network namespace is skipped, because the daemon's fixed port
        // could meet another program.
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
        // The QApplication and the property catalogue are created only once per process, on the
        // first SetUp.
        if (QCoreApplication::instance() == nullptr) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
            // Static because QApplication keeps references to argc and argv, which must outlive
            // it.
            static int argc = 1;
            static char name[] = "zr2s-panel-system-test";
            static char* argv[] = {name, nullptr};
            static QApplication* application = new QApplication(argc, argv);
            static_cast<void>(application);
            initPropertyCatalogue();
        }
    }
    void TearDown() override
    {
        // Stops a daemon the test left running, for example after a failed assertion before the
        // final step.
        if (daemon_ && daemon_->pid() > 0) {
            daemon_->press('q');
            daemon_->waitExit(10000);
        }
    }
    bool boot()
    {
        daemon_ = std::make_unique<SimDaemon>(ZR2S_CORE_SIM);
        // Starting is not enough: the client may connect only after the daemon prints its ready
        // line for port 6107.
        return daemon_->start() && daemon_->waitFor("Ready to accept QX3 connections on port 6107!");
    }
    // Whether the relay passed a request line ending in text.
    bool sent(const QByteArray& text) const
    {
        // Client lines begin with a signature before the '#', so only the tail is compared, and
        // every pattern passed in starts at '#'.
        for (const QByteArray& line : relay_->sent) {
            if (line.endsWith(text)) {
                return true;
            }
        }
        return false;
    }

    TempRoot root_;
    std::unique_ptr<SimDaemon> daemon_;
    std::unique_ptr<RecordingQx3Relay> relay_;
};

TEST_F(MenuPanelSystem, ButtonsSwitchLockAndToggleThroughTheDaemonAndTheLedsFollow)
{
    ASSERT_TRUE(boot()) << daemon_->output;
    std::string error;
    // Writes the simulated encoder and panel devices under the temporary root. An empty error
    // means they are in place.
    installSimMenuDevices(root_.path(), error);
    ASSERT_EQ(error, "");
    DeviceRouter::instance().install();
    PanelDriver driver(root_.path());

    // Every line the client sends passes through this relay and is kept in sent, in order.
    relay_ = std::make_unique<RecordingQx3Relay>(QStringLiteral("127.0.0.1"), qx3Port);
    ASSERT_TRUE(relay_->listen());
    Qx3ClientSettings settings;
    settings.port = QString::number(relay_->port());
    settings.reconnectIntervalMs = 100;
    Qx3Manager client(settings);
    VariantManager variant(&client);

    // The program's objects, in its order, with short holds and flashes.
    RotaryEncoderHandler encoder(QStringLiteral("/dev/input/event0"));
    // Panel handlers on event2, event3 and event4 with offsets 0, 40 and 80. The driver's device
    // index 2 therefore reaches the first panel, which is the one every press below uses.
    std::array<std::unique_ptr<ControlPanelHandler>, 3> panels{
        std::make_unique<ControlPanelHandler>(QStringLiteral("/dev/input/event2"), 0),
        std::make_unique<ControlPanelHandler>(QStringLiteral("/dev/input/event3"), 40),
        std::make_unique<ControlPanelHandler>(QStringLiteral("/dev/input/event4"), 80)};
    ASSERT_TRUE(encoder.isOpen() && panels[0]->isOpen() && panels[2]->isOpen());
    // The blink and hold times are cut to tens of milliseconds so timers expire well within each
    // pumpUntil wait. Holds in driver.key() must last longer than controlLockHoldMs and
    // autotakeHoldMs.
    FrontLogic::Intervals intervals;
    intervals.takeBlinkMs = 20;
    intervals.lockBlinkMs = 20;
    intervals.controlLockHoldMs = 60;
    intervals.autotakeHoldMs = 60;
    FrontLogic logic({panels[0].get(), panels[1].get(), panels[2].get()}, intervals);
    UidEepromAccess access;
    FrontLayoutSearch search;
    // A no-op wait, so the layout search never pauses between probes.
    search.wait = [](int) {};
    logic.setLayout(findFrontLayout(access, search));
    // The simulated frame gives the 8x8 layout: eight destinations.
    ASSERT_EQ(logic.layout()->destinationCount(), 8);
    // The filter sees every key event in the application, which lets control lock and standby
    // swallow input. It is removed at the end, before it is destroyed.
    ControlLockFilter filter(&logic);
    qApp->installEventFilter(&filter);
    PresetManager presets(&client, &variant);
    MenuObjects objects;
    objects.qx3 = &client;
    objects.variant = &variant;
    objects.presetManager = &presets;
    objects.controlLockFilter = &filter;
    objects.frontLogic = &logic;
    // wireMenu creates the managers and stores them in objects. The unique_ptrs below take
    // ownership so they are deleted when the test ends.
    wireMenu(objects);
    std::unique_ptr<CrosspointManager> crosspoint(objects.crosspoint);
    std::unique_ptr<FrontPanelStateManager> panelState(objects.frontPanelState);
    std::unique_ptr<OperationStateManager> operation(objects.operationState);
    std::unique_ptr<UpgradeStateManager> upgrade(objects.upgradeState);
    int warnings = 0;
    // Counts each locked warning, including the ones caused by Take while control lock is on.
    QObject::connect(&filter, &ControlLockFilter::lockedWarningAction, [&] { ++warnings; });

    // The encoder's detents arrive as key presses at the focused widget, so this widget must hold
    // focus before the encoder is turned.
    KeyWidget placeholder;
    placeholder.setFocusPolicy(Qt::StrongFocus);
    placeholder.show();
    placeholder.activateWindow();
    placeholder.setFocus();
    ASSERT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == &placeholder; }));

    // A second controller that watches the crosspoint.
    DaemonClient other(qx3Port);
    // This second controller's OPEN makes it receive crosspoint changes, which other.reads()
    // checks.
    ASSERT_TRUE(other.connected());
    ASSERT_TRUE(other.send("OPEN /MEDIA/XP/VIDEO\r\n"));

    client.connectToServer();
    // Buttons are pressed only after the crosspoint manager is subscribed and destination 2 shows
    // its first source, 1.
    ASSERT_TRUE(pumpUntil([&] { return client.isSubscribed("/MEDIA/XP/VIDEO", crosspoint.get()); }));
    ASSERT_TRUE(pumpUntil([&] { return logic.connectedSource(2) == 1; }));
    // The managers' first answers redraw the panel: press only once every one has come.
    ASSERT_TRUE(pumpUntil([&] { return client.pendingRequestCount() == 0; }));

    // Source 3, destination 2, Take.
    driver.clearLog();
    // Source 3, then destination 2, without Take: only the selection LEDs change. LED 18 of
    // destinations 17 to 24 and LED 3 are lit; nothing is switched yet.
    ASSERT_TRUE(driver.press(2, sourceCode(3)) && driver.press(2, destinationCode(2)));
    ASSERT_TRUE(pumpUntil([&] { return driver.led(2, 18) == 2; }));
    EXPECT_EQ(driver.led(2, 3), 1);
    for (const int led : {17, 19, 20, 21, 22, 23, 24}) {
        EXPECT_EQ(driver.led(2, led), 0) << led;
    }
    ASSERT_TRUE(driver.press(2, takeCode));
    // Take sends connect with input 3 and output 2.
    ASSERT_TRUE(pumpUntil([&] { return sent("#CALL /MEDIA/XP/VIDEO:connect(I3:-O2;)"); }));
    // The other controller's list has eight inputs, one per output: output 2 now reads I3 and all
    // others I1.
    EXPECT_TRUE(other.reads("I1;I3;I1;I1;I1;I1;I1;I1;"));
    ASSERT_TRUE(pumpUntil([&] { return logic.connectedSource(2) == 3; }));
    const std::vector<std::string> log = driver.ledLog();
    // The LED log keeps the moment Take lit, although by the next check its LED is off again.
    EXPECT_NE(std::find(log.begin(), log.end(), "event2 33 1"), log.end()) << "Take flashed";
    ASSERT_TRUE(pumpUntil([&] { return driver.led(2, 33) == 0; })) << "and went off";
    EXPECT_EQ(driver.led(2, 3), 0);
    EXPECT_EQ(driver.led(2, 18), 0);
    EXPECT_EQ(driver.led(2, 40), 0);

    // The encoder: two quick detents, then a slow one.
    ASSERT_TRUE(driver.detent(1, 100, 0) && driver.detent(1, 100, 30000) && driver.detent(1, 100, 230000));
    // Three detents give three key presses. The second, 30000 after the first, brings a different
    // code from the first and third; the third comes 200000 after the second.
    ASSERT_TRUE(pumpUntil([&] { return placeholder.keys.size() == 3; }));
    EXPECT_EQ(placeholder.keys, (QStringList{"68", "69", "68"}));

    // Control lock held: the daemon stores it, the LED follows; Take is only a warning.
    ASSERT_TRUE(driver.key(2, controlLockCode, 1));
    ASSERT_TRUE(pumpUntil([&] { return sent("#SET /SYS/CECU/LCD.ControlLock=1"); }));
    ASSERT_TRUE(driver.key(2, controlLockCode, 0));
    ASSERT_TRUE(pumpUntil([&] { return driver.led(2, 39) == 1; }));
    // Read directly from the daemon, bypassing the relay, to confirm that the value was stored.
    EXPECT_NE(ask("GET /SYS/CECU/LCD.ControlLock").find("ControlLock=true"), std::string::npos);
    // With the lock on, Take must add no line to the relay; it only raises warnings.
    const qsizetype before = relay_->sent.size();
    ASSERT_TRUE(driver.press(2, takeCode));
    ASSERT_TRUE(pumpUntil([&] { return warnings == 2; }));
    EXPECT_EQ(relay_->sent.size(), before);
    // A second hold turns the lock off again, which the later steps need.
    ASSERT_TRUE(driver.key(2, controlLockCode, 1));
    ASSERT_TRUE(pumpUntil([&] { return sent("#SET /SYS/CECU/LCD.ControlLock=0"); }));
    ASSERT_TRUE(driver.key(2, controlLockCode, 0));
    ASSERT_TRUE(pumpUntil([&] { return driver.led(2, 39) == 0; }));

    // Take held: autotake; the display follows another controller's switch and lock.
    ASSERT_TRUE(driver.key(2, takeCode, 1));
    // Holding Take toggles autotake instead of switching.
    ASSERT_TRUE(pumpUntil([&] { return sent("#SET /SYS/CECU/LCD.AutoTake=1"); }));
    ASSERT_TRUE(driver.key(2, takeCode, 0));
    ASSERT_TRUE(pumpUntil([&] { return driver.led(2, 33) == 1 && driver.led(2, 17) == 1; }));
    // A switch made by the other controller, sent with its own signature, must reach the LEDs of
    // the source buttons.
    ASSERT_TRUE(other.send("0001#CALL /MEDIA/XP/VIDEO:switch(I5:O1)\r\n"));
    ASSERT_TRUE(pumpUntil([&] { return driver.led(2, 5) == 1; }));
    EXPECT_EQ(driver.led(2, 1), 0);
    ASSERT_TRUE(other.send("0002#CALL /MEDIA/XP/VIDEO:lockDestination(O1)\r\n"));
    ASSERT_TRUE(pumpUntil([&] { return driver.led(2, 40) == 1; }));
    // The destination is unlocked before autotake is turned off, so LED 40 is dark by the check
    // that follows.
    ASSERT_TRUE(other.send("0003#CALL /MEDIA/XP/VIDEO:unlockDestination(O1)\r\n"));
    ASSERT_TRUE(driver.key(2, takeCode, 1));
    ASSERT_TRUE(pumpUntil([&] { return sent("#SET /SYS/CECU/LCD.AutoTake=0"); }));
    ASSERT_TRUE(driver.key(2, takeCode, 0));
    ASSERT_TRUE(pumpUntil([&] { return driver.led(2, 33) == 0 && driver.led(2, 40) == 0; }));

    // Presets by button, where the daemon has them and names its frame (the button count).
    const bool hasPresets = daemonHas("/MEDIA/PRESET");
    const bool hasPartNumber = daemonHas("/.PartNumber");
    if (hasPresets && hasPartNumber) {
        ASSERT_TRUE(pumpUntil([&] { return presets.buttonCount() == 8; }));
        // In save mode, source 3 followed by Take creates a preset assigned to button 3 instead of
        // switching.
        logic.savePresetMenuShowChange(true); // as the save screen does when shown
        ASSERT_TRUE(driver.press(2, sourceCode(3)) && driver.press(2, takeCode));
        ASSERT_TRUE(
            pumpUntil([&] { return sent("#CALL /MEDIA/PRESET:createButtonAssignedPreset(3,VIDEO)"); }));
        ASSERT_TRUE(pumpUntil([&] { return presets.isButtonAssigned(3); }));
        // Moving every output to input 5 first makes the effect of the preset load visible:
        // destination 2 returns to 3.
        ASSERT_TRUE(other.send("0004#CALL /MEDIA/XP/VIDEO:switchAll(I5)\r\n"));
        ASSERT_TRUE(pumpUntil([&] { return logic.connectedSource(2) == 5; }));
        logic.loadPresetMenuShowChange(true);
        ASSERT_TRUE(driver.press(2, sourceCode(3)) && driver.press(2, takeCode));
        // The load line is built from the preset name the manager now holds for button 3.
        const QByteArray load = "#CALL /MEDIA/PRESET/" + presets.presetForButton(3).toUtf8() + ":load()()";
        ASSERT_TRUE(pumpUntil([&] { return sent(load); })) << load.toStdString();
        ASSERT_TRUE(pumpUntil([&] { return logic.connectedSource(2) == 3; }));
    } else {
        std::cout << "presets skipped: the daemon has no " << (hasPresets ? "/.PartNumber" : "/MEDIA/PRESET")
                  << " yet\n";
    }

    // Standby, where the daemon has it: dark, keys swallowed, Return wakes.
    if (daemonHas("/MANAGEMENT/POWER.Operation")) {
        // Standby is entered by the other controller; the panel learns of it through the operation
        // state manager.
        bool standby = false;
        QObject::connect(operation.get(), &OperationStateManager::operationStateChanged,
                         [&](bool value) { standby = value; });
        ASSERT_TRUE(other.send("0005#CALL /MANAGEMENT/POWER:standby()\r\n"));
        ASSERT_TRUE(pumpUntil([&] { return standby; }));
        // Commands only: an observer may retry an OPEN of a node the daemon lacks meanwhile.
        const auto commands = [&] {
            // Counts only lines that contain '#'.
            return std::count_if(relay_->sent.begin(), relay_->sent.end(),
                                 [](const QByteArray& line) { return line.contains('#'); });
        };
        const auto asleep = commands();
        ASSERT_TRUE(driver.press(2, sourceCode(1)));
        // A fixed pause gives the swallowed press time to show an effect, if it were to have one,
        // before the checks below.
        pumpFor(50);
        EXPECT_EQ(driver.led(2, 1), 0) << "swallowed";
        EXPECT_EQ(commands(), asleep);
        // Posted to the focused widget, Return passes the filter, which answers it with wakeUp.
        QCoreApplication::postEvent(&placeholder,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
        ASSERT_TRUE(pumpUntil([&] { return sent("#CALL /MANAGEMENT/POWER:wakeUp()"); }));
        ASSERT_TRUE(pumpUntil([&] { return !standby; }));
    } else {
        std::cout << "standby skipped: the daemon has no /MANAGEMENT/POWER yet\n";
    }

    // The daemon goes: every LED off.
    ASSERT_TRUE(daemon_->press('q') && daemon_->waitExit(20000) == 0);
    // Once the daemon is gone, the client disconnects and the program darkens every LED it lit.
    ASSERT_TRUE(pumpUntil([&] { return !client.isConnected(); }, 10000));
    for (const auto& [where, state] : driver.ledMap()) {
        EXPECT_EQ(state, 0) << "event" << where.first << " LED " << where.second;
    }
    qApp->removeEventFilter(&filter);
}

} // namespace

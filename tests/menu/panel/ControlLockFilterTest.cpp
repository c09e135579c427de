/*
 * ControlLockFilter sits in front of FrontLogic and decides, for each key event, whether to
 * swallow it, pass it on, hand it to the button logic, or emit a wake-up or locked warning. Four
 * states set through its slots drive that choice. The table shows their order: disconnected wins,
 * then updating, then standby, then the control lock, and only when all are clear are keys passed
 * through.
 */
#include "core/ControlLockFilter.hpp"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <vector>

#include "PanelTestSupport.hpp"
#include "core/FrontLogic.hpp"

namespace {

// One table row: the four states, the key event, and what should follow.
struct Gate {
    const char* name;
    bool connected;
    bool upgrading;
    bool standby;
    bool locked;
    QEvent::Type type;
    int key;
    bool swallowed;
    // What the button logic saw: a source pressed (state 1) or the Control lock held (its timer).
    bool reachedLogic;
    // Expected wakeUpAction and lockedWarningAction emissions.
    int wakeUps;
    int warnings;
};

TEST(ControlLockFilter, TheKeyGate)
{
    ensureWidgetApplication();
    constexpr auto press = QEvent::KeyPress;
    constexpr auto release = QEvent::KeyRelease;
    // In standby only a pressed Return wakes, and every key is swallowed. Locked, 742 reaches the
    // logic, and the other keys warn, a release included. Open, 703, 824 and menu keys pass, while
    // 704, 742 and 823 are swallowed, 823 without reaching the logic.
    const std::vector<Gate> gates{
        {"disconnected: a panel button", false, false, false, false, press, 704, true, false, 0, 0},
        {"disconnected: a menu key", false, false, false, false, press, Qt::Key_A, true, false, 0, 0},
        {"updating", true, true, false, false, press, 704, true, false, 0, 0},
        {"updating beats standby", true, true, true, false, press, Qt::Key_Return, true, false, 0, 0},
        {"standby: Return pressed wakes", true, false, true, false, press, Qt::Key_Return, true, false, 1, 0},
        {"standby: Return released does not", true, false, true, false, release, Qt::Key_Return, true, false,
         0, 0},
        {"standby: the encoder", true, false, true, false, press, Qt::Key_D, true, false, 0, 0},
        {"standby beats the control lock", true, false, true, true, press, 704, true, false, 0, 0},
        {"locked: the Control lock button", true, false, false, true, press, 742, true, true, 0, 0},
        {"locked: a source press warns", true, false, false, true, press, 704, true, false, 0, 1},
        {"locked: a release warns too", true, false, false, true, release, 736, true, false, 0, 1},
        {"locked: a menu key warns", true, false, false, true, press, Qt::Key_Escape, true, false, 0, 1},
        {"open: first panel code", true, false, false, false, press, 704, true, true, 0, 0},
        {"open: Control lock", true, false, false, false, press, 742, true, true, 0, 0},
        {"open: last panel code", true, false, false, false, press, 823, true, false, 0, 0},
        {"open: below the panel codes", true, false, false, false, press, 703, false, false, 0, 0},
        {"open: above the panel codes", true, false, false, false, press, 824, false, false, 0, 0},
        {"open: a menu key", true, false, false, false, press, Qt::Key_Return, false, false, 0, 0},
    };
    // Each row gets fresh panels, logic and filter, so no state carries over.
    for (const Gate& gate : gates) {
        RecordingPanels panels;
        FrontLogic logic(panels.devices());
        ControlLockFilter filter(&logic);
        int wakeUps = 0;
        int warnings = 0;
        QObject::connect(&filter, &ControlLockFilter::wakeUpAction, [&] { ++wakeUps; });
        QObject::connect(&filter, &ControlLockFilter::lockedWarningAction, [&] { ++warnings; });
        filter.connectionStatusChanged(gate.connected);
        filter.upgradeStateChanged(gate.upgrading, 3);
        filter.operationStatusChanged(gate.standby);
        filter.lockedStatusChanged(gate.locked);
        QKeyEvent event(gate.type, gate.key, Qt::NoModifier, QString());
        EXPECT_EQ(filter.eventFilter(nullptr, &event), gate.swallowed) << gate.name;
        const bool reached = logic.state() != 0 || logic.timerActive(FrontLogic::ControlLockHoldTimer);
        EXPECT_EQ(reached, gate.reachedLogic) << gate.name;
        EXPECT_EQ(wakeUps, gate.wakeUps) << gate.name;
        EXPECT_EQ(warnings, gate.warnings) << gate.name;
    }
}

TEST(ControlLockFilter, SwallowsEverythingUntilTheFirstSignalsAndPassesOtherEvents)
{
    ensureWidgetApplication();
    RecordingPanels panels;
    FrontLogic logic(panels.devices());
    ControlLockFilter filter(&logic);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString());
    // Before any status slot has run a key is swallowed, but a paint event is not a key and
    // passes.
    EXPECT_TRUE(filter.eventFilter(nullptr, &key));
    QEvent paint(QEvent::Paint);
    EXPECT_FALSE(filter.eventFilter(nullptr, &paint));
}

} // namespace

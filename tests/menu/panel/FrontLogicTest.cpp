/*
 * Drives FrontLogic with button presses and status texts on every frame layout and records each
 * signal it emits as one line of text, so a scenario can compare its requests as a QStringList.
 * Logic bundles the recording panels, the PanelTable of the layout (which turns button names into
 * codes and LED places) and the logic itself. Each scenario runs on a fresh Logic for each of
 * layouts 0 to 6, and afterwards the test checks that no LED write fell outside the frame's own
 * buttons. The status tests feed crosspoint and destination port texts straight in and check how
 * each part is read.
 */
#include "core/FrontLogic.hpp"

#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "PanelTestSupport.hpp"

namespace {

constexpr int frameLayoutIds[] = {0, 1, 2, 3, 4, 5, 6};

// One button logic on one frame's recording panels; every signal written down as one line.
struct Logic {
    // panels is initialised before table and logic only because it is declared first; logic takes
    // panels.devices(), so reordering the members would hand it unbuilt panels. Signals are
    // connected after setLayout, so anything emitted during setLayout is not recorded.
    explicit Logic(int layoutId) : table(layoutId), logic(panels.devices())
    {
        logic.setLayout(layoutId);
        // Each maker returns a slot that appends "name value" to events; name points at a string
        // literal, so capturing the pointer is enough.
        auto text = [this](const char* name) {
            return [this, name](const QString& value) { events << QStringLiteral("%1 %2").arg(name, value); };
        };
        auto number = [this](const char* name) {
            return [this, name](int value) { events << QStringLiteral("%1 %2").arg(name).arg(value); };
        };
        auto flag = [this](const char* name) {
            return [this, name](bool value) {
                // Booleans are written as 1 or 0, giving lines such as "autotake 1".
                events << QStringLiteral("%1 %2").arg(QLatin1String(name), QLatin1String(value ? "1" : "0"));
            };
        };
        auto plain = [this](const char* name) {
            return [this, name] { events << QString::fromLatin1(name); };
        };
        QObject::connect(&logic, &FrontLogic::connectCrosspoint, text("connect"));
        QObject::connect(&logic, &FrontLogic::lockDestination, text("lock"));
        QObject::connect(&logic, &FrontLogic::unlockDestination, text("unlock"));
        QObject::connect(&logic, &FrontLogic::controlLockStatusChanged, flag("controlLock"));
        QObject::connect(&logic, &FrontLogic::autotakeModeChanged, flag("autotake"));
        QObject::connect(&logic, &FrontLogic::loadPresetButtonPushed, plain("loadButton"));
        QObject::connect(&logic, &FrontLogic::savePresetButtonPushed, plain("saveButton"));
        QObject::connect(&logic, &FrontLogic::loadPresetNumberButtonPushed, number("loadNumber"));
        QObject::connect(&logic, &FrontLogic::savePresetNumberButtonPushed, number("saveNumber"));
        QObject::connect(&logic, &FrontLogic::presetLoad, number("presetLoad"));
        QObject::connect(&logic, &FrontLogic::presetSave, number("presetSave"));
        QObject::connect(&logic, &FrontLogic::loadPresetTimeout, plain("loadTimeout"));
        QObject::connect(&logic, &FrontLogic::savePresetTimeout, plain("saveTimeout"));
        QObject::connect(&logic, &FrontLogic::preselectAction, text("preselect"));
    }
    // Unknown names give code 0 through PanelTable::at.
    void down(const std::string& name) { logic.onButton(table.at(name).code, true); }
    void up(const std::string& name) { logic.onButton(table.at(name).code, false); }
    // Each name is pressed and released before the next, in order.
    void press(const std::vector<std::string>& names)
    {
        for (const std::string& name : names) {
            down(name);
            up(name);
        }
    }
    int led(const std::string& name) { return panels.led(table.at(name).led); }
    // The lines without the dialogue's display texts.
    QStringList requests() const
    {
        QStringList result;
        for (const QString& line : events) {
            if (!line.startsWith(QLatin1String("preselect"))) {
                result << line;
            }
        }
        return result;
    }
    std::string last(char kind) const
    {
        // Example: on layout 2 (16 sources, 16 destinations) last('S') is "S16".
        return portName(kind, kind == 'S' ? table.sources() : table.destinations());
    }
    // A status text putting destination d on source s, all others on none.
    QString onlyConnection(int d, int s) const
    {
        QStringList parts;
        for (int index = 1; index <= table.destinations(); ++index) {
            parts << (index == d ? QStringLiteral("I%1").arg(s) : QStringLiteral("0"));
        }
        return parts.join(QLatin1Char(';')) + QLatin1Char(';');
    }

    RecordingPanels panels;
    PanelTable table;
    FrontLogic logic;
    QStringList events;
};

struct Scenario {
    const char* name;
    std::function<void(Logic&)> run;
};

// Every scenario runs once per frame layout on a fresh Logic, so no state carries over between
// them.
TEST(FrontLogicScenarios, TheDialoguesOnEveryFrame)
{
    const std::vector<Scenario> scenarios{
        {"source, destination, Take switches and flashes Take",
         [](Logic& t) {
             // D2 starts on S5. Selecting S3 and D2 blinks D2 (state 2) because Take would change
             // it; Take then sends the ":-" connect form, clears the selection LEDs, returns to
             // state 0 and starts the Take blink timer, which switches the Take LED off when it
             // fires.
             t.logic.crosspointStatusChanged(t.onlyConnection(2, 5));
             t.press({"S3", "D2"});
             EXPECT_EQ(t.led("S3"), 1);
             EXPECT_EQ(t.led("D2"), 2) << "blinks: Take will switch it";
             EXPECT_EQ(t.led("D1"), 0);
             t.press({"Take"});
             EXPECT_EQ(t.requests(), QStringList{"connect I3:-O2;"});
             EXPECT_EQ(t.led("Take"), 1);
             EXPECT_EQ(t.led("S3"), 0);
             EXPECT_EQ(t.led("D2"), 0);
             EXPECT_EQ(t.logic.state(), 0);
             EXPECT_TRUE(t.logic.timerActive(FrontLogic::TakeBlinkTimer));
             t.logic.takeBlinkTimeoutHandler();
             EXPECT_EQ(t.led("Take"), 0);
         }},
        {"the connected source's destination again disconnects it",
         [](Logic& t) {
             // D2 is already on S5, so D2 does not blink and Take sends the "x" form, which
             // removes that crosspoint.
             t.logic.crosspointStatusChanged(t.onlyConnection(2, 5));
             t.press({"S5", "D2"});
             EXPECT_EQ(t.led("D2"), 0);
             t.press({"Take"});
             EXPECT_EQ(t.requests(), QStringList{"connect I5xO2;"});
         }},
        {"the selected source again takes every unlocked destination not on it",
         [](Logic& t) {
             // D1 is already on S3 and the port status marks D4 locked with "L00". Pressing S3
             // twice selects every other destination: on an 8-destination frame the text is
             // "I3:-O2;I3:-O3;I3:-O5;" up to O8, starting at 2 and skipping 4.
             t.logic.crosspointStatusChanged(t.onlyConnection(1, 3));
             t.logic.destinationPortStatusChanged(QStringLiteral("T00;T00;T00;L00;"));
             t.press({"S3", "S3", "Take"});
             QString expected;
             for (int d = 2; d <= t.table.destinations(); ++d) {
                 if (d != 4) {
                     expected += QStringLiteral("I3:-O%1;").arg(d);
                 }
             }
             EXPECT_EQ(t.requests(), QStringList{"connect " + expected});
         }},
        {"Take without a destination sends the empty text",
         [](Logic& t) {
             // With no destination selected, Take still emits connectCrosspoint, with an empty
             // text.
             t.press({"S3", "Take"});
             EXPECT_EQ(t.requests(), QStringList{"connect "});
         }},
        {"the last source to the last destination",
         [](Logic& t) {
             // Checks the highest port numbers of each frame, where an off-by-one in the tables
             // would show.
             t.press({t.last('S'), t.last('D'), "Take"});
             EXPECT_EQ(
                 t.requests(),
                 QStringList{
                     QStringLiteral("connect I%1:-O%2;").arg(t.table.sources()).arg(t.table.destinations())});
         }},
        {"destination lock, destination 4, Take locks it and unlocks nothing",
         [](Logic& t) {
             // DestLock blinks while the lock dialogue is open, and so does the chosen
             // destination; Take sends the lock request and switches DestLock off.
             t.press({"DestLock"});
             EXPECT_EQ(t.led("DestLock"), 2);
             t.press({"D4"});
             EXPECT_EQ(t.led("D4"), 2);
             t.press({"Take"});
             EXPECT_EQ(t.requests(), QStringList{"lock O4;"});
             EXPECT_EQ(t.led("DestLock"), 0);
         }},
        {"a locked destination in the dialogue flashes the lock LED and stays out",
         [](Logic& t) {
             // "U" marks D2 locked. Choosing it lights DestLock and starts the lock blink timer
             // instead of selecting it, so Take sends an empty text.
             t.logic.destinationPortStatusChanged(QStringLiteral("T;U;"));
             t.press({"S1", "D2"});
             EXPECT_EQ(t.led("DestLock"), 1);
             EXPECT_TRUE(t.logic.timerActive(FrontLogic::LockBlinkTimer));
             t.logic.lockBlinkTimeoutHandler();
             EXPECT_EQ(t.led("DestLock"), 0);
             t.press({"Take"});
             EXPECT_EQ(t.requests(), QStringList{"connect "});
         }},
        {"Take held switches on the press and then toggles autotake",
         [](Logic& t) {
             // The press of Take switches at once and starts the hold timer; when that timer
             // fires, autotake is requested on. A release before the timer fires stops it again.
             t.press({"S3", "D2"});
             t.down("Take");
             EXPECT_EQ(t.requests(), QStringList{"connect I3:-O2;"});
             EXPECT_TRUE(t.logic.timerActive(FrontLogic::AutotakeHoldTimer));
             t.logic.autotakeTimeoutHandler();
             EXPECT_EQ(t.requests(), (QStringList{"connect I3:-O2;", "autotake 1"}));
             t.up("Take");
             t.down("Take");
             t.up("Take");
             EXPECT_FALSE(t.logic.timerActive(FrontLogic::AutotakeHoldTimer)) << "an early release stops it";
         }},
        {"Control lock held asks for the opposite; nothing changes until the daemon answers",
         [](Logic& t) {
             // The hold timer requests the opposite of the current control lock state, but the
             // Lock LED changes only on onControlLockStatusChange; the second timeout, after the
             // state has turned true, requests false.
             t.down("Lock");
             EXPECT_TRUE(t.logic.timerActive(FrontLogic::ControlLockHoldTimer));
             t.logic.lockTimeoutHandler();
             EXPECT_EQ(t.led("Lock"), 0);
             t.logic.onControlLockStatusChange(true);
             EXPECT_EQ(t.led("Lock"), 1);
             t.logic.lockTimeoutHandler();
             EXPECT_EQ(t.requests(), (QStringList{"controlLock 1", "controlLock 0"}));
         }},
        {"in autotake the source already on the selected destination disconnects it",
         [](Logic& t) {
             // In autotake, Take and the selected destination (D1 at first) are lit. With D3 on
             // S2, choosing D3 then S2 sends the disconnect at once and S4 the connect. Once
             // "T;T;L;" locks D3, DestLock lights, S4 sends an empty text and DestLock sends the
             // unlock.
             t.logic.onAutotakeModeChange(true);
             EXPECT_EQ(t.led("Take"), 1);
             EXPECT_EQ(t.led("D1"), 1);
             t.logic.crosspointStatusChanged(t.onlyConnection(3, 2));
             t.press({"D3", "S2"});
             t.press({"S4"});
             EXPECT_EQ(t.requests(), (QStringList{"connect I2xO3;", "connect I4:-O3;"}));
             EXPECT_EQ(t.led("S2"), 1) << "the LEDs follow the status, not the press";
             t.logic.destinationPortStatusChanged(QStringLiteral("T;T;L;"));
             EXPECT_EQ(t.led("DestLock"), 1);
             t.press({"S4", "DestLock"});
             EXPECT_EQ(t.requests().mid(2), (QStringList{"connect ", "unlock O3;"}));
         }},
        {"load preset mode: number, then Take loads it and sends no switch",
         [](Logic& t) {
             // The Load press only emits loadButton; the mode starts with
             // loadPresetMenuShowChange(true). Then a source button picks preset 4 and Take loads
             // it.
             t.press({"Load"});
             t.logic.loadPresetMenuShowChange(true);
             EXPECT_EQ(t.led("Load"), 1);
             t.press({"S4", "Take"});
             EXPECT_EQ(t.requests(), (QStringList{"loadButton", "loadNumber 4", "presetLoad 4"}));
             EXPECT_EQ(t.led("Load"), 0);
         }},
        {"save preset mode: number, then Take saves it",
         [](Logic& t) {
             // The mode is entered directly, so no saveButton line comes first.
             t.logic.savePresetMenuShowChange(true);
             t.press({"S3", "Take"});
             EXPECT_EQ(t.requests(), (QStringList{"saveNumber 3", "presetSave 3"}));
         }},
        {"no button for the idle time in load preset mode times the mode out",
         [](Logic& t) {
             // S2 in the mode starts the idle timer; events is cleared so that only the timeout's
             // own lines are compared.
             t.logic.loadPresetMenuShowChange(true);
             t.press({"S2"});
             EXPECT_TRUE(t.logic.timerActive(FrontLogic::IdleTimer));
             t.events.clear();
             t.logic.idleTimeoutHandler();
             EXPECT_EQ(t.events, (QStringList{"loadTimeout", "preselect idle"}));
             EXPECT_EQ(t.logic.state(), 0);
         }},
        {"the first upgrade report blinks the first bar LED whatever its progress",
         [](Logic& t) {
             // The first report lights the bar at 1 whatever progress it carries (7 here) and
             // darkens Lock; the next report with 3 lights S1 and S2 with 1 and S3 with 2, as
             // setLedBar(3) does. When the upgrade ends, the bar clears and Lock comes back.
             t.logic.onControlLockStatusChange(true);
             t.logic.upgradeStateChanged(true, 7);
             EXPECT_EQ(t.led("S1"), 2);
             EXPECT_EQ(t.led("S2"), 0);
             EXPECT_EQ(t.led("Lock"), 0);
             t.logic.upgradeStateChanged(true, 3);
             EXPECT_EQ(t.led("S2"), 1);
             EXPECT_EQ(t.led("S3"), 2);
             t.logic.upgradeStateChanged(false, 3);
             EXPECT_EQ(t.led("S1"), 0);
             EXPECT_EQ(t.led("Lock"), 1);
         }},
        {"standby darkens and goes idle; waking restores the control lock",
         [](Logic& t) {
             // Standby darkens the control lock and the preselected source and drops back to state
             // 0; waking lights Lock again from the control lock state kept by the logic.
             t.logic.onControlLockStatusChange(true);
             t.press({"S3"});
             t.logic.operationStateChanged(true);
             EXPECT_EQ(t.led("Lock"), 0);
             EXPECT_EQ(t.led("S3"), 0);
             EXPECT_EQ(t.logic.state(), 0);
             t.logic.operationStateChanged(false);
             EXPECT_EQ(t.led("Lock"), 1);
         }},
    };
    for (const int id : frameLayoutIds) {
        for (const Scenario& scenario : scenarios) {
            // Tags every failure with the layout and scenario name.
            SCOPED_TRACE(std::string("layout ") + std::to_string(id) + ": " + scenario.name);
            Logic logic(id);
            scenario.run(logic);
            // Whatever happened, no LED outside the frame's buttons was touched.
            const std::vector<std::pair<int, int>> own = logic.table.allLeds();
            // Any (device, LED) pair that the panels recorded must be one of the table's places.
            for (const auto& [where, state] : logic.panels.all()) {
                EXPECT_NE(std::find(own.begin(), own.end(), where), own.end())
                    << "device " << where.first << " LED " << where.second;
            }
        }
    }
}

// A crosspoint text fills destinations from 1 in order, one ';'-separated part each, with the
// empty part after a final ';' counting too. A part that is not "I" followed by digits, or that
// overflows, reads as 0, a source beyond the frame is kept as it is, and destinations after the
// text keep their earlier source.
TEST(FrontLogicStatus, ConnectionAndLockTextsCoverOnlyTheirDestinations)
{
    struct Case {
        const char* text;
        std::vector<int> sources; // destinations 1.. after the text, from all on source 7
    };
    const std::vector<Case> cases{
        {"I1;0;I12;", {1, 0, 12, 0, 7}},
        {"", {0, 7}},
        {"EE;I;I-3;I99999999999999999999;I300;I+4", {0, 0, 0, 0, 300, 0, 7}},
        {";;", {0, 0, 0, 7}},
    };
    for (const Case& testCase : cases) {
        Logic t(4);
        // Puts all 24 destinations on source 7 ("I7;" 24 times) so the parts each case leaves
        // alone can be seen.
        t.logic.crosspointStatusChanged(
            QString(24, QLatin1Char('x')).replace(QLatin1Char('x'), QStringLiteral("I7;")));
        t.logic.crosspointStatusChanged(QString::fromLatin1(testCase.text));
        for (size_t index = 0; index < testCase.sources.size(); ++index) {
            EXPECT_EQ(t.logic.connectedSource(static_cast<int>(index) + 1), testCase.sources[index])
                << testCase.text << " destination " << index + 1;
        }
        // Destination 24 lies beyond every case's text and must stay on 7.
        EXPECT_EQ(t.logic.connectedSource(24), 7) << testCase.text;
    }
    Logic t(4);
    // L and U read as locked, T and M as unlocked, and D5, which the text does not cover, as
    // unlocked.
    t.logic.destinationPortStatusChanged(QStringLiteral("L00;T00;U00;M00;"));
    const std::vector<bool> locked{true, false, true, false, false};
    for (size_t index = 0; index < locked.size(); ++index) {
        EXPECT_EQ(t.logic.destinationLocked(static_cast<int>(index) + 1), locked[index]) << index + 1;
    }
    // More parts than destinations: the surplus is ignored; a source beyond the frame lights nothing.
    Logic small(1);
    small.logic.onAutotakeModeChange(true);
    small.panels.clear();
    small.logic.crosspointStatusChanged(QStringLiteral("I20;I1;I1;I1;I1;I1;I1;I1;I1;I1;"));
    EXPECT_EQ(small.logic.connectedSource(1), 20);
    for (const auto& [where, state] : small.panels.all()) {
        EXPECT_EQ(state, 0) << "device " << where.first << " LED " << where.second;
    }
}

// A true status emits nothing. A false one ends save preset mode with saveTimeout and an idle
// preselect, returns to state 0 and darkens the control, port and lock LEDs.
TEST(FrontLogicStatus, LosingTheConnectionDarkensThePanelAndEndsTheDialogue)
{
    Logic t(2);
    t.logic.onControlLockStatusChange(true);
    t.logic.savePresetMenuShowChange(true);
    t.press({"S3"});
    t.events.clear();
    t.logic.connectionStatusChanged(true);
    EXPECT_TRUE(t.events.isEmpty());
    t.logic.connectionStatusChanged(false);
    EXPECT_EQ(t.events, (QStringList{"saveTimeout", "preselect idle"}));
    EXPECT_EQ(t.logic.state(), 0);
    for (const char* name : {"Lock", "Take", "S3", "DestLock"}) {
        EXPECT_EQ(t.led(name), 0) << name;
    }
}

} // namespace

/*
 * Support code for the panel tests: a widget application started once, port names such as "S12",
 * recording panels that keep each LED write, and PanelTable, a table of each layout's button codes
 * and LED places that stands apart from the code under test. PanelTable is filled entirely in its
 * constructor from per-layout runs of port buttons plus the fixed function buttons, and its
 * queries only read buttons_. RecordingPanels lets tests compare all LED states at once, keyed by
 * (device, LED).
 */
#include "PanelTestSupport.hpp"

#include <QApplication>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

void ensureWidgetApplication()
{
    // Only one application is ever created per process; later calls return at once.
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Static storage keeps argc and argv alive as long as the application, as QApplication
    // requires.
    static int argc = 1;
    static char name[] = "zr2s-panel-test";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    static_cast<void>(application);
}

std::string portName(char kind, int port)
{
    char name[16];
    // Example: ('D', 12) gives "D12"; 16 bytes hold one letter and any int.
    std::snprintf(name, sizeof name, "%c%d", kind, port);
    return name;
}

int RecordingPanel::setLed(int led, int state)
{
    // leds keeps the latest state for each LED, while writes keeps every write in order; the call
    // always returns 0.
    leds[led] = state;
    writes.emplace_back(led, state);
    return 0;
}

std::map<std::pair<int, int>, int> RecordingPanels::all() const
{
    std::map<std::pair<int, int>, int> result;
    for (const RecordingPanel* panel : {&first, &second, &third}) {
        for (const auto& [led, state] : panel->leds) {
            // A later state for the same LED replaces the earlier one, so the map shows the final
            // state of each LED.
            result[{panel->device(), led}] = state;
        }
    }
    return result;
}

void RecordingPanels::clear()
{
    for (RecordingPanel* panel : {&first, &second, &third}) {
        panel->leds.clear();
        panel->writes.clear();
    }
}

namespace {

// One run of port buttons: ports first..last from key code firstCode (device offset included)
// on device (1-3) from LED firstLed.
struct Run {
    char kind;
    int first;
    int last;
    int firstCode;
    int device;
    int firstLed;
};

// Ids other than 2 to 6 (0, 1, 7 and any other) get the 8+8 frame. Example: in layout 3 the run
// {'D', 9, 20, 760, 2, 17} puts D9 to D20 on codes 760 to 771 and on LEDs 17 to 28 of device 2.
std::vector<Run> runsOf(int layoutId)
{
    switch (layoutId) {
    case 2:
        return {{'S', 1, 16, 704, 1, 1}, {'D', 1, 16, 720, 1, 17}};
    case 3:
        return {{'S', 1, 8, 704, 1, 1},
                {'S', 9, 16, 720, 1, 17},
                {'D', 1, 8, 744, 2, 1},
                {'D', 9, 20, 760, 2, 17}};
    case 4:
        return {{'S', 1, 8, 704, 1, 1},  {'S', 9, 16, 720, 1, 17}, {'S', 17, 24, 744, 2, 1},
                {'D', 1, 8, 760, 2, 17}, {'D', 9, 16, 784, 3, 1},  {'D', 17, 24, 800, 3, 17}};
    case 5:
        return {{'S', 1, 32, 704, 1, 1}, {'D', 1, 32, 744, 2, 1}, {'D', 33, 40, 784, 3, 1}};
    case 6:
        return {{'S', 1, 32, 704, 1, 1},
                {'S', 33, 48, 744, 2, 1},
                {'D', 1, 16, 760, 2, 17},
                {'D', 17, 48, 784, 3, 1}};
    default:
        return {{'S', 1, 8, 704, 1, 1}, {'D', 1, 8, 720, 1, 17}};
    }
}

} // namespace

PanelTable::PanelTable(int layoutId)
{
    // Each port steps code and LED together from the start of its run: S12 in layout 3's run {'S',
    // 9, 16, 720, 1, 17} is step 3, so code 723 and LED (1, 20). sources_ and destinations_ end as
    // the highest port of each kind.
    for (const Run& run : runsOf(layoutId)) {
        for (int port = run.first; port <= run.last; ++port) {
            const int step = port - run.first;
            buttons_[portName(run.kind, port)] =
                ButtonPlace{run.firstCode + step, {run.device, run.firstLed + step}};
            (run.kind == 'S' ? sources_ : destinations_) =
                std::max(run.kind == 'S' ? sources_ : destinations_, port);
        }
    }
    // Layout 3 puts Take, Load and Save on codes 739 to 741 and LEDs 36 to 38; every other layout
    // uses 736 to 738 and LEDs 33 to 35. Lock and DestLock are the same on every layout.
    const bool audio16 = layoutId == 3;
    buttons_["Take"] = audio16 ? ButtonPlace{739, {1, 36}} : ButtonPlace{736, {1, 33}};
    buttons_["Load"] = audio16 ? ButtonPlace{740, {1, 37}} : ButtonPlace{737, {1, 34}};
    buttons_["Save"] = audio16 ? ButtonPlace{741, {1, 38}} : ButtonPlace{738, {1, 35}};
    buttons_["Lock"] = ButtonPlace{742, {1, 39}};
    buttons_["DestLock"] = ButtonPlace{743, {1, 40}};
}

std::optional<ButtonPlace> PanelTable::find(const std::string& name) const
{
    const auto found = buttons_.find(name);
    if (found == buttons_.end()) {
        return std::nullopt;
    }
    return found->second;
}

ButtonPlace PanelTable::at(const std::string& name) const
{
    const auto found = buttons_.find(name);
    // An unknown name gives code 0 and LED (0, 0) instead of failing.
    return found != buttons_.end() ? found->second : ButtonPlace{0, {0, 0}};
}

std::vector<std::pair<int, int>> PanelTable::portLeds() const
{
    std::vector<std::pair<int, int>> leds;
    for (const auto& [name, place] : buttons_) {
        // The digit test keeps "DestLock" out, since its second letter is not a digit.
        if ((name[0] == 'S' || name[0] == 'D') && std::isdigit(static_cast<unsigned char>(name[1])) != 0) {
            leds.push_back(place.led);
        }
    }
    return leds;
}

std::vector<std::pair<int, int>> PanelTable::allLeds() const
{
    std::vector<std::pair<int, int>> leds;
    for (const auto& [name, place] : buttons_) {
        leds.push_back(place.led);
    }
    return leds;
}

// Lists every code from 704 to 823 that no button in the table uses. On layout 0 that is
// everything except 704 to 727, 736 to 738, 742 and 743.
std::vector<int> PanelTable::unusedCodes() const
{
    std::vector<int> codes;
    for (int code = 704; code <= 823; ++code) {
        bool used = false;
        for (const auto& [name, place] : buttons_) {
            used = used || place.code == code;
        }
        if (!used) {
            codes.push_back(code);
        }
    }
    return codes;
}

/*
 * Checks each front-panel layout that makeFrontLayout builds against a separate PanelTable for the
 * same id, over ids 0 to 7. Each test builds the layout on RecordingPanels, so LED writes land in
 * one map keyed by (device, LED) that can be compared whole with the places the table expects. The
 * checks cover port button decoding, the function buttons, codes no button uses, port numbers
 * outside the frame, the LED clears and the LED bar. panels.clear() before each LED call leaves
 * only the writes of that one call to compare.
 */
#include <gtest/gtest.h>

#include <string>

#include "PanelTestSupport.hpp"
#include "core/FrontLayout.hpp"

namespace {

// Value 1 is a press and 0 a release, as the checks below use them; the kind is always Button, and
// timer events are built inline where needed.
FrontButtonEvent button(int code, int value = 1)
{
    return FrontButtonEvent{FrontButtonEvent::Button, code, value};
}

// Layout ids 0 to 6 and one beyond: every id without a frame of its own is the 8x8 panel.
constexpr int layoutIds[] = {0, 1, 2, 3, 4, 5, 6, 7};

// For every port on every layout: a press is exactly one of source or destination, decodes to its
// own number, and setting its LED writes that one LED and nothing else.
TEST(FrontLayoutTables, EveryPortButtonMapsToItsNumberAndItsLed)
{
    for (const int id : layoutIds) {
        RecordingPanels panels;
        const std::unique_ptr<FrontLayout> layout = makeFrontLayout(id, panels.devices());
        const PanelTable table(id);
        // ASSERT ends the test on a count mismatch, because the port loops below take their bounds
        // from the table alone.
        ASSERT_EQ(layout->sourceCount(), table.sources()) << "layout " << id;
        ASSERT_EQ(layout->destinationCount(), table.destinations()) << "layout " << id;
        for (const char kind : {'S', 'D'}) {
            const int count = kind == 'S' ? table.sources() : table.destinations();
            for (int port = 1; port <= count; ++port) {
                const std::string name = portName(kind, port);
                const ButtonPlace place = table.at(name);
                const FrontButtonEvent pressed = button(place.code);
                EXPECT_EQ(layout->isSourceButton(pressed), kind == 'S') << id << " " << name;
                EXPECT_EQ(layout->isDestinationButton(pressed), kind == 'D') << id << " " << name;
                // Example: on layout 3, D9 is code 760, so destinationNumber must return 9 for it.
                EXPECT_EQ(kind == 'S' ? layout->sourceNumber(pressed) : layout->destinationNumber(pressed),
                          port)
                    << id << " " << name;
                // Released, it is no port button at all; a timer of the same code never is one.
                EXPECT_FALSE(layout->isSourceButton(button(place.code, 0)) ||
                             layout->isDestinationButton(button(place.code, 0)));
                EXPECT_FALSE(layout->isSourceButton({FrontButtonEvent::Timer, place.code, 1}) ||
                             layout->isDestinationButton({FrontButtonEvent::Timer, place.code, 1}));

                // The map compared below holds only this call's writes, so any extra LED the
                // layout touches makes it differ.
                panels.clear();
                kind == 'S' ? layout->setSourceLed(port, 2) : layout->setDestinationLed(port, 2);
                EXPECT_EQ(panels.all(), (std::map<std::pair<int, int>, int>{{place.led, 2}}))
                    << id << " " << name;
            }
        }
    }
}

// For each layout, every function button must report its press (and its release, where the layout
// has a release test) only for its own code, and light only its own LED; every other code in 704
// to 823 must match nothing.
TEST(FrontLayoutTables, FunctionButtonsAndUnusedCodes)
{
    for (const int id : layoutIds) {
        RecordingPanels panels;
        const std::unique_ptr<FrontLayout> layout = makeFrontLayout(id, panels.devices());
        const PanelTable table(id);
        // Member function pointers let one loop run the same checks over all five buttons; a null
        // released pointer skips the release checks for buttons that have none.
        struct Function {
            const char* name;
            bool (FrontLayout::*pressed)(FrontButtonEvent) const;
            bool (FrontLayout::*released)(FrontButtonEvent) const;
            void (FrontLayout::*setLed)(int);
        };
        const Function functions[] = {
            {"Take", &FrontLayout::isTakePressed, &FrontLayout::isTakeReleased, &FrontLayout::setTakeLed},
            {"Lock", &FrontLayout::isControlLockPressed, &FrontLayout::isControlLockReleased,
             &FrontLayout::setControlLockLed},
            {"DestLock", &FrontLayout::isDestinationLockPressed, nullptr,
             &FrontLayout::setDestinationLockLed},
            {"Load", &FrontLayout::isLoadPresetPressed, nullptr, &FrontLayout::setLoadPresetLed},
            {"Save", &FrontLayout::isSavePresetPressed, nullptr, &FrontLayout::setSavePresetLed},
        };
        for (const Function& function : functions) {
            const ButtonPlace place = table.at(function.name);
            // The ->* call applies the member pointer to the layout object.
            EXPECT_TRUE((layout.get()->*function.pressed)(button(place.code))) << id << " " << function.name;
            EXPECT_FALSE((layout.get()->*function.pressed)(button(place.code, 0)));
            EXPECT_FALSE((layout.get()->*function.pressed)({FrontButtonEvent::Timer, place.code, 1}));
            if (function.released != nullptr) {
                EXPECT_TRUE((layout.get()->*function.released)(button(place.code, 0)))
                    << id << " " << function.name;
                EXPECT_FALSE((layout.get()->*function.released)(button(place.code, 1)));
            }
            panels.clear();
            (layout.get()->*function.setLed)(1);
            EXPECT_EQ(panels.all(), (std::map<std::pair<int, int>, int>{{place.led, 1}}))
                << id << " " << function.name;
        }
        // Codes the frame has no button for match no test (the 16+4 frame's 736-738 among them).
        for (const int code : table.unusedCodes()) {
            const FrontButtonEvent event = button(code);
            EXPECT_FALSE(layout->isSourceButton(event) || layout->isDestinationButton(event) ||
                         layout->isTakePressed(event) || layout->isLoadPresetPressed(event) ||
                         layout->isSavePresetPressed(event) || layout->isControlLockPressed(event) ||
                         layout->isDestinationLockPressed(event))
                << "layout " << id << " code " << code;
        }
    }
}

// Port numbers below 1 or above the frame's count must write no LED; clearPortLeds must write 0 to
// exactly the table's port LEDs, and clearSourceLeds one LED per source.
TEST(FrontLayoutTables, PortsOutsideTheFrameWriteNothingAndTheClearsCoverEveryPortLed)
{
    for (const int id : layoutIds) {
        RecordingPanels panels;
        const std::unique_ptr<FrontLayout> layout = makeFrontLayout(id, panels.devices());
        const PanelTable table(id);
        for (const int port : {-1, 0, table.sources() + 1, 300}) {
            layout->setSourceLed(port, 1);
        }
        for (const int port : {-1, 0, table.destinations() + 1, 300}) {
            layout->setDestinationLed(port, 1);
        }
        EXPECT_TRUE(panels.all().empty()) << "layout " << id;

        layout->clearPortLeds();
        std::map<std::pair<int, int>, int> expected;
        for (const auto& led : table.portLeds()) {
            expected[led] = 0;
        }
        EXPECT_EQ(panels.all(), expected) << "layout " << id;
        panels.clear();
        layout->clearSourceLeds();
        // Only the count is checked here: after clear(), the map size equals the number of
        // distinct LEDs written.
        EXPECT_EQ(static_cast<int>(panels.all().size()), table.sources()) << "layout " << id;
    }
}

// setLedBar(n) numbers the ports 1..total, sources first and then destinations: ports below n
// light 1, port n gets 2 and the rest 0. On layout 0 (8+8), n = 9 lights S1 to S8 with 1 and D1
// with 2; n = total + 1 lights every port with 1; n = 0 writes 0 everywhere.
TEST(FrontLayoutTables, TheLedBarRunsOverSourcesThenDestinations)
{
    for (const int id : layoutIds) {
        const PanelTable table(id);
        const int total = table.sources() + table.destinations();
        for (const int n : {0, 1, table.sources() + 1, total, total + 1}) {
            // Fresh panels for each n, since each expected map is compared whole.
            RecordingPanels panels;
            makeFrontLayout(id, panels.devices())->setLedBar(n);
            std::map<std::pair<int, int>, int> expected;
            for (int k = 1; k <= total; ++k) {
                const std::string name =
                    k <= table.sources() ? portName('S', k) : portName('D', k - table.sources());
                expected[table.at(name).led] = k < n ? 1 : (k == n ? 2 : 0);
            }
            EXPECT_EQ(panels.all(), expected) << "layout " << id << " n " << n;
        }
    }
}

} // namespace

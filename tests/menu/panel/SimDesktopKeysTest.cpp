/*
 * Checks that SimDesktopKeys, used as an event filter, turns desktop key events into panel key
 * records written to the feed descriptors of simulated panel devices 2 and 3, according to the
 * frame layout. Each case sends a press and a release through eventFilter, then drains both
 * descriptors and compares the "+code"/"-code" records with what the case expects. A key the
 * layout does not map is not swallowed and writes nothing. An auto-repeated mapped key is
 * swallowed but also writes nothing.
 */
#include "SimDesktopKeys.hpp"

#include <gtest/gtest.h>
#include <linux/input.h>
#include <unistd.h>

#include <QKeyEvent>
#include <cstdio>
#include <string>
#include <vector>

#include "EvdevModel.hpp"
#include "PanelTestSupport.hpp"
#include "SimMenuDevices.hpp"
#include "System/InputEvent.hpp"
#include "TempRoot.hpp"

namespace {

// The key records waiting in a FIFO, as "+code" and "-code".
std::vector<std::string> pendingKeys(int fd)
{
    std::vector<std::string> keys;
    input_event event;
    // Reads until a read returns less than one whole record, so the loop ends once no complete
    // record is left. Records of other event types are skipped.
    while (::read(fd, &event, inputEventSize) == static_cast<ssize_t>(inputEventSize)) {
        if (event.type == EV_KEY) {
            char text[16];
            // A value of 0 is a release and any other value a press, so a press of code 706
            // becomes "+706".
            std::snprintf(text, sizeof text, "%c%d", event.value != 0 ? '+' : '-', event.code);
            keys.emplace_back(text);
        }
    }
    return keys;
}

TEST(SimDesktopKeys, DesktopKeysBecomePanelRecordsOfTheFrame)
{
    ensureWidgetApplication();
    TempRoot root;
    std::string error;
    // The simulated devices are installed under the temporary root; any error text fails the test
    // before a descriptor is asked for.
    installSimMenuDevices(root.path(), error);
    ASSERT_EQ(error, "");
    const int feeder = simPanelDevice(2)->feedDescriptor();
    const int feeder3 = simPanelDevice(3)->feedDescriptor();
    struct Case {
        int layoutId;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
        bool swallowed;
        std::vector<std::string> onEvent2;
        std::vector<std::string> onEvent3;
    };
    // The layout changes the mapping. Key 9 is unmapped on layout 1 but gives 720 on layout 3.
    // Ctrl+2 goes to device 2 as 721 on layout 1, but to device 3 as 705 on layout 3. A raw 706
    // given as a Qt key is not a mapped key.
    const std::vector<Case> cases{
        {1, Qt::Key_3, Qt::NoModifier, false, true, {"+706", "-706"}, {}},
        {1, Qt::Key_2, Qt::ControlModifier, false, true, {"+721", "-721"}, {}},
        {1, Qt::Key_9, Qt::NoModifier, false, false, {}, {}},
        {3, Qt::Key_9, Qt::NoModifier, false, true, {"+720", "-720"}, {}},
        {3, Qt::Key_2, Qt::ControlModifier, false, true, {}, {"+705", "-705"}},
        {3, Qt::Key_T, Qt::NoModifier, false, true, {"+739", "-739"}, {}},
        {1, Qt::Key_Enter, Qt::KeypadModifier, false, true, {"+736", "-736"}, {}},
        {1, Qt::Key_K, Qt::NoModifier, false, true, {"+743", "-743"}, {}},
        {1, Qt::Key_L, Qt::NoModifier, false, true, {"+742", "-742"}, {}},
        {1, Qt::Key_F5, Qt::NoModifier, false, true, {"+737", "-737"}, {}},
        {1, Qt::Key_F6, Qt::NoModifier, false, true, {"+738", "-738"}, {}},
        {1, Qt::Key_3, Qt::NoModifier, true, true, {}, {}},
        {1, Qt::Key_Return, Qt::NoModifier, false, false, {}, {}},
        {1, Qt::Key_Up, Qt::NoModifier, false, false, {}, {}},
        {1, 706, Qt::NoModifier, false, false, {}, {}},
    };
    for (const Case& testCase : cases) {
        // A new filter for each case, so no state carries from one case into the next.
        SimDesktopKeys keys(testCase.layoutId, {feeder, feeder3, -1});
        bool swallowed = false;
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, testCase.key, testCase.modifiers, QString(), testCase.autoRepeat);
            // Only the release's result is kept, so the swallowed check covers the release event.
            swallowed = keys.eventFilter(nullptr, &event);
        }
        EXPECT_EQ(swallowed, testCase.swallowed) << testCase.layoutId << " key " << testCase.key;
        // pendingKeys drains the descriptor, so each case sees only the records its own events
        // wrote.
        EXPECT_EQ(pendingKeys(feeder), testCase.onEvent2) << testCase.layoutId << " key " << testCase.key;
        EXPECT_EQ(pendingKeys(feeder3), testCase.onEvent3) << testCase.layoutId << " key " << testCase.key;
    }
}

} // namespace

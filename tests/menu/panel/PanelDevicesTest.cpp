/*
 * Tests ControlPanelHandler and RotaryEncoderHandler on simulated input devices installed under a
 * temporary root. PanelDriver writes raw input_event records into them and logs LED writes. The
 * fixture starts a widget application, installs the devices and the DeviceRouter, and focuses a
 * KeyWidget, so the key events the handlers post can be read back as "+code" and "-code". The
 * tests cover the per-device code offset, dropping partial reads, LED writes and missing devices,
 * and the encoder's quick or slow detents by time stamp.
 */
#include "core/PanelDevices.hpp"

#include <gtest/gtest.h>
#include <linux/input.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "DeviceRouter.hpp"
#include "EvdevModel.hpp"
#include "MenuTestSupport.hpp"
#include "PanelDriver.hpp"
#include "PanelTestSupport.hpp"
#include "QtEventLoop.hpp"
#include "SimMenuDevices.hpp"
#include "TempRoot.hpp"

namespace {

// Writes down the keys it gets as "+code" for a press and "-code" for a release.
class KeyWidget : public QWidget {
public:
    QStringList keys;

protected:
    // Codes are Qt key values, so 68 is Qt::Key_D.
    void keyPressEvent(QKeyEvent* event) override { keys << QStringLiteral("+%1").arg(event->key()); }
    void keyReleaseEvent(QKeyEvent* event) override { keys << QStringLiteral("-%1").arg(event->key()); }
};

struct PanelDevices : testing::Test {
    // The order matters: the application must exist before any widget, the devices before the
    // handlers the tests open, and the focus must be confirmed because the posted keys go to the
    // focused widget.
    void SetUp() override
    {
        ensureWidgetApplication();
        std::string error;
        installSimMenuDevices(root.path(), error);
        ASSERT_EQ(error, "");
        DeviceRouter::instance().install();
        focus = std::make_unique<KeyWidget>();
        focus->setFocusPolicy(Qt::StrongFocus);
        focus->show();
        focus->activateWindow();
        focus->setFocus();
        ASSERT_TRUE(pumpUntil([this] { return QApplication::focusWidget() == focus.get(); }));
    }

    TempRoot root;
    // root is declared before driver, so its path exists when driver is initialised from it.
    PanelDriver driver{root.path()};
    std::unique_ptr<KeyWidget> focus;
    QStringList& keys() { return focus->keys; }
};

// Builds one raw record of exactly inputEventSize bytes with the given time stamp; records can be
// joined or cut to fake whole, batched or broken reads.
std::string record(uint16_t type, uint16_t code, int32_t value, int64_t seconds, int64_t microseconds)
{
    input_event event{};
    event.input_event_sec = static_cast<decltype(event.input_event_sec)>(seconds);
    event.input_event_usec = static_cast<decltype(event.input_event_usec)>(microseconds);
    event.type = type;
    event.code = code;
    event.value = value;
    return std::string(reinterpret_cast<const char*>(&event), inputEventSize);
}

// The second argument is the offset added to each key code: code 704 on event3, opened with 40,
// arrives as 744. A repeat (value 2) is one more press, and an MSC_SCAN record before a key record
// is skipped.
TEST_F(PanelDevices, ButtonRecordsBecomeKeysOfTheDevicesCodeRange)
{
    MessageLog log;
    ControlPanelHandler first(QStringLiteral("/dev/input/event2"), 0);
    ControlPanelHandler second(QStringLiteral("/dev/input/event3"), 40);
    ASSERT_TRUE(first.isOpen() && second.isOpen());
    EXPECT_EQ(log.lines.count(QStringLiteral("D Opened /dev/input/event3 as control panel")), 1);

    // An auto-repeat report counts as one more press; other record types are ignored.
    ASSERT_TRUE(driver.key(3, 704, 1) && driver.key(3, 704, 2) && driver.key(3, 704, 0));
    ASSERT_TRUE(pumpUntil([this] { return keys().size() == 3; }));
    ASSERT_TRUE(driver.raw(2, record(EV_MSC, MSC_SCAN, 9, 0, 0) + record(EV_KEY, 743, 1, 0, 0)));
    ASSERT_TRUE(pumpUntil([this] { return keys().size() == 4; }));
    EXPECT_EQ(keys(), (QStringList{"+744", "+744", "-744", "+743"}));
}

TEST_F(PanelDevices, ReadsThatAreNotWholeRecordsAreDropped)
{
    MessageLog log;
    ControlPanelHandler panel(QStringLiteral("/dev/input/event2"), 0);
    RotaryEncoderHandler encoder(QStringLiteral("/dev/input/event0"));
    // A record short by one byte on the panel and inputEventSize + 3 bytes on the encoder must
    // each give one warning and no keys.
    ASSERT_TRUE(driver.raw(2, record(EV_KEY, 704, 1, 0, 0).substr(1)));
    ASSERT_TRUE(driver.raw(0, std::string(inputEventSize + 3, '\0')));
    ASSERT_TRUE(pumpUntil([&log] {
        return log.lines.count(QStringLiteral("W Error reading control panel")) == 1 &&
               log.lines.count(QStringLiteral("W Error reading rotary events")) == 1;
    }));
    // The broken read is gone; the next whole record goes through.
    ASSERT_TRUE(driver.key(2, 705, 1));
    ASSERT_TRUE(pumpUntil([this] { return !keys().isEmpty(); }));
    EXPECT_EQ(keys(), QStringList{"+705"});

    // The decoders alone: nothing for an empty read, a short one or a failed one.
    std::vector<ControlPanelHandler::Key> keys;
    std::vector<int> letters;
    const std::string whole = record(EV_KEY, 704, 1, 0, 0);
    // -1 stands for a failed read; 0, 1 and inputEventSize - 1 bytes are too short for one record.
    for (const ptrdiff_t length :
         {ptrdiff_t{-1}, ptrdiff_t{0}, ptrdiff_t{1}, static_cast<ptrdiff_t>(inputEventSize - 1)}) {
        EXPECT_FALSE(
            ControlPanelHandler::decode(reinterpret_cast<const uint8_t*>(whole.data()), length, 0, keys));
        EXPECT_FALSE(encoder.decode(reinterpret_cast<const uint8_t*>(whole.data()), length, letters));
    }
    EXPECT_TRUE(keys.empty() && letters.empty());
}

TEST_F(PanelDevices, LedWritesReachTheModelAndTheLog)
{
    ControlPanelHandler panel(QStringLiteral("/dev/input/event4"), 80);
    // A successful write returns the bytes of one record; the driver log and the device model both
    // show it, the model keyed by LED number.
    EXPECT_EQ(panel.setLed(33, 1), static_cast<int>(inputEventSize));
    EXPECT_EQ(panel.setLed(17, 2), static_cast<int>(inputEventSize));
    EXPECT_EQ(driver.ledLog(), (std::vector<std::string>{"event4 33 1", "event4 17 2"}));
    EXPECT_EQ(simPanelDevice(4)->leds(), (std::map<int, int>{{17, 2}, {33, 1}}));

    // A device that is not there: a warning with the reason, no keys, LED writes fail.
    MessageLog log;
    // The warning carries the system error text of the failed open, and setLed on a closed handler
    // returns -1.
    ControlPanelHandler missing(QStringLiteral("/dev/input/event9"), 0);
    EXPECT_FALSE(missing.isOpen());
    EXPECT_EQ(log.lines.count(QStringLiteral("W Cannot open /dev/input/event9: No such file or directory")),
              1);
    EXPECT_EQ(missing.setLed(1, 1), -1);
}

// A detent is quick when it comes less than 50000 µs after the last one in the same direction:
// 49999 µs gives Q, 50000 µs gives A. Quick steps give E or Q, slow ones D or A. The first step
// after a change of direction is always slow, a gap across a second boundary is measured whole,
// and a stamp going backwards counts as quick. Stamps at the limits of long must decode without
// error.
TEST_F(PanelDevices, EncoderDetentsByTheirTimeStamps)
{
    struct Detent {
        int value;
        int64_t seconds;
        int64_t microseconds;
        int key;
    };
    struct Case {
        const char* name;
        std::vector<Detent> detents;
    };
    const std::vector<Case> cases{
        {"slow steps", {{1, 10, 0, Qt::Key_D}, {1, 10, 200000, Qt::Key_D}, {-1, 11, 0, Qt::Key_A}}},
        {"quick steps on one way",
         {{1, 10, 0, Qt::Key_D},
          {1, 10, 30000, Qt::Key_E},
          {1, 10, 60000, Qt::Key_E},
          {1, 10, 260000, Qt::Key_D}}},
        {"quick the other way",
         {{-1, 10, 0, Qt::Key_A}, {-1, 10, 49999, Qt::Key_Q}, {-1, 10, 99999, Qt::Key_A}}},
        {"a turn back is always slow first",
         {{1, 10, 0, Qt::Key_D}, {-1, 10, 10000, Qt::Key_A}, {-1, 10, 20000, Qt::Key_Q}}},
        {"quick across a second", {{1, 10, 990000, Qt::Key_D}, {1, 11, 10000, Qt::Key_E}}},
        {"time going back counts as quick", {{1, 10, 0, Qt::Key_D}, {1, 9, 0, Qt::Key_E}}},
        {"stamps at the ends of their range",
         {{1, std::numeric_limits<long>::min(), 0, Qt::Key_D},
          {1, std::numeric_limits<long>::max(), 0, Qt::Key_D},
          {1, std::numeric_limits<long>::min(), std::numeric_limits<long>::max(), Qt::Key_E},
          {1, 0, std::numeric_limits<long>::min(), Qt::Key_D}}},
    };
    for (const Case& testCase : cases) {
        RotaryEncoderHandler encoder(QStringLiteral("/dev/input/event0"));
        std::string bytes;
        std::vector<int> expected;
        for (const Detent& detent : testCase.detents) {
            // Each detent is a REL_X record followed by a SYN_REPORT with the same stamp.
            bytes += record(EV_REL, REL_X, detent.value, detent.seconds, detent.microseconds) +
                     record(EV_SYN, SYN_REPORT, 0, detent.seconds, detent.microseconds);
            expected.push_back(detent.key);
        }
        std::vector<int> keys;
        EXPECT_TRUE(encoder.decode(reinterpret_cast<const uint8_t*>(bytes.data()),
                                   static_cast<ptrdiff_t>(bytes.size()), keys));
        EXPECT_EQ(keys, expected) << testCase.name;
    }

    // Through the device: each detent a press and a release of its letter.
    RotaryEncoderHandler encoder(QStringLiteral("/dev/input/event0"));
    ASSERT_TRUE(encoder.isOpen());
    // Gaps of 30000 µs (quick, E), 200000 µs (slow, D), then a turn back (slow, A).
    ASSERT_TRUE(driver.detent(1, 5, 0) && driver.detent(1, 5, 30000) && driver.detent(1, 5, 230000) &&
                driver.detent(-1, 5, 240000));
    ASSERT_TRUE(pumpUntil([this] { return keys().size() == 8; }));
    EXPECT_EQ(keys(), (QStringList{"+68", "-68", "+69", "-69", "+68", "-68", "+65", "-65"}));
}

} // namespace

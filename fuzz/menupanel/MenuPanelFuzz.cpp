// The front panel's outside input: button and encoder records as the input devices deliver them,
// the crosspoint's status texts and button sequences. The first byte picks the frame's layout
// (bits 0-2) and what the rest is (bits 3-4): panel records, encoder records, two status texts,
// or a script of buttons, timers and status texts for the button logic. The LED devices fail the
// run on any LED the frame's buttons do not have.
#include <QCoreApplication>
#include <QString>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "core/FrontLogic.hpp"
#include "core/PanelDevices.hpp"

namespace {

// An LED device that, while learning is true, records every LED it is asked to set, and afterwards
// aborts the run on an LED outside that record or a state outside 0 to 2.
class CheckingPanel : public PanelLeds {
public:
    int setLed(int led, int state) override
    {
        if (learning) {
            allowed.insert(led);
        } else if (allowed.count(led) == 0 || state < 0 || state > 2) {
            std::abort();
        }
        // Returns 0 in both phases; in the checking phase a bad call never gets here, because
        // abort makes the fuzzer keep the input.
        return 0;
    }
    bool learning = true;
    std::set<int> allowed;
};

struct Panel {
    // Members are built in declaration order, so the three devices exist before logic is
    // constructed with their addresses.
    explicit Panel(int layoutId) : logic({&devices[0], &devices[1], &devices[2]})
    {
        // Learning is still on here, so any LED the logic sets while taking its layout is recorded
        // as allowed.
        logic.setLayout(layoutId);
        // The frame's own LEDs, learnt once from a layout of the same frame through its buttons.
        const std::unique_ptr<FrontLayout> layout =
            makeFrontLayout(layoutId, {&devices[0], &devices[1], &devices[2]});
        // Ports count from 1 up to the count inclusive, so a layout with 8 sources teaches LEDs
        // for ports 1 to 8.
        for (int port = 1; port <= layout->sourceCount(); ++port) {
            layout->setSourceLed(port, 0);
        }
        for (int port = 1; port <= layout->destinationCount(); ++port) {
            layout->setDestinationLed(port, 0);
        }
        layout->setTakeLed(0);
        layout->setControlLockLed(0);
        layout->setDestinationLockLed(0);
        layout->setLoadPresetLed(0);
        layout->setSavePresetLed(0);
        // From here on each setLed is checked against what the calls above recorded.
        for (CheckingPanel& device : devices) {
            device.learning = false;
        }
    }
    std::array<CheckingPanel, 3> devices;
    FrontLogic logic;
};

// Latin-1 maps every byte to one character, so any byte string becomes a text of the same length.
QString textOf(const uint8_t* data, size_t size)
{
    return QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Each byte is an opcode: its low three bits pick the call, and its higher bits give the call's
// parameters. Only case 3 also consumes the bytes that follow. For example, 0x83 has op % 8 = 3
// and op / 8 = 16, and bit 7 is set, so the next 16 bytes (or fewer at the end) go to
// crosspointStatusChanged.
void runScript(Panel& panel, const uint8_t* data, size_t size)
{
    size_t at = 0;
    while (at < size) {
        const uint8_t op = data[at++];
        switch (op % 8) {
        case 0:
        case 1:
        case 2: // a panel code pressed or released
            // Codes stay in 704 to 823, the range mode 0 also admits. For example, op 0x81 is 129:
            // 129 % 120 = 9 gives code 713, and bit 7 makes it a press.
            panel.logic.onButton(704 + op % 120, (op & 0x80) != 0);
            break;
        case 3: {
            const size_t length = std::min<size_t>(size - at, op / 8);
            (op & 0x80) != 0 ? panel.logic.crosspointStatusChanged(textOf(data + at, length))
                             : panel.logic.destinationPortStatusChanged(textOf(data + at, length));
            at += length;
            break;
        }
        case 4:
            // For example, op 12 has 12 % 8 = 4 and 12 / 8 % 5 = 1, so it fires
            // takeBlinkTimeoutHandler.
            switch (op / 8 % 5) {
            case 0:
                panel.logic.idleTimeoutHandler();
                break;
            case 1:
                panel.logic.takeBlinkTimeoutHandler();
                break;
            case 2:
                panel.logic.lockTimeoutHandler();
                break;
            case 3:
                panel.logic.autotakeTimeoutHandler();
                break;
            default:
                panel.logic.lockBlinkTimeoutHandler();
                break;
            }
            break;
        case 5:
            (op & 0x08) != 0 ? panel.logic.onAutotakeModeChange((op & 0x10) != 0)
                             : panel.logic.onControlLockStatusChange((op & 0x10) != 0);
            break;
        case 6:
            (op & 0x08) != 0 ? panel.logic.loadPresetMenuShowChange((op & 0x10) != 0)
                             : panel.logic.savePresetMenuShowChange((op & 0x10) != 0);
            break;
        default:
            if ((op & 0x08) != 0) {
                // The product is cut to eight bits, so op 0xF9 gives 1743 % 256 = 207.
                panel.logic.upgradeStateChanged((op & 0x10) != 0, static_cast<uint8_t>(op * 7));
            } else {
                panel.logic.operationStateChanged((op & 0x10) != 0);
            }
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

// A fresh Panel is built for each input, so no LED record or logic state carries over from one
// input to the next. For example, first byte 0x1A gives layout 2 and mode 3, which runs a script.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const int layoutId = data[0] & 0x07;
    const int mode = (data[0] >> 3) & 0x03;
    ++data;
    --size;
    Panel panel(layoutId);
    switch (mode) {
    case 0: {
        std::vector<ControlPanelHandler::Key> keys;
        ControlPanelHandler::decode(data, static_cast<ptrdiff_t>(size), 40, keys);
        for (const ControlPanelHandler::Key& key : keys) {
            // Only codes in the panel's button range reach the logic; any other decoded code is
            // dropped.
            if (key.code >= 704 && key.code <= 823) {
                panel.logic.onButton(key.code, key.pressed);
            }
        }
        break;
    }
    case 1: {
        RotaryEncoderHandler encoder(QStringLiteral("/nonexistent/event0"));
        std::vector<int> keys;
        encoder.decode(data, static_cast<ptrdiff_t>(size), keys);
        // Whatever the bytes are, the encoder may yield only these four keys.
        for (const int key : keys) {
            if (key != Qt::Key_A && key != Qt::Key_D && key != Qt::Key_E && key != Qt::Key_Q) {
                std::abort();
            }
        }
        break;
    }
    case 2: {
        // Autotake is switched on first, so both status texts reach the logic in that mode.
        panel.logic.onAutotakeModeChange(true);
        // For example, 7 bytes split into 3 for the crosspoint text and 4 for the destination
        // text.
        const size_t half = size / 2;
        panel.logic.crosspointStatusChanged(textOf(data, half));
        panel.logic.destinationPortStatusChanged(textOf(data + half, size - half));
        break;
    }
    default:
        runScript(panel, data, size);
        break;
    }
    return 0;
}

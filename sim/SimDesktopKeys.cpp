/*
 * Turns desktop key presses into the records the front panel's buttons would send on the simulated
 * input devices. installSimDesktopKeys only registers a pre-routine; once the QCoreApplication
 * exists, installOnApplication reads the front layout for the frame named by the identity EEPROM,
 * collects the feed descriptors of panel devices 2 to 4 and installs one filter object on the
 * application. For each key the filter scans codes 704-823 for the one the layout gives that role,
 * then writes an EV_KEY record and an EV_SYN record to the device owning that code.
 */
#include "SimDesktopKeys.hpp"

#include <linux/input.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QKeyEvent>

#include "EvdevModel.hpp"
#include "SimMenuDevices.hpp"
#include "System/InputEvent.hpp"
#include "core/FrontLayout.hpp"
#include "core/UidEepromAccess.hpp"
#include "hardware/FrameDescriptor.hpp"

namespace {

// The 120 codes from 704 to 823 are split into three runs of deviceCodes, one run per panel
// device.
constexpr int firstCode = 704;
constexpr int lastCode = 823;
// Code 750 belongs to device (750 - 704) / 40 = 1 and goes out on it as 750 - 40 = 710.
constexpr int deviceCodes = 40;

} // namespace

SimDesktopKeys::SimDesktopKeys(int layoutId, std::array<int, 3> feeders, QObject* parent)
    : QObject(parent), layout_(makeFrontLayout(layoutId, {nullptr, nullptr, nullptr})), feeders_(feeders)
{
}

SimDesktopKeys::~SimDesktopKeys() = default;

int SimDesktopKeys::codeOf(int key, bool control) const
{
    if (key >= Qt::Key_1 && key <= Qt::Key_9) {
        // Qt::Key_1 to Qt::Key_9 are consecutive, so Qt::Key_3 gives port 3; the lowest matching
        // code wins, and 0 means the layout has no button for that port.
        const int port = key - Qt::Key_0;
        for (int code = firstCode; code <= lastCode; ++code) {
            const FrontButtonEvent event{FrontButtonEvent::Button, code, 1};
            if (!control && layout_->isSourceButton(event) && layout_->sourceNumber(event) == port) {
                return code;
            }
            if (control && layout_->isDestinationButton(event) && layout_->destinationNumber(event) == port) {
                return code;
            }
        }
        return 0;
    }
    // Ctrl with any key other than 1-9 maps to nothing.
    if (control) {
        return 0;
    }
    // Returns the lowest code in the range whose press the given layout test accepts, or 0.
    const auto functionCode = [this](bool (FrontLayout::*test)(FrontButtonEvent) const) {
        for (int code = firstCode; code <= lastCode; ++code) {
            if ((layout_.get()->*test)(FrontButtonEvent{FrontButtonEvent::Button, code, 1})) {
                return code;
            }
        }
        return 0;
    };
    switch (key) {
    case Qt::Key_T:
    // Enter only arrives here as keypad Enter; eventFilter passes every other Enter through.
    case Qt::Key_Enter:
        return functionCode(&FrontLayout::isTakePressed);
    case Qt::Key_K:
        return functionCode(&FrontLayout::isDestinationLockPressed);
    case Qt::Key_L:
        return functionCode(&FrontLayout::isControlLockPressed);
    case Qt::Key_F5:
        return functionCode(&FrontLayout::isLoadPresetPressed);
    case Qt::Key_F6:
        return functionCode(&FrontLayout::isSavePresetPressed);
    default:
        return 0;
    }
}

bool SimDesktopKeys::feed(int code, bool pressed) const
{
    // codeOf yields only 0 or a code in 704-823, and eventFilter drops 0, so device is 0, 1 or 2
    // here.
    const int device = (code - firstCode) / deviceCodes;
    const int feeder = feeders_[static_cast<size_t>(device)];
    if (feeder < 0) {
        return false;
    }
    // Zero-initialised, so the second record is an EV_SYN with code SYN_REPORT (0), value 0 and
    // zero timestamps.
    input_event records[2]{};
    records[0].type = EV_KEY;
    records[0].code = static_cast<uint16_t>(code - device * deviceCodes);
    records[0].value = pressed ? 1 : 0;
    records[1].type = EV_SYN;
    // Both records go out in one write; true only when the whole pair was written.
    return ::write(feeder, records, 2 * inputEventSize) == static_cast<ssize_t>(2 * inputEventSize);
}

bool SimDesktopKeys::eventFilter(QObject* watched, QEvent* event)
{
    static_cast<void>(watched);
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    // The panel's own keys come back as codes of 704 and up: never ours.
    if (key->key() >= firstCode && key->key() <= lastCode) {
        return false;
    }
    // Only keypad Enter means Take; any other Enter stays a Qt key for the menu.
    const bool keypadEnter = key->key() == Qt::Key_Enter && (key->modifiers() & Qt::KeypadModifier) != 0;
    if (key->key() == Qt::Key_Enter && !keypadEnter) {
        return false;
    }
    const int code = codeOf(key->key(), (key->modifiers() & Qt::ControlModifier) != 0);
    if (code == 0) {
        return false;
    }
    // Repeats and releases are consumed as well, so the menu never sees a key that maps to a panel
    // code.
    if (!key->isAutoRepeat()) {
        feed(code, event->type() == QEvent::KeyPress);
    }
    return true;
}

namespace {

int layoutOfIdentity()
{
    UidEepromAccess access;
    if (access.open() != 0) {
        // Layout 0 is used when the EEPROM cannot be opened or its part number has no frame
        // descriptor.
        return 0;
    }
    const FrameDescriptor* frame = findFrameDescriptor(PartNumber(access.readVariantId()));
    access.close();
    return frame != nullptr ? frame->frontLayoutId() : 0;
}

void installOnApplication()
{
    std::array<int, 3> feeders{-1, -1, -1};
    for (int index = 0; index < 3; ++index) {
        if (const std::shared_ptr<EvdevModel> model = simPanelDevice(index + 2)) {
            // Panel devices 2, 3 and 4 fill feeders 0-2; a missing device leaves -1, and feed then
            // writes nothing for its codes.
            feeders[static_cast<size_t>(index)] = model->feedDescriptor();
        }
    }
    QCoreApplication* application = QCoreApplication::instance();
    // The filter is parented to the application, so it lives as long as the application.
    application->installEventFilter(new SimDesktopKeys(layoutOfIdentity(), feeders, application));
}

} // namespace

void installSimDesktopKeys()
{
    // Qt runs the pre-routine when the QCoreApplication is constructed, so this has to be called
    // before that.
    qAddPreRoutine(installOnApplication);
}

/*
 * Turns kernel input records from the button panels and the rotary encoder into Qt key events
 * posted to the widget that has focus. Each handler opens its node through the platform's table,
 * makes it non-blocking, and lets a socket notifier call processEvent when data arrives. Each read
 * takes at most inputEventBatch records, which decode turns into keys. The panel handler also
 * writes LED records back to its device. The encoder handler keeps the last direction and time
 * stamp between reads to tell single steps from quick ones.
 */
#include "core/PanelDevices.hpp"

#include <fcntl.h>

#include <QApplication>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "System/SystemCalls.hpp"

namespace {

constexpr uint16_t evSyn = EV_SYN;
constexpr uint16_t evKey = EV_KEY;
constexpr uint16_t evRel = EV_REL;
constexpr uint16_t relX = REL_X;
// Two detents less than 0.05 s apart make a quick step.
constexpr int64_t quickStepMicroseconds = 50000;

bool wholeRecords(ptrdiff_t length)
{
    // An error return, zero bytes, or a part record such as two and a half records' worth all
    // fail.
    return length >= 1 && static_cast<size_t>(length) % inputEventSize == 0;
}

input_event recordAt(const uint8_t* bytes, size_t index)
{
    input_event event;
    // The record is copied out rather than cast, so the buffer's alignment does not matter.
    std::memcpy(&event, bytes + index * inputEventSize, inputEventSize);
    return event;
}

void postToFocus(QEvent::Type type, int key)
{
    QWidget* focus = QApplication::focusWidget();
    // With no focus widget, the key is dropped.
    if (focus == nullptr) {
        return;
    }
    // Qt owns the posted event and delivers it from the event loop, after processEvent returns.
    QCoreApplication::postEvent(focus, new QKeyEvent(type, key, Qt::NoModifier, QString()));
}

// Opened through the platform's table, then made non-blocking; -1 on failure, nothing open.
template <typename Device, typename Open> int openDevice(Device& device, Open open)
{
    if (open() != 0) {
        return -1;
    }
    if (device.setNonBlocking() != 0) {
        // errno is kept across the close, so the caller's warning names the non-blocking failure.
        const int error = errno;
        device.close();
        errno = error;
        return -1;
    }
    return 0;
}

ptrdiff_t readBatch(FileDescriptorReadWrite& device, uint8_t* buffer)
{
    return device.read(buffer, inputEventSize * inputEventBatch);
}

} // namespace

ControlPanelHandler::ControlPanelHandler(const QString& devicePath, int keyOffset, QObject* parent)
    : QObject(parent), keyOffset_(keyOffset)
{
    const QByteArray name = devicePath.toLocal8Bit();
    // A descriptor of 0 also counts as failure.
    if (openDevice(device_, [&] { return device_.open(name.constData()); }) != 0 || device_.getFd() < 1) {
        qWarning("Cannot open %s: %s", name.constData(), std::strerror(errno));
        device_.close();
        return;
    }
    qDebug("Opened %s as control panel", name.constData());
    // A failed open makes no notifier, so processEvent is never called for that device.
    notifier_ = std::make_unique<QSocketNotifier>(device_.getFd(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, &ControlPanelHandler::processEvent);
}

ControlPanelHandler::~ControlPanelHandler()
{
    // The notifier goes first, while the descriptor it watches is still open.
    notifier_.reset();
}

int ControlPanelHandler::setLed(int led, int state)
{
    // Returns -1 for a panel that did not open; otherwise, the write's own result.
    if (!device_.isOpen()) {
        return -1;
    }
    input_event event{};
    event.type = EV_LED;
    event.code = static_cast<uint16_t>(led);
    event.value = state;
    return device_.write(&event, inputEventSize);
}

bool ControlPanelHandler::decode(const uint8_t* bytes, ptrdiff_t length, int keyOffset,
                                 std::vector<Key>& keys)
{
    if (!wholeRecords(length)) {
        return false;
    }
    for (size_t index = 0; index < static_cast<size_t>(length) / inputEventSize; ++index) {
        const input_event event = recordAt(bytes, index);
        // Auto-repeat reports (value 2) count as presses.
        if (event.type == evKey) {
            // Each key record gives code plus offset: code 10 with offset 704 becomes 714. Records
            // of other types, sync included, are skipped.
            keys.push_back(Key{static_cast<int>(event.code) + keyOffset, event.value != 0});
        }
    }
    return true;
}

void ControlPanelHandler::processEvent()
{
    uint8_t buffer[inputEventSize * inputEventBatch];
    const ptrdiff_t length = readBatch(device_, buffer);
    std::vector<Key> keys;
    // A failed read (-1 on the non-blocking device) also ends here, with a warning.
    if (!decode(buffer, length, keyOffset_, keys)) {
        qWarning("Error reading control panel");
        return;
    }
    for (const Key& key : keys) {
        postToFocus(key.pressed ? QEvent::KeyPress : QEvent::KeyRelease, key.code);
    }
}

RotaryEncoderHandler::RotaryEncoderHandler(const QString& devicePath, QObject* parent) : QObject(parent)
{
    const QByteArray name = devicePath.toLocal8Bit();
    if (openDevice(device_, [&] { return device_.open(name.constData(), File::ReadOnly); }) != 0 ||
        device_.getFd() < 1) {
        qWarning("Cannot open %s: %s", name.constData(), std::strerror(errno));
        device_.close();
        return;
    }
    qDebug("Opened %s as rotary encoder device", name.constData());
    notifier_ = std::make_unique<QSocketNotifier>(device_.getFd(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, &RotaryEncoderHandler::processEvent);
}

RotaryEncoderHandler::~RotaryEncoderHandler()
{
    notifier_.reset();
}

namespace {

// The records' time stamps are the driver's to fill: far-apart ones must not overflow.
int64_t saturatingDifference(int64_t later, int64_t earlier)
{
    int64_t difference = 0;
    if (__builtin_sub_overflow(later, earlier, &difference)) {
        return later < earlier ? INT64_MIN : INT64_MAX;
    }
    return difference;
}

} // namespace

bool RotaryEncoderHandler::decode(const uint8_t* bytes, ptrdiff_t length, std::vector<int>& keys)
{
    if (!wholeRecords(length)) {
        return false;
    }
    for (size_t index = 0; index < static_cast<size_t>(length) / inputEventSize; ++index) {
        const input_event event = recordAt(bytes, index);
        if (event.type == evRel && event.code == relX) {
            // A movement record only sets the direction; the key is made at the next sync record.
            direction_ = event.value;
            continue;
        }
        if (event.type != evSyn) {
            continue;
        }
        const int64_t seconds = event.input_event_sec;
        const int64_t microseconds = event.input_event_usec;
        int64_t secondDifference = saturatingDifference(seconds, lastSeconds_);
        int64_t microsecondDifference = saturatingDifference(microseconds, lastMicroseconds_);
        // A negative microsecond part borrows a second: 5.020000 after 4.990000 gives 1 and
        // -970000, then 0 and 30000, which is a quick step.
        if (microsecondDifference < 0 && secondDifference > INT64_MIN) {
            microsecondDifference += 1000000;
            --secondDifference;
        }
        lastSeconds_ = seconds;
        lastMicroseconds_ = microseconds;
        // A time stamp earlier than the previous one also counts as quick.
        const bool quick =
            (secondDifference == 0 && microsecondDifference < quickStepMicroseconds) || secondDifference < 0;
        // Only a step in the last single step's direction can be quick; after a reversal or a
        // pause, a single step is made and becomes the new direction.
        if (quick && direction_ == lastDirection_) {
            // Direction 1 gives E or D; any other value gives Q or A.
            keys.push_back(direction_ == 1 ? Qt::Key_E : Qt::Key_Q);
        } else {
            keys.push_back(direction_ == 1 ? Qt::Key_D : Qt::Key_A);
            lastDirection_ = direction_;
        }
    }
    return true;
}

void RotaryEncoderHandler::postKey(int key)
{
    // Each encoder key is a press followed at once by its release.
    postToFocus(QEvent::KeyPress, key);
    postToFocus(QEvent::KeyRelease, key);
}

void RotaryEncoderHandler::processEvent()
{
    uint8_t buffer[inputEventSize * inputEventBatch];
    const ptrdiff_t length = readBatch(device_, buffer);
    std::vector<int> keys;
    if (!decode(buffer, length, keys)) {
        qWarning("Error reading rotary events");
        return;
    }
    for (const int key : keys) {
        postKey(key);
    }
}

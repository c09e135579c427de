#pragma once

#include <linux/input.h>

#include <QObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "FileDescriptor/DeviceFile.hpp"
#include "FileDescriptor/File.hpp"
#include "System/InputEvent.hpp"

class QSocketNotifier;

// At most this many records are taken per wake-up.
constexpr size_t inputEventBatch = 64;

// Where a layout writes a button LED: one panel device. 0 off, 1 on, 2 blinking. The write's
// result goes back; callers ignore it.
class PanelLeds {
public:
    virtual ~PanelLeds() = default;
    virtual int setLed(int led, int state) = 0;
};

// One button panel (/dev/input/event2 to event4): its button records become key presses and
// releases of code + offset for the focus widget, and it takes the button LEDs. GUI thread.
class ControlPanelHandler : public QObject, public PanelLeds {
    Q_OBJECT

public:
    ControlPanelHandler(const QString& devicePath, int keyOffset, QObject* parent = nullptr);
    ~ControlPanelHandler() override;

    bool isOpen() const { return device_.isOpen(); }
    int setLed(int led, int state) override;

    // The key codes of one read's bytes, each with whether it is a press; false for a read that
    // is empty or not whole records (nothing then).
    struct Key {
        int code;
        bool pressed;
    };
    static bool decode(const uint8_t* bytes, ptrdiff_t length, int keyOffset, std::vector<Key>& keys);

public slots:
    void processEvent();

private:
    // Read-write without creating: a missing node stays missing.
    DeviceFile device_;
    std::unique_ptr<QSocketNotifier> notifier_;
    int keyOffset_;
};

// The rotary encoder (/dev/input/event0): each detent becomes a letter key for the focus widget;
// D or A one step, E or Q for quick steps on in one direction. GUI thread.
class RotaryEncoderHandler : public QObject {
    Q_OBJECT

public:
    explicit RotaryEncoderHandler(const QString& devicePath, QObject* parent = nullptr);
    ~RotaryEncoderHandler() override;

    bool isOpen() const { return device_.isOpen(); }
    // The keys of one read's bytes, in order; false for a read that is empty or not whole
    // records (nothing then, the state unchanged).
    bool decode(const uint8_t* bytes, ptrdiff_t length, std::vector<int>& keys);
    static void postKey(int key);

public slots:
    void processEvent();

private:
    File device_;
    std::unique_ptr<QSocketNotifier> notifier_;
    int direction_ = 0;
    int lastDirection_ = 0;
    int64_t lastSeconds_ = 0;
    int64_t lastMicroseconds_ = 0;
};

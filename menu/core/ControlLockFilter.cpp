/*
 * Sorts each key press and release into passed, swallowed or handed to FrontLogic, using four
 * flags that the slots below copy from status signals. Disconnected or upgrading swallows every
 * key. Standby turns a Return press into wakeUpAction and swallows the rest. A control lock passes
 * only controlLockCode. Otherwise codes firstPanelCode to lastPanelCode go to FrontLogic and every
 * other key reaches its receiver.
 */
#include "core/ControlLockFilter.hpp"

#include <QKeyEvent>

#include "core/FrontLogic.hpp"

ControlLockFilter::ControlLockFilter(FrontLogic* logic, QObject* parent) : QObject(parent), logic_(logic)
{
}

bool ControlLockFilter::eventFilter(QObject* watched, QEvent* event)
{
    static_cast<void>(watched);
    const QEvent::Type type = event->type();
    // Non-key events pass untouched whatever the flags say.
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) {
        return false;
    }
    if (!connected_ || upgrading_) {
        return true;
    }
    const bool pressed = type == QEvent::KeyPress;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (standby_) {
        if (pressed && key == Qt::Key_Return) {
            emit wakeUpAction();
        }
        return true;
    }
    // Both press and release of the lock button reach FrontLogic, which times the hold; any other
    // key, a release included, raises the warning.
    if (controlLocked_) {
        if (key == controlLockCode) {
            if (logic_ != nullptr) {
                logic_->onButton(key, pressed);
            }
        } else {
            emit lockedWarningAction();
        }
        return true;
    }
    if (key >= firstPanelCode && key <= lastPanelCode) {
        if (logic_ != nullptr) {
            logic_->onButton(key, pressed);
        }
        return true;
    }
    return false;
}

void ControlLockFilter::lockedStatusChanged(bool locked)
{
    controlLocked_ = locked;
}

void ControlLockFilter::connectionStatusChanged(bool connected)
{
    connected_ = connected;
}

void ControlLockFilter::operationStatusChanged(bool standby)
{
    standby_ = standby;
}

void ControlLockFilter::upgradeStateChanged(bool upgrading, uint8_t progress)
{
    static_cast<void>(progress);
    upgrading_ = upgrading;
}

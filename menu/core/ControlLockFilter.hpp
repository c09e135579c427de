#pragma once

#include <QObject>
#include <cstdint>

class FrontLogic;

// The application's key gate: panel buttons go to the button logic, other keys to the focus
// widget, and nothing passes while disconnected, updating, in standby or control-locked
// (except the Control lock button itself). GUI thread.
class ControlLockFilter : public QObject {
    Q_OBJECT

public:
    static constexpr int firstPanelCode = 704;
    static constexpr int lastPanelCode = 823;
    static constexpr int controlLockCode = 742;

    explicit ControlLockFilter(FrontLogic* logic, QObject* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void lockedWarningAction();
    void wakeUpAction();

public slots:
    void lockedStatusChanged(bool locked);
    void connectionStatusChanged(bool connected);
    void operationStatusChanged(bool standby);
    void upgradeStateChanged(bool upgrading, uint8_t progress);

private:
    FrontLogic* logic_;
    bool controlLocked_ = false;
    bool connected_ = false;
    bool standby_ = false;
    bool upgrading_ = false;
};

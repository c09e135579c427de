#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <memory>

#include "core/FrontLayout.hpp"

class PanelLeds;

// The button panel's dialogue: pick a source, pick or toggle destinations, Take; the
// destination-lock dialogue; preset load and save by number; the control-lock and autotake
// toggles (Control lock or Take held). It sends nothing itself: its signals carry ready
// request texts, and the crosspoint's status texts come back through its slots. GUI thread.
class FrontLogic : public QObject {
    Q_OBJECT

public:
    static constexpr int maxPorts = 48;

    enum TimerId {
        IdleTimer = 0,
        TakeBlinkTimer = 1,
        ControlLockHoldTimer = 2,
        AutotakeHoldTimer = 3,
        LockBlinkTimer = 4
    };
    struct Intervals {
        int idleMs = 3000;
        int takeBlinkMs = 100;
        int controlLockHoldMs = 1500;
        int autotakeHoldMs = 1500;
        int lockBlinkMs = 100;
    };

    explicit FrontLogic(const std::array<PanelLeds*, 3>& devices, QObject* parent = nullptr);
    FrontLogic(const std::array<PanelLeds*, 3>& devices, const Intervals& intervals,
               QObject* parent = nullptr);
    ~FrontLogic() override;

    // Makes the layout of the frame row's layout id (2 to 6; the 8x8 panel for any other).
    void setLayout(int layoutId);
    // A panel key code (704-823) pressed or released.
    void onButton(int code, bool pressed);

    // For tests and the program's checks.
    const FrontLayout* layout() const { return layout_.get(); }
    int state() const { return state_; }
    bool timerActive(TimerId id) const;
    int connectedSource(int destination) const;
    bool destinationLocked(int destination) const;

signals:
    void connectCrosspoint(const QString& text);
    void lockDestination(const QString& text);
    void unlockDestination(const QString& text);
    void preselectAction(const QString& action);
    void controlLockStatusChanged(bool locked);
    void autotakeModeChanged(bool autotake);
    void loadPresetButtonPushed();
    void savePresetButtonPushed();
    void loadPresetNumberButtonPushed(int n);
    void savePresetNumberButtonPushed(int n);
    void presetSave(int n);
    void presetLoad(int n);
    void loadPresetLeaveMode();
    void savePresetLeaveMode();
    void loadPresetTimeout();
    void savePresetTimeout();

public slots:
    void crosspointStatusChanged(const QString& text);
    void destinationPortStatusChanged(const QString& text);
    void connectionStatusChanged(bool connected);
    void operationStateChanged(bool standby);
    void upgradeStateChanged(bool upgrading, uint8_t progress);
    void onControlLockStatusChange(bool locked);
    void onAutotakeModeChange(bool autotake);
    void idleTimeoutHandler();
    void takeBlinkTimeoutHandler();
    void lockTimeoutHandler();
    void autotakeTimeoutHandler();
    void lockBlinkTimeoutHandler();
    void loadPresetMenuShowChange(bool shown);
    void savePresetMenuShowChange(bool shown);

private:
    void dispatch(FrontButtonEvent event);
    void crosspointMachine(FrontButtonEvent event);
    void autotakeMachine(FrontButtonEvent event);
    void timerFired(int timer);

    void takeCrosspoint();
    void takeLocks();
    void goIdle();
    void selectSource(int source);
    void showDestination(int destination);
    void selectDestination(int destination);
    void toggleDestination(int destination);
    void selectAllDestinations();
    void enterLockMode();
    void togglePendingLock(int destination);
    void takeFlash();
    void leavePresetModes();
    bool presetButtons(FrontButtonEvent event);
    void loadPreset(int n);
    void savePreset(int n);
    void autotakeDisplay();
    void emitPresetTimeouts();
    void restoreFunctionLeds();
    bool presetMode() const { return loadPresetMode_ || savePresetMode_; }
    // 0 for a destination outside the frame.
    int connectedOf(int destination) const;
    bool lockedOf(int destination) const;

    std::array<PanelLeds*, 3> devices_;
    std::unique_ptr<FrontLayout> layout_;
    bool controlLocked_ = false;
    bool autotake_ = false;
    bool upgradeShown_ = false;
    int state_ = 0;
    QTimer idleTimer_;
    QTimer takeBlinkTimer_;
    QTimer controlLockHoldTimer_;
    QTimer autotakeHoldTimer_;
    QTimer lockBlinkTimer_;
    int destinations_ = 0;
    int sources_ = 0;
    std::array<bool, maxPorts> locked_{};
    std::array<bool, maxPorts> pendingLocks_{};
    std::array<int, maxPorts> connected_{};
    std::array<int, maxPorts> pending_{};
    int selected_ = 0;
    bool savePresetMode_ = false;
    bool loadPresetMode_ = false;
};

// The source number of one part of a connection status text: "0" none, else the decimal number
// after the first character; 0 for anything else, negative numbers and numbers that do not fit.
int sourceOfStatusPart(const QString& part);

#pragma once

#include <QTimer>
#include <cstdint>
#include <memory>

#include "core/Qx3Property.hpp"
#include "core/Qx3Sink.hpp"
#include "screens/MyWidget.hpp"

class NetworkAddressSource;
class PresetManager;
class Qx3Manager;
class Screen;
class ScreenChoose;
class ScreenConfirmLoadPreset;
class ScreenConfirmSavePreset;
class Game;
class Game2;
class ScreenEdidSaver;
class ScreenEdidSwitcher;
class ScreenEdidViewer;
class ScreenEnterStandby;
class ScreenFail;
class ScreenLoadPreset;
class ScreenPresetWarning;
class ScreenReconnecting;
class ScreenResetToFactoryDefaults;
class ScreenRoot;
class ScreenSavePreset;
class ScreenSetDate;
class ScreenSetIp;
class ScreenSetTime;
class ScreenSlider;
class ScreenWarning;
class ScreenWheel;
class StyledLabel;
class VariantManager;

// The menu's main window: owns every shared screen and puts the status screens (booting,
// reconnecting, boot failure, upgrading, locked panel) and the device's messages over the menu.
class Pool : public MyWidget, public Qx3Sink {
    Q_OBJECT
public:
    struct Intervals {
        int lockedWarningMs = 3000;
        int messageMs = 3000;
        int failRefreshMs = 10000;
    };
    struct Services {
        Qx3Manager* qx3 = nullptr;
        PresetManager* presets = nullptr;
        VariantManager* variant = nullptr;
        Intervals intervals;
    };

    // The program's one, made on first use with the services set before; destroy() ends it
    // while the application still exists (widgets must not outlive it).
    static Pool& instance();
    static void destroy();
    static void setInstanceServices(const Services& services);

    Pool();
    explicit Pool(const Services& services);
    ~Pool() override;

    void buildScreens();
    void setAddressSource(std::unique_ptr<NetworkAddressSource> source);
    // The boot-failure text for the addresses the source reports now.
    QString failText() const;

    void onChange(const QString& key, const QString& value) override;

    ScreenReconnecting* bootScreen() const { return bootScreen_; }
    ScreenFail* failScreen() const { return failScreen_; }
    ScreenWarning* lockedWarning() const { return lockedWarning_; }
    ScreenWarning* upgradeScreen() const { return upgradeScreen_; }
    StyledLabel* messageLabel() const { return messageLabel_; }
    StyledLabel* startText() const { return startText_; }
    ScreenRoot* rootPage() const { return rootPage_; }
    bool failRefreshRunning() const { return failRefreshTimerId_ != 0; }
    bool lockedWarningCounting() const { return lockedWarningTimer_.isActive(); }

    // The shared screens, set by buildScreens.
    static ScreenChoose* chooseScreen;
    static ScreenSlider* sliderScreen;
    static ScreenSetDate* setDateScreen;
    static ScreenSetIp* setIpScreen;
    static ScreenSetTime* setTimeScreen;
    static ScreenWheel* wheelScreen;
    static ScreenEdidViewer* edidViewerScreen;
    static ScreenEdidSwitcher* edidSwitcherScreen;
    static ScreenEdidSaver* edidSaverScreen;
    static ScreenResetToFactoryDefaults* resetToFactoryDefaultsScreen;
    static ScreenEnterStandby* enterStandbyScreen;
    static ScreenLoadPreset* loadPresetScreen;
    static ScreenConfirmLoadPreset* confirmLoadPresetScreen;
    static ScreenPresetWarning* presetWarningScreen;
    static ScreenSavePreset* savePresetScreen;
    static ScreenConfirmSavePreset* confirmSavePresetScreen;
    static Game* game;
    static Game2* game2;

public slots:
    void connectionStateChanged(bool connected);
    void lockedWarningAction();
    void preselectAction(const QString& action);
    void upgradeStateChanged(bool upgrading, uint8_t progress);
    void factoryDefaultButtonPushed();
    void loadPresetButtonPushed();
    void loadPresetNumberButtonPushed(int n);
    void loadPresetTakePressed(int n);
    void loadPresetLeaveMode();
    void loadPresetTimeout();
    void savePresetButtonPushed();
    void savePresetNumberButtonPushed(int n);
    void savePresetTakePressed(int n);
    void savePresetLeaveMode();
    void savePresetTimeout();
    void connectionTimeoutExpired();
    void menuEntriesReady();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // Sizes the message popup for its text: full width before height.
    void fitMessage();
    PresetManager& presets() const;
    void stopFailRefresh();
    // Hides a status screen; when it leaves the top, each status screen it uncovers is judged
    // again by its own condition, since its hideMe went unheard while it was covered.
    void hideStatusScreen(Screen* screen);

    Services services_;
    std::unique_ptr<NetworkAddressSource> addresses_;
    StyledLabel* startText_;
    ScreenWarning* lockedWarning_ = nullptr;
    QTimer lockedWarningTimer_;
    ScreenWarning* upgradeScreen_ = nullptr;
    Qx3Property messageProperty_;
    StyledLabel* messageLabel_ = nullptr;
    QTimer messageTimer_;
    ScreenReconnecting* bootScreen_ = nullptr;
    ScreenFail* failScreen_ = nullptr;
    ScreenRoot* rootPage_ = nullptr;
    bool loadPresetNumberChosen_ = false;
    bool savePresetNumberChosen_ = false;
    int failRefreshTimerId_ = 0;
    bool connected_ = false;
};

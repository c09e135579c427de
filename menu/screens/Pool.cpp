/*
 * Builds the menu's 320 by 240 main window, creates every shared screen into the class's static
 * pointers, and stacks status screens over the menu as the connection, boot, upgrade and lock
 * states change. At build time the boot screen goes over the root page. connectionStateChanged
 * removes it when no root entries are pending, and menuEntriesReady removes it when they finish. A
 * connection timeout swaps it for the fail screen, whose address text a repeating timer refreshes
 * until the connection returns. The preset slots hide and show their dialog screens and remember
 * whether a number was chosen; onChange pops device messages up for a set time.
 */
#include "screens/Pool.hpp"

#include <QBoxLayout>
#include <QTimerEvent>
#include <algorithm>

#include "core/PresetManager.hpp"
#include "core/PropertyCatalogue.hpp"
#include "core/Qx3Manager.hpp"
#include "screens/EdidScreens.hpp"
#include "screens/Games.hpp"
#include "screens/NavigationManager.hpp"
#include "screens/NetworkAddressSource.hpp"
#include "screens/PresetDialogs.hpp"
#include "screens/PresetScreens.hpp"
#include "screens/ScreenChoose.hpp"
#include "screens/ScreenRoot.hpp"
#include "screens/ScreenSlider.hpp"
#include "screens/ScreenWarning.hpp"
#include "screens/ScreenWheelEditors.hpp"
#include "screens/Style.hpp"
#include "screens/StyledLabel.hpp"

ScreenChoose* Pool::chooseScreen = nullptr;
ScreenSlider* Pool::sliderScreen = nullptr;
ScreenSetDate* Pool::setDateScreen = nullptr;
ScreenSetIp* Pool::setIpScreen = nullptr;
ScreenSetTime* Pool::setTimeScreen = nullptr;
ScreenWheel* Pool::wheelScreen = nullptr;
ScreenEdidViewer* Pool::edidViewerScreen = nullptr;
ScreenEdidSwitcher* Pool::edidSwitcherScreen = nullptr;
ScreenEdidSaver* Pool::edidSaverScreen = nullptr;
ScreenResetToFactoryDefaults* Pool::resetToFactoryDefaultsScreen = nullptr;
ScreenEnterStandby* Pool::enterStandbyScreen = nullptr;
ScreenLoadPreset* Pool::loadPresetScreen = nullptr;
ScreenConfirmLoadPreset* Pool::confirmLoadPresetScreen = nullptr;
ScreenPresetWarning* Pool::presetWarningScreen = nullptr;
ScreenSavePreset* Pool::savePresetScreen = nullptr;
ScreenConfirmSavePreset* Pool::confirmSavePresetScreen = nullptr;
Game* Pool::game = nullptr;
Game2* Pool::game2 = nullptr;

namespace {
// Read by instance() only when it first makes the window; set these before that first call,
// because later changes reach no existing window.
Pool::Services instanceServices;
} // namespace

void Pool::setInstanceServices(const Services& services)
{
    instanceServices = services;
}

namespace {
// A heap pointer rather than a function static, so destroy() can end the window while the
// application still exists.
Pool* programPool = nullptr;
} // namespace

Pool& Pool::instance()
{
    if (programPool == nullptr) {
        // The first call builds the window with whatever services were set; later calls return
        // that same window until destroy().
        programPool = new Pool(instanceServices);
    }
    return *programPool;
}

void Pool::destroy()
{
    delete programPool;
    // Reset so that a later instance() builds a new window instead of returning a deleted one.
    programPool = nullptr;
}

Pool::Pool() : Pool(Services{})
{
}

Pool::Pool(const Services& services)
    : MyWidget(nullptr, Qt::FramelessWindowHint), Qx3Sink(services.qx3), services_(services),
      addresses_(std::make_unique<NetworkAddressSource>())
{
    setGeometry(0, 0, 320, 240);
    startText_ = new StyledLabel(this);
    startText_->setText(QStringLiteral("The matrix is about to start."));
    startText_->setStyleSheet(QString::fromLatin1(Style::DialogMessage));
    auto* column = new QVBoxLayout();
    column->addStretch(1);
    column->addWidget(startText_, 0, Qt::AlignHCenter | Qt::AlignVCenter);
    column->addStretch(1);
    auto* row = new QHBoxLayout(this);
    row->addStretch(1);
    row->addLayout(column);
    row->addStretch(1);

    // Single-shot: the locked warning and the message each stay for one interval after their last
    // trigger, because start() restarts a running timer.
    lockedWarningTimer_.setSingleShot(true);
    lockedWarningTimer_.setInterval(services.intervals.lockedWarningMs);
    messageTimer_.setSingleShot(true);
    messageTimer_.setInterval(services.intervals.messageMs);
    setVisible(true);
}

Pool::~Pool()
{
    stopFailRefresh();
    // Lists that go while still waiting report their end on the way out: not to this window.
    if (rootPage_ != nullptr) {
        disconnect(rootPage_, nullptr, this, nullptr);
    }
    // The shared screens go with this window.
    chooseScreen = nullptr;
    // Each of these was made with this window as parent and is freed with its children; nulling
    // them keeps the statics from pointing at freed screens.
    sliderScreen = nullptr;
    setDateScreen = nullptr;
    setIpScreen = nullptr;
    setTimeScreen = nullptr;
    wheelScreen = nullptr;
    edidViewerScreen = nullptr;
    edidSwitcherScreen = nullptr;
    edidSaverScreen = nullptr;
    resetToFactoryDefaultsScreen = nullptr;
    enterStandbyScreen = nullptr;
    loadPresetScreen = nullptr;
    confirmLoadPresetScreen = nullptr;
    presetWarningScreen = nullptr;
    savePresetScreen = nullptr;
    confirmSavePresetScreen = nullptr;
    game = nullptr;
    game2 = nullptr;
}

PresetManager& Pool::presets() const
{
    return services_.presets != nullptr ? *services_.presets : PresetManager::instance();
}

void Pool::setAddressSource(std::unique_ptr<NetworkAddressSource> source)
{
    // A null source is ignored, so addresses_ is never null and failText can always call it.
    if (source != nullptr) {
        addresses_ = std::move(source);
    }
}

void Pool::buildScreens()
{
    Qx3Manager* qx3 = services_.qx3;
    chooseScreen = new ScreenChoose(this, qx3);
    sliderScreen = new ScreenSlider(this, qx3);
    setDateScreen = new ScreenSetDate(this, qx3);
    setIpScreen = new ScreenSetIp(this, qx3);
    setTimeScreen = new ScreenSetTime(this, qx3);
    wheelScreen = new ScreenWheel(this, qx3);
    edidViewerScreen = new ScreenEdidViewer(this, qx3);
    edidSwitcherScreen = new ScreenEdidSwitcher(this, qx3);
    edidSaverScreen = new ScreenEdidSaver(this, qx3);
    resetToFactoryDefaultsScreen = new ScreenResetToFactoryDefaults(this, qx3);
    enterStandbyScreen = new ScreenEnterStandby(this, qx3);
    confirmLoadPresetScreen = new ScreenConfirmLoadPreset(this, qx3);
    loadPresetScreen =
        new ScreenLoadPreset(this, confirmLoadPresetScreen, services_.presets, services_.variant, qx3);
    presetWarningScreen = new ScreenPresetWarning(this);
    confirmSavePresetScreen = new ScreenConfirmSavePreset(this, services_.presets, qx3);
    savePresetScreen =
        new ScreenSavePreset(this, confirmSavePresetScreen, services_.presets, services_.variant, qx3);
    loadPresetScreen->setTitle(QStringLiteral("Load Preset"));
    savePresetScreen->setTitle(QStringLiteral("Save Preset"));

    bootScreen_ = new ScreenReconnecting(this);
    bootScreen_->setTitle(QStringLiteral("Booting..."));
    bootScreen_->setText(QStringLiteral("Please wait..."));
    failScreen_ = new ScreenFail(this);
    failScreen_->setTitle(QStringLiteral("Booting Failed"));
    // connectionTimeoutExpired overwrites this text with failText() before it shows the screen.
    failScreen_->setText(
        QStringLiteral("Download log files:\n\thttp://ip/log\nFirmware upgrade:\n\thttp://ip/firmware"));
    lockedWarning_ = new ScreenWarning(this, false, false);
    lockedWarning_->setTitle(QStringLiteral("Warning"));
    lockedWarning_->setText(QStringLiteral("Front panel is locked."));
    // When its time runs out, the warning is hidden only if it is still on top; otherwise
    // hideStatusScreen judges it again once it is uncovered, by which time its timer has stopped.
    connect(&lockedWarningTimer_, &QTimer::timeout, this, [this] { hideStatusScreen(lockedWarning_); });
    upgradeScreen_ = new ScreenWarning(this, false, false);
    upgradeScreen_->setTitle(QStringLiteral("Upgrading..."));
    upgradeScreen_->setText(QStringLiteral("Please wait while upgrading."));

    // The property whose changes onChange turns into popups; its node is opened on connect and
    // closed on disconnect.
    messageProperty_ = propLcdMessage;
    messageLabel_ = new StyledLabel(this);
    messageLabel_->hide();
    messageLabel_->setStyleSheet(QString::fromLatin1(Style::StatusBox));
    messageLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    messageLabel_->setMaximumSize(300, 220);
    messageLabel_->setMinimumWidth(100);
    messageLabel_->setContentsMargins(15, 10, 15, 10);
    messageLabel_->setWordWrap(true);
    // The popup hides itself when the message interval runs out; a newer message restarts the
    // interval.
    connect(&messageTimer_, &QTimer::timeout, messageLabel_, &QWidget::hide);

    game = new Game(this);
    game->setup();
    game2 = new Game2(this);
    game2->setup();

    // The root page is shown first and the boot screen over it, so the boot screen stays on top
    // until hideStatusScreen lets it go.
    rootPage_ = new ScreenRoot(this, qx3, services_.variant);
    rootPage_->setTitle(QStringLiteral("Main Menu"));
    rootPage_->showMe();
    bootScreen_->showMe();
    connect(rootPage_, &Screen::pendingEntriesFinished, this, &Pool::menuEntriesReady);
}

QString Pool::failText() const
{
    const QString address = addresses_->deviceAddress();
    // With no running IPv4 address other than loopback, the screen asks for a cable instead of
    // giving links.
    if (address.isEmpty()) {
        return QStringLiteral("Plz connect ethernet cable...");
    }
    return QStringLiteral("Download log files:\n\thttp://") + address +
           QStringLiteral("/log\nFirmware upgrade:\n\thttp://") + address + QStringLiteral("/firmware");
}

void Pool::stopFailRefresh()
{
    if (failRefreshTimerId_ != 0) {
        killTimer(failRefreshTimerId_);
        failRefreshTimerId_ = 0;
    }
}

void Pool::hideStatusScreen(Screen* screen)
{
    NavigationManager& navigation = NavigationManager::instance();
    // A covered screen is not hidden here: if the locked warning covers the boot screen, a call
    // for the boot screen returns at once.
    if (navigation.top() != screen) {
        return;
    }
    screen->hideMe();
    // The loop stops when hideMe leaves the same screen on top, or at the first uncovered screen
    // whose condition is unmet. For example, hiding the locked warning while connected with no
    // pending entries also hides the boot screen beneath it, then stops at the root page.
    for (Screen* uncovered = navigation.top(); uncovered != screen; uncovered = navigation.top()) {
        // The boot screen leaves only when connected with no pending entries, and the locked
        // warning only once its timer has stopped; any other uncovered screen ends the cascade.
        const bool bootDone = uncovered == bootScreen_ && connected_ && Screen::pendingEntries() == 0;
        const bool lockedDone = uncovered == lockedWarning_ && !lockedWarningTimer_.isActive();
        if (!bootDone && !lockedDone) {
            return;
        }
        screen = uncovered;
        screen->hideMe();
    }
}

void Pool::connectionStateChanged(bool connected)
{
    connected_ = connected;
    const QString node = Qx3Manager::nodePathOf(messageProperty_.path());
    if (connected) {
        stopFailRefresh();
        // While root-page entries are still pending, the boot screen stays; menuEntriesReady takes
        // it away later.
        if (Screen::pendingEntries() == 0) {
            hideStatusScreen(bootScreen_);
        }
        hideStatusScreen(failScreen_);
        sendOpen(node);
        return;
    }
    Qx3Sink::close(node);
    // On loss of connection, the same boot screen is reused with reconnect wording and shown again
    // over whatever is on top.
    bootScreen_->setTitle(QStringLiteral("Reconnecting..."));
    bootScreen_->setText(QStringLiteral("Attempting to reconnect."));
    bootScreen_->showMe();
}

void Pool::menuEntriesReady()
{
    hideStatusScreen(bootScreen_);
}

void Pool::connectionTimeoutExpired()
{
    failScreen_->setText(failText());
    // The boot screen is taken off first, if it is on top, so the fail screen replaces it rather
    // than stacking over it.
    hideStatusScreen(bootScreen_);
    failScreen_->showMe();
    stopFailRefresh();
    failRefreshTimerId_ = startTimer(services_.intervals.failRefreshMs);
}

void Pool::timerEvent(QTimerEvent* event)
{
    if (failRefreshTimerId_ != 0 && event->timerId() == failRefreshTimerId_) {
        failScreen_->setText(failText());
    }
}

void Pool::lockedWarningAction()
{
    // A repeat press while the warning is counting does not show it again; it only restarts its
    // interval, 3000 ms by default.
    if (!lockedWarningTimer_.isActive()) {
        lockedWarning_->showMe();
    }
    lockedWarningTimer_.start();
}

void Pool::preselectAction(const QString&)
{
}

void Pool::upgradeStateChanged(bool upgrading, uint8_t)
{
    if (upgrading) {
        upgradeScreen_->showMe();
    } else {
        hideStatusScreen(upgradeScreen_);
    }
}

void Pool::factoryDefaultButtonPushed()
{
    resetToFactoryDefaultsScreen->showMe();
}

void Pool::loadPresetButtonPushed()
{
    confirmSavePresetScreen->hideMe();
    savePresetScreen->hideMe();
    presetWarningScreen->hideMe();
    confirmLoadPresetScreen->hideMe();
    loadPresetScreen->showMe();
    loadPresetNumberChosen_ = false;
}

void Pool::loadPresetNumberButtonPushed(int n)
{
    loadPresetNumberChosen_ = true;
    // An empty name means no preset is on that button, so the warning is shown instead of the
    // confirm.
    const QString name = presets().presetForButton(n);
    if (name.isEmpty()) {
        confirmLoadPresetScreen->hideMe();
        presetWarningScreen->setButton(n);
        presetWarningScreen->showMe();
    } else {
        presetWarningScreen->hideMe();
        confirmLoadPresetScreen->setPreset(name);
        confirmLoadPresetScreen->showMe();
    }
}

void Pool::loadPresetTakePressed(int)
{
    presetWarningScreen->hideMe();
    confirmLoadPresetScreen->hideMe();
    loadPresetScreen->hideMe();
    loadPresetNumberChosen_ = false;
}

void Pool::loadPresetLeaveMode()
{
    // Leaving load mode closes all three load screens the same way a take does; the 0 goes unused.
    loadPresetTakePressed(0);
}

void Pool::loadPresetTimeout()
{
    // A timeout closes the dialogs only once a number was chosen; the load page itself stays.
    if (loadPresetNumberChosen_) {
        presetWarningScreen->hideMe();
        confirmLoadPresetScreen->hideMe();
    }
    loadPresetNumberChosen_ = false;
}

void Pool::savePresetButtonPushed()
{
    presetWarningScreen->hideMe();
    confirmLoadPresetScreen->hideMe();
    loadPresetScreen->hideMe();
    confirmSavePresetScreen->hideMe();
    savePresetScreen->showMe();
    savePresetNumberChosen_ = false;
}

void Pool::savePresetNumberButtonPushed(int n)
{
    savePresetNumberChosen_ = true;
    confirmSavePresetScreen->setPreset(presets().presetForButton(n), presets().isButtonAssigned(n), n);
    confirmSavePresetScreen->showMe();
}

void Pool::savePresetTakePressed(int)
{
    confirmSavePresetScreen->hideMe();
    savePresetScreen->hideMe();
    savePresetNumberChosen_ = false;
}

void Pool::savePresetLeaveMode()
{
    savePresetTakePressed(0);
}

void Pool::savePresetTimeout()
{
    if (savePresetNumberChosen_) {
        confirmSavePresetScreen->hideMe();
    }
    savePresetNumberChosen_ = false;
}

void Pool::fitMessage()
{
    // A word-wrapped label sizes itself narrow and tall, cutting long messages off at its
    // maximum height: it takes the width of its text on one line, up to its maximum, first.
    messageLabel_->ensurePolished();
    // Measuring with wrap off gives the one-line width. For example, a one-line width of 420 is
    // clamped to the 300 maximum, and a width of 60 is raised to the 100 minimum.
    messageLabel_->setWordWrap(false);
    const int oneLine = messageLabel_->sizeHint().width();
    messageLabel_->setWordWrap(true);
    const int width = std::clamp(oneLine, messageLabel_->minimumWidth(), messageLabel_->maximumWidth());
    const int height = std::clamp(messageLabel_->heightForWidth(width), messageLabel_->minimumHeight(),
                                  messageLabel_->maximumHeight());
    messageLabel_->resize(width, height);
}

void Pool::onChange(const QString& key, const QString& value)
{
    Qx3Sink::onChange(key, value);
    // The base class handles every key first; only non-empty values of the message property pop
    // up.
    if (key != messageProperty_.path() || value.isEmpty()) {
        return;
    }
    messageTimer_.start();
    messageLabel_->setText(value);
    fitMessage();
    // Centred on the 320 by 240 window: for example, a 200 by 60 label lands at (60, 90).
    messageLabel_->move((320 - messageLabel_->width()) / 2, (240 - messageLabel_->height()) / 2);
    messageLabel_->raise();
    messageLabel_->setVisible(true);
}

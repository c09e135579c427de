/*
 * Runs the front panel's button logic. Key presses from onButton and the timeouts of five
 * single-shot timers become FrontButtonEvents in dispatch, which times the Control lock and Take
 * holds and then hands the event to autotakeMachine or crosspointMachine. The crosspoint machine
 * keeps state_ (0 idle, 1 source selected, 2 destination selected, 3 lock mode) and edits pending_
 * and pendingLocks_. takeCrosspoint and takeLocks compare those with the mirrored connected_ and
 * locked_ to emit command texts. Status slots fill the mirrors, menu slots set the mode flags, and
 * every LED goes through layout_.
 */
#include "core/FrontLogic.hpp"

#include <QStringList>
#include <climits>

#include "core/PanelDevices.hpp"

namespace {

void setupTimer(QTimer& timer, int intervalMs)
{
    timer.setSingleShot(true);
    timer.setInterval(intervalMs);
}

} // namespace

// Skips the first character and reads the rest as a decimal number: "I12" gives 12. The part "0",
// a one-character or empty part, any non-digit after the first character, or a value above INT_MAX
// gives 0, the value for no source.
int sourceOfStatusPart(const QString& part)
{
    if (part == QLatin1String("0") || part.size() < 2) {
        return 0;
    }
    int64_t value = 0;
    for (qsizetype index = 1; index < part.size(); ++index) {
        const QChar digit = part.at(index);
        if (digit < QLatin1Char('0') || digit > QLatin1Char('9')) {
            return 0;
        }
        value = value * 10 + (digit.unicode() - '0');
        // Checked after every digit, so the int64_t accumulator stops long before it could
        // overflow itself.
        if (value > INT_MAX) {
            return 0;
        }
    }
    return static_cast<int>(value);
}

FrontLogic::FrontLogic(const std::array<PanelLeds*, 3>& devices, QObject* parent)
    : FrontLogic(devices, Intervals{}, parent)
{
}

FrontLogic::FrontLogic(const std::array<PanelLeds*, 3>& devices, const Intervals& intervals, QObject* parent)
    : QObject(parent), devices_(devices)
{
    // Every timer is single-shot: each start() arms one timeout, and a later start() restarts the
    // interval instead of queueing another.
    setupTimer(idleTimer_, intervals.idleMs);
    setupTimer(takeBlinkTimer_, intervals.takeBlinkMs);
    setupTimer(controlLockHoldTimer_, intervals.controlLockHoldMs);
    setupTimer(autotakeHoldTimer_, intervals.autotakeHoldMs);
    setupTimer(lockBlinkTimer_, intervals.lockBlinkMs);
    // Each timeout re-enters dispatch as a Timer event numbered by its TimerId.
    QObject::connect(&idleTimer_, &QTimer::timeout, this, &FrontLogic::idleTimeoutHandler);
    QObject::connect(&takeBlinkTimer_, &QTimer::timeout, this, &FrontLogic::takeBlinkTimeoutHandler);
    QObject::connect(&controlLockHoldTimer_, &QTimer::timeout, this, &FrontLogic::lockTimeoutHandler);
    QObject::connect(&autotakeHoldTimer_, &QTimer::timeout, this, &FrontLogic::autotakeTimeoutHandler);
    QObject::connect(&lockBlinkTimer_, &QTimer::timeout, this, &FrontLogic::lockBlinkTimeoutHandler);
    // Until setLayout: the 8x8 panel, so no button or slot ever finds no layout.
    setLayout(0);
}

FrontLogic::~FrontLogic() = default;

// The counts are cached because every per-destination index and loop below is bounded by
// destinations_ and sources_.
void FrontLogic::setLayout(int layoutId)
{
    layout_ = makeFrontLayout(layoutId, devices_);
    destinations_ = layout_->destinationCount();
    sources_ = layout_->sourceCount();
}

// A value outside the five ids reports false.
bool FrontLogic::timerActive(TimerId id) const
{
    switch (id) {
    case IdleTimer:
        return idleTimer_.isActive();
    case TakeBlinkTimer:
        return takeBlinkTimer_.isActive();
    case ControlLockHoldTimer:
        return controlLockHoldTimer_.isActive();
    case AutotakeHoldTimer:
        return autotakeHoldTimer_.isActive();
    case LockBlinkTimer:
        return lockBlinkTimer_.isActive();
    }
    return false;
}

int FrontLogic::connectedSource(int destination) const
{
    return connectedOf(destination);
}

bool FrontLogic::destinationLocked(int destination) const
{
    return lockedOf(destination);
}

// Destinations outside 1..destinations_ read as 0, no source, so callers may pass 0 or an
// unchecked selected_.
int FrontLogic::connectedOf(int destination) const
{
    return destination >= 1 && destination <= destinations_ ? connected_[static_cast<size_t>(destination - 1)]
                                                            : 0;
}

bool FrontLogic::lockedOf(int destination) const
{
    return destination >= 1 && destination <= destinations_ && locked_[static_cast<size_t>(destination - 1)];
}

void FrontLogic::onButton(int code, bool pressed)
{
    dispatch(FrontButtonEvent{FrontButtonEvent::Button, code, pressed ? 1 : 0});
}

void FrontLogic::timerFired(int timer)
{
    dispatch(FrontButtonEvent{FrontButtonEvent::Timer, timer, 0});
}

void FrontLogic::idleTimeoutHandler()
{
    timerFired(IdleTimer);
}
void FrontLogic::takeBlinkTimeoutHandler()
{
    timerFired(TakeBlinkTimer);
}
void FrontLogic::lockTimeoutHandler()
{
    timerFired(ControlLockHoldTimer);
}
void FrontLogic::autotakeTimeoutHandler()
{
    timerFired(AutotakeHoldTimer);
}
void FrontLogic::lockBlinkTimeoutHandler()
{
    timerFired(LockBlinkTimer);
}

// Hold timing runs before either machine: pressing Control lock or Take arms its timer and
// releasing stops it, so only a hold longer than the interval fires.
void FrontLogic::dispatch(FrontButtonEvent event)
{
    const bool timer = event.source == FrontButtonEvent::Timer;
    if (layout_->isControlLockPressed(event)) {
        controlLockHoldTimer_.start();
    } else if (layout_->isControlLockReleased(event)) {
        controlLockHoldTimer_.stop();
    }
    // Only a request goes out; controlLocked_ and autotake_ change when onControlLockStatusChange
    // or onAutotakeModeChange comes back.
    if (timer && event.code == ControlLockHoldTimer) {
        emit controlLockStatusChanged(!controlLocked_);
    }
    if (layout_->isTakePressed(event)) {
        autotakeHoldTimer_.start();
    } else if (layout_->isTakeReleased(event)) {
        autotakeHoldTimer_.stop();
    }
    if (timer && event.code == AutotakeHoldTimer) {
        emit autotakeModeChanged(!autotake_);
    }
    if (autotake_) {
        autotakeMachine(event);
    } else {
        crosspointMachine(event);
    }
}

void FrontLogic::crosspointMachine(FrontButtonEvent event)
{
    const bool timer = event.source == FrontButtonEvent::Timer;
    // Blink timers end the one-shot flash of their LED, whatever the state.
    if (timer && event.code == LockBlinkTimer) {
        layout_->setDestinationLockLed(0);
    }
    if (timer && event.code == TakeBlinkTimer) {
        layout_->setTakeLed(0);
    }
    // The destination lock button enters lock mode from any state; an idle timeout returns to
    // state 0.
    if (layout_->isDestinationLockPressed(event)) {
        enterLockMode();
    } else if (timer && event.code == IdleTimer) {
        goIdle();
    }

    const bool source = layout_->isSourceButton(event);
    const bool destination = layout_->isDestinationButton(event);
    switch (state_) {
    // From idle, a source press starts a selection and, in a preset mode, also reports it as the
    // preset number; a destination press leaves the preset modes and shows what feeds it.
    case 0:
        if (source) {
            const int s = layout_->sourceNumber(event);
            if (loadPresetMode_) {
                emit loadPresetNumberButtonPushed(s);
            } else if (savePresetMode_) {
                emit savePresetNumberButtonPushed(s);
            }
            selectSource(s);
        } else if (destination) {
            leavePresetModes();
            selectDestination(layout_->destinationNumber(event));
        }
        // A press that asks for a preset mode restarts the idle timer; one that leaves a mode
        // returns false and does nothing more here.
        if (presetButtons(event)) {
            idleTimer_.start();
        }
        break;
    case 1:
        if (source) {
            const int s = layout_->sourceNumber(event);
            // Pressing the selected source again outside preset mode routes it to every unlocked
            // destination; a different source starts over with cleared LEDs.
            if (s == selected_ && !presetMode()) {
                selectAllDestinations();
            } else {
                layout_->clearPortLeds();
                selectSource(s);
                if (loadPresetMode_) {
                    emit loadPresetNumberButtonPushed(s);
                } else if (savePresetMode_) {
                    emit savePresetNumberButtonPushed(s);
                }
            }
        }
        if (presetButtons(event)) {
            goIdle();
        }
        if (destination) {
            toggleDestination(layout_->destinationNumber(event));
        }
        // In a preset mode Take stores or recalls the preset numbered by the selected source;
        // otherwise it sends pending_. Either way Take flashes and the panel goes idle.
        if (layout_->isTakePressed(event)) {
            if (savePresetMode_) {
                savePreset(selected_);
                leavePresetModes();
            } else if (loadPresetMode_) {
                loadPreset(selected_);
                leavePresetModes();
            } else {
                takeCrosspoint();
            }
            takeFlash();
            goIdle();
        }
        break;
    // With a destination shown, another port press shows that port instead, and Take only cancels.
    case 2:
        if (source) {
            layout_->clearPortLeds();
            selectSource(layout_->sourceNumber(event));
        } else if (destination) {
            layout_->clearPortLeds();
            selectDestination(layout_->destinationNumber(event));
        } else if (layout_->isTakePressed(event)) {
            goIdle();
        }
        if (presetButtons(event)) {
            goIdle();
        }
        break;
    case 3:
        if (destination) {
            togglePendingLock(layout_->destinationNumber(event));
        }
        if (presetButtons(event)) {
            goIdle();
        }
        // Take sends only the lock changes collected in pendingLocks_.
        if (layout_->isTakePressed(event)) {
            takeLocks();
            takeFlash();
            goIdle();
        }
        break;
    default:
        break;
    }
}

// Autotake has no preselection: a port or lock press acts at once. The lock button flips the lock
// of the shown destination and a destination press shows that destination. A source press either
// loads or saves that preset number or switches the shown destination.
void FrontLogic::autotakeMachine(FrontButtonEvent event)
{
    if (layout_->isDestinationLockPressed(event)) {
        pendingLocks_ = locked_;
        if (selected_ >= 1 && selected_ <= destinations_) {
            pendingLocks_[static_cast<size_t>(selected_ - 1)] =
                !pendingLocks_[static_cast<size_t>(selected_ - 1)];
        }
        takeLocks();
    }
    if (presetButtons(event)) {
        layout_->clearPortLeds();
    }
    if (layout_->isDestinationButton(event)) {
        if (presetMode()) {
            leavePresetModes();
        }
        layout_->clearPortLeds();
        selected_ = layout_->destinationNumber(event);
        showDestination(selected_);
    }
    if (layout_->isSourceButton(event)) {
        const int s = layout_->sourceNumber(event);
        if (loadPresetMode_) {
            loadPreset(s);
            leavePresetModes();
        } else if (savePresetMode_) {
            savePreset(s);
            leavePresetModes();
        } else {
            pending_ = connected_;
            if (selected_ >= 1 && selected_ <= destinations_ && !lockedOf(selected_)) {
                int& wanted = pending_[static_cast<size_t>(selected_ - 1)];
                // Pressing the current source disconnects, any other connects: destination 3 fed
                // by 5 sends "I5xO3;" on source 5 and "I2:-O3;" on source 2. With no valid or a
                // locked destination, pending_ equals connected_ and the sent text is empty.
                wanted = wanted == s ? 0 : s;
            }
            takeCrosspoint();
        }
    }
}

// Only destinations whose pending source differs appear: pending 4 over connected 2 on destination
// 1 gives "I4:-O1;", and pending 0 over 2 gives "I2xO1;".
void FrontLogic::takeCrosspoint()
{
    QString text;
    for (int d = 1; d <= destinations_; ++d) {
        const int wanted = pending_[static_cast<size_t>(d - 1)];
        const int now = connected_[static_cast<size_t>(d - 1)];
        if (wanted == now) {
            continue;
        }
        if (wanted != 0) {
            text += QStringLiteral("I%1:-O%2;").arg(wanted).arg(d);
        } else {
            text += QStringLiteral("I%1xO%2;").arg(now).arg(d);
        }
    }
    // Also when empty: the daemon refuses it, and nothing depends on the answer.
    emit connectCrosspoint(text);
}

// Collects the differences into one lock and one unlock text: newly locked 2 and unlocked 5 give
// lockDestination("O2;") and unlockDestination("O5;"). An empty text is not emitted.
void FrontLogic::takeLocks()
{
    QString lockText;
    QString unlockText;
    for (int d = 1; d <= destinations_; ++d) {
        const size_t index = static_cast<size_t>(d - 1);
        if (pendingLocks_[index] == locked_[index]) {
            continue;
        }
        (pendingLocks_[index] ? lockText : unlockText) += QStringLiteral("O%1;").arg(d);
    }
    if (!lockText.isEmpty()) {
        emit lockDestination(lockText);
    }
    if (!unlockText.isEmpty()) {
        emit unlockDestination(unlockText);
    }
}

// Signals only: the mode flags stay until the menu slots below change them.
void FrontLogic::emitPresetTimeouts()
{
    if (loadPresetMode_) {
        emit loadPresetTimeout();
    }
    if (savePresetMode_) {
        emit savePresetTimeout();
    }
}

// The idle timer keeps running: when it runs out later, this runs once more.
void FrontLogic::goIdle()
{
    layout_->clearPortLeds();
    layout_->setDestinationLockLed(0);
    state_ = 0;
    emitPresetTimeouts();
    emit preselectAction(QStringLiteral("idle"));
}

// pending_ restarts from connected_, dropping unsent edits. Outside preset mode the destination
// LEDs show where this source already goes; in a preset mode the source is a preset number and
// they are left alone.
void FrontLogic::selectSource(int source)
{
    pending_ = connected_;
    selected_ = source;
    layout_->setSourceLed(source, 1);
    if (!presetMode()) {
        for (int d = 1; d <= destinations_; ++d) {
            layout_->setDestinationLed(d, connectedOf(d) == source ? 1 : 0);
        }
    }
    idleTimer_.start();
    state_ = 1;
    emit preselectAction(QStringLiteral("selected source"));
}

// Lights the destination, the source feeding it (nothing for 0) and the lock LED from the mirrors,
// without changing state_.
void FrontLogic::showDestination(int destination)
{
    layout_->setDestinationLed(destination, 1);
    layout_->setSourceLed(connectedOf(destination), 1);
    layout_->setDestinationLockLed(lockedOf(destination) ? 1 : 0);
    emit preselectAction(QStringLiteral("selected destination"));
}

void FrontLogic::selectDestination(int destination)
{
    selected_ = destination;
    showDestination(destination);
    idleTimer_.start();
    state_ = 2;
    emit preselectAction(QStringLiteral("selected destination"));
}

// A locked destination flashes the lock LED instead of changing. Otherwise a press toggles between
// the selected source and an undo value; the LED blinks (2) for a new route and is steady (1) for
// one that already exists.
void FrontLogic::toggleDestination(int destination)
{
    if (destination < 1 || destination > destinations_) {
        return;
    }
    const size_t index = static_cast<size_t>(destination - 1);
    if (locked_[index]) {
        layout_->setDestinationLockLed(1);
        lockBlinkTimer_.start();
    } else if (pending_[index] == selected_) {
        // Undo goes back to the current connection, or to 0 when the current one is the selected
        // source. With source 3 selected and destination 4 fed by 3, presses alternate 0 and 3;
        // fed by 2, they alternate 2 and 3.
        pending_[index] = pending_[index] == connected_[index] ? 0 : connected_[index];
        layout_->setDestinationLed(destination, 0);
        emit preselectAction(QStringLiteral("deselected destination"));
    } else {
        layout_->setDestinationLed(destination, connected_[index] == selected_ ? 1 : 2);
        pending_[index] = selected_;
        emit preselectAction(QStringLiteral("selected destination"));
    }
    idleTimer_.start();
}

// Locked destinations keep their pending source; only routes that change blink.
void FrontLogic::selectAllDestinations()
{
    for (int d = 1; d <= destinations_; ++d) {
        const size_t index = static_cast<size_t>(d - 1);
        if (locked_[index]) {
            continue;
        }
        pending_[index] = selected_;
        if (connected_[index] != selected_) {
            layout_->setDestinationLed(d, 2);
        }
    }
    idleTimer_.start();
}

// pendingLocks_ starts as a copy of locked_, so Take without presses sends nothing; locked
// destinations are lit steady.
void FrontLogic::enterLockMode()
{
    layout_->clearPortLeds();
    layout_->setDestinationLockLed(2);
    pendingLocks_ = locked_;
    for (int d = 1; d <= destinations_; ++d) {
        if (locked_[static_cast<size_t>(d - 1)]) {
            layout_->setDestinationLed(d, 1);
        }
    }
    idleTimer_.start();
    state_ = 3;
}

void FrontLogic::togglePendingLock(int destination)
{
    if (destination < 1 || destination > destinations_) {
        return;
    }
    const size_t index = static_cast<size_t>(destination - 1);
    // LED off means unlock on Take, steady keeps an existing lock, blinking marks a new one.
    if (pendingLocks_[index]) {
        layout_->setDestinationLed(destination, 0);
        pendingLocks_[index] = false;
    } else {
        layout_->setDestinationLed(destination, locked_[index] ? 1 : 2);
        pendingLocks_[index] = true;
    }
    idleTimer_.start();
}

void FrontLogic::takeFlash()
{
    // When takeBlinkTimer_ runs out, crosspointMachine turns the LED off again.
    layout_->setTakeLed(1);
    takeBlinkTimer_.start();
}

void FrontLogic::leavePresetModes()
{
    loadPresetMode_ = false;
    savePresetMode_ = false;
    layout_->setLoadPresetLed(0);
    layout_->setSavePresetLed(0);
}

// Returns true only when a press asks for a mode, after emitting its ButtonPushed signal; the mode
// flag itself is set later by the menu slots. A second press on the active mode's button leaves
// the mode and returns false.
bool FrontLogic::presetButtons(FrontButtonEvent event)
{
    if (layout_->isLoadPresetPressed(event)) {
        if (loadPresetMode_) {
            leavePresetModes();
            emit loadPresetLeaveMode();
            leavePresetModes();
            return false;
        }
        emit loadPresetButtonPushed();
        return true;
    }
    if (layout_->isSavePresetPressed(event)) {
        if (savePresetMode_) {
            leavePresetModes();
            emit savePresetLeaveMode();
            leavePresetModes();
            return false;
        }
        emit savePresetButtonPushed();
        return true;
    }
    return false;
}

void FrontLogic::loadPreset(int n)
{
    // n is the source number pressed or selected.
    qDebug("Load preset %d", n);
    emit presetLoad(n);
}

void FrontLogic::savePreset(int n)
{
    qDebug("Save preset %d", n);
    emit presetSave(n);
}

// Entering autotake shows destination 1, with Take lit steady as the mode's mark.
void FrontLogic::autotakeDisplay()
{
    layout_->setTakeLed(1);
    selected_ = 1;
    layout_->setDestinationLed(1, 1);
    layout_->setSourceLed(connectedOf(1), 1);
    layout_->setDestinationLockLed(lockedOf(1) ? 1 : 0);
    emit preselectAction(QStringLiteral("selected destination"));
}

// Fields split by ';' fill destinations 1, 2 and so on in order: "I3;0;I7" sets 3, 0 and 7. Fields
// beyond destinations_ are ignored, and destinations with no field keep their old value.
void FrontLogic::crosspointStatusChanged(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(';'));
    const qsizetype count = std::min<qsizetype>(parts.size(), destinations_);
    for (qsizetype index = 0; index < count; ++index) {
        connected_[static_cast<size_t>(index)] = sourceOfStatusPart(parts.at(index));
    }
    if (autotake_) {
        const int current = connectedOf(selected_);
        for (int s = 1; s <= sources_; ++s) {
            layout_->setSourceLed(s, s == current ? 1 : 0);
        }
    }
}

// A field starting with U or L marks the destination locked; any other field, an empty one
// included, unlocks it.
void FrontLogic::destinationPortStatusChanged(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(';'));
    const qsizetype count = std::min<qsizetype>(parts.size(), destinations_);
    for (qsizetype index = 0; index < count; ++index) {
        const QString& part = parts.at(index);
        locked_[static_cast<size_t>(index)] =
            !part.isEmpty() && (part.at(0) == QLatin1Char('U') || part.at(0) == QLatin1Char('L'));
    }
    if (autotake_) {
        layout_->setDestinationLockLed(lockedOf(selected_) ? 1 : 0);
    }
}

void FrontLogic::connectionStatusChanged(bool connected)
{
    // Reconnecting changes nothing here.
    if (connected) {
        return;
    }
    layout_->setControlLockLed(0);
    layout_->setTakeLed(0);
    layout_->clearPortLeds();
    layout_->setDestinationLockLed(0);
    state_ = 0;
    emitPresetTimeouts();
    emit preselectAction(QStringLiteral("idle"));
}

// After standby or an upgrade: the control lock, and the autotake picture or dark Take and lock LEDs.
void FrontLogic::restoreFunctionLeds()
{
    layout_->setControlLockLed(controlLocked_ ? 1 : 0);
    layout_->clearPortLeds();
    if (autotake_) {
        autotakeDisplay();
    } else {
        layout_->setTakeLed(0);
        layout_->setDestinationLockLed(0);
    }
}

void FrontLogic::operationStateChanged(bool standby)
{
    // Standby darkens the function and port LEDs and resets to idle; waking restores them.
    if (standby) {
        layout_->setControlLockLed(0);
        layout_->setTakeLed(0);
        goIdle();
        return;
    }
    restoreFunctionLeds();
}

void FrontLogic::upgradeStateChanged(bool upgrading, uint8_t progress)
{
    if (!upgrading) {
        restoreFunctionLeds();
        upgradeShown_ = false;
        return;
    }
    // upgradeShown_ tells the first report from later ones. Later reports move the bar to
    // progress: 10 blinks the tenth position and lights those before, and values above the port
    // count light every one.
    if (!upgradeShown_) {
        layout_->setControlLockLed(0);
        layout_->setTakeLed(0);
        goIdle();
        // The first report blinks the first position, whatever its progress.
        layout_->setLedBar(1);
        upgradeShown_ = true;
        return;
    }
    layout_->setLedBar(progress);
}

void FrontLogic::onControlLockStatusChange(bool locked)
{
    // Confirms what dispatch requested after a Control lock hold.
    controlLocked_ = locked;
    layout_->setControlLockLed(locked ? 1 : 0);
}

void FrontLogic::onAutotakeModeChange(bool autotake)
{
    autotake_ = autotake;
    layout_->clearPortLeds();
    if (autotake) {
        autotakeDisplay();
    } else {
        layout_->setTakeLed(0);
        layout_->setDestinationLockLed(0);
    }
}

void FrontLogic::loadPresetMenuShowChange(bool shown)
{
    // The two preset modes exclude each other: showing one menu drops the other mode and its LED.
    loadPresetMode_ = shown;
    savePresetMode_ = false;
    layout_->setLoadPresetLed(shown ? 1 : 0);
    layout_->setSavePresetLed(0);
}

void FrontLogic::savePresetMenuShowChange(bool shown)
{
    savePresetMode_ = shown;
    loadPresetMode_ = false;
    layout_->setSavePresetLed(shown ? 1 : 0);
    layout_->setLoadPresetLed(0);
}

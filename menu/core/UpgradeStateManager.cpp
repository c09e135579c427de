/*
 * Tracks two bootloader properties of the daemon and turns their values into one signal. On each
 * connection it opens both nodes and then reads both values. Answers and change notifications both
 * go through dispatch, which updates the matching field and emits the whole state. Keys matching
 * neither property are ignored without a signal.
 */
#include "core/UpgradeStateManager.hpp"

#include "core/PropertyCatalogue.hpp"
#include "core/Qx3Logging.hpp"
#include "core/Qx3Manager.hpp"

UpgradeStateManager::UpgradeStateManager(Qx3Manager* manager, QObject* parent)
    : QObject(parent), Qx3Sink(manager), status_(propBootloaderStatus),
      progressProperty_(propBootloaderProgress)
{
}

void UpgradeStateManager::connectionStateChanged(bool connected)
{
    qDebug("UpgradeStateManager::connectionStateChanged, %s", connected ? "true" : "false");
    // The same two properties, in the same order, are opened, closed and read.
    const Qx3Property* properties[] = {&status_, &progressProperty_};
    for (const Qx3Property* property : properties) {
        if (connected) {
            sendOpen(Qx3Manager::nodePathOf(property->path()));
        } else {
            close(Qx3Manager::nodePathOf(property->path()));
        }
    }
    // The reads follow the OPENs, so the current values arrive even when no change is ever
    // notified.
    if (connected) {
        for (const Qx3Property* property : properties) {
            get(property->path());
        }
    }
}

void UpgradeStateManager::onValue(const QString& key, const QString& value)
{
    // The base handlers are empty; calling them keeps any behaviour that is added there.
    Qx3Sink::onValue(key, value);
    dispatch(key, value);
}

void UpgradeStateManager::onChange(const QString& key, const QString& value)
{
    Qx3Sink::onChange(key, value);
    dispatch(key, value);
}

void UpgradeStateManager::dispatch(const QString& key, const QString& value)
{
    if (key == status_.path()) {
        // Any other text, the empty one included, counts as not updating.
        updating_ = value == QLatin1String("UPDATING");
    } else if (key == progressProperty_.path()) {
        // "3 / 10": the ports handled so far, then the number to update.
        const QString first = value.split(QLatin1Char(' ')).first();
        bool isNumber = false;
        const qlonglong count = first.toLongLong(&isNumber, 10);
        // Only the low 8 bits are kept: "3 / 10" gives 3, "300 / 400" gives 44, "-1 / 4" gives 255
        // and a non-number gives 0.
        progress_ = static_cast<uint8_t>(isNumber ? (static_cast<quint64>(count) & 0xFFu) : 0u);
    } else {
        return;
    }
    qCDebug(menuState) << "upgradeStateChanged" << updating_ << progress_;
    // Emitted for every matching key, even when neither field changed.
    emit upgradeStateChanged(updating_, progress_);
}

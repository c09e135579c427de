/*
 * Keeps the daemon's control lock and autotake properties in step with the panel. On each
 * connection it opens both properties' nodes and then asks for both values; when the connection is
 * lost it closes the nodes. Values and changes that come back go through the base sink first and
 * then through one dispatcher, which turns each into a boolean signal. The setters only send a
 * write of "1" or "0"; the signal comes from the value that returns, not from the write.
 */
#include "core/FrontPanelStateManager.hpp"

#include "core/PropertyCatalogue.hpp"
#include "core/Qx3Logging.hpp"
#include "core/Qx3Manager.hpp"

FrontPanelStateManager::FrontPanelStateManager(Qx3Manager* manager, QObject* parent)
    : QObject(parent), Qx3Sink(manager), controlLock_(propLcdControlLock), autoTake_(propLcdAutoTake)
{
}

void FrontPanelStateManager::connectionStateChanged(bool connected)
{
    // On a connection, both opens go out before the first GET.
    const Qx3Property* properties[] = {&controlLock_, &autoTake_};
    for (const Qx3Property* property : properties) {
        if (connected) {
            sendOpen(Qx3Manager::nodePathOf(property->path()));
        } else {
            close(Qx3Manager::nodePathOf(property->path()));
        }
    }
    if (connected) {
        for (const Qx3Property* property : properties) {
            get(property->path());
        }
    }
}

void FrontPanelStateManager::setControlLock(bool locked)
{
    set(controlLock_.path(), locked ? QStringLiteral("1") : QStringLiteral("0"));
}

void FrontPanelStateManager::setAutotakeMode(bool autotake)
{
    set(autoTake_.path(), autotake ? QStringLiteral("1") : QStringLiteral("0"));
}

void FrontPanelStateManager::onValue(const QString& key, const QString& value)
{
    Qx3Sink::onValue(key, value);
    dispatch(key, value);
}

void FrontPanelStateManager::onChange(const QString& key, const QString& value)
{
    Qx3Sink::onChange(key, value);
    dispatch(key, value);
}

void FrontPanelStateManager::dispatch(const QString& key, const QString& value)
{
    // Only the exact text "true" gives true; any other text, empty included, gives false.
    const bool flag = value == QLatin1String("true");
    // Keys other than the two property paths emit nothing.
    if (key == controlLock_.path()) {
        qCDebug(menuState) << "controlLockStateChanged" << flag;
        emit controlLockStateChanged(flag);
    } else if (key == autoTake_.path()) {
        qCDebug(menuState) << "autotakeModeChanged" << flag;
        emit autotakeModeChanged(flag);
    }
}

/*
 * Mirrors the device's power operation property. On each connection it opens the property's node
 * and asks for its value, and on a loss it closes the node. Values and changes, after the base
 * sink has seen them, go out as a standby flag. It also sends the wake-up method call.
 */
#include "core/OperationStateManager.hpp"

#include "core/PropertyCatalogue.hpp"
#include "core/Qx3Logging.hpp"
#include "core/Qx3Manager.hpp"

OperationStateManager::OperationStateManager(Qx3Manager* manager, QObject* parent)
    : QObject(parent), Qx3Sink(manager), operation_(propPowerOperation)
{
}

void OperationStateManager::connectionStateChanged(bool connected)
{
    if (connected) {
        sendOpen(Qx3Manager::nodePathOf(operation_.path()));
        get(operation_.path());
    } else {
        close(Qx3Manager::nodePathOf(operation_.path()));
    }
}

void OperationStateManager::wakeUp()
{
    // The wake-up call carries an empty argument text.
    call(methodWakeUp, QString());
}

void OperationStateManager::onValue(const QString& key, const QString& value)
{
    Qx3Sink::onValue(key, value);
    dispatch(key, value);
}

void OperationStateManager::onChange(const QString& key, const QString& value)
{
    Qx3Sink::onChange(key, value);
    dispatch(key, value);
}

void OperationStateManager::dispatch(const QString& key, const QString& value)
{
    if (key == operation_.path()) {
        // Any other value, empty included, gives false.
        const bool standby = value == QLatin1String("STANDBY");
        qCDebug(menuState) << "operationStateChanged" << standby;
        emit operationStateChanged(standby);
    }
}

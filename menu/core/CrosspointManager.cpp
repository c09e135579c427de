/*
 * Keeps the crosspoint's destination connection and destination port status properties open while
 * the Qx3 link is up, and reads them on connect. Values from those reads and later change
 * notifications both pass through the Qx3Sink base first, then go out unchanged as
 * connectionChanged or lockStateChanged. The three command slots pass their text to call with a
 * fixed method name.
 */
#include "core/CrosspointManager.hpp"

#include "core/PropertyCatalogue.hpp"
#include "core/Qx3Logging.hpp"
#include "core/Qx3Manager.hpp"

CrosspointManager::CrosspointManager(Qx3Manager* manager, QObject* parent)
    : QObject(parent), Qx3Sink(manager), destinationPortStatus_(propXpDestinationPortStatus),
      destinationConnectionStatus_(propXpDestinationConnectionStatus)
{
}

void CrosspointManager::connectionStateChanged(bool connected)
{
    // The connections are opened and read before the lock states.
    const Qx3Property* properties[] = {&destinationConnectionStatus_, &destinationPortStatus_};
    for (const Qx3Property* property : properties) {
        if (connected) {
            sendOpen(Qx3Manager::nodePathOf(property->path()));
        } else {
            close(Qx3Manager::nodePathOf(property->path()));
        }
    }
    // Reads are issued only after both nodes have been opened, so each property is opened before
    // its first get.
    if (connected) {
        for (const Qx3Property* property : properties) {
            get(property->path());
        }
    }
}

void CrosspointManager::connect(const QString& text)
{
    call(methodXpConnect, text);
}

void CrosspointManager::lockDestination(const QString& text)
{
    call(methodXpLockDestination, text);
}

void CrosspointManager::unlockDestination(const QString& text)
{
    call(methodXpUnlockDestination, text);
}

void CrosspointManager::onValue(const QString& key, const QString& value)
{
    // The base class sees the value before the signal goes out; keys of neither property stop in
    // dispatch.
    Qx3Sink::onValue(key, value);
    dispatch(key, value);
}

void CrosspointManager::onChange(const QString& key, const QString& value)
{
    Qx3Sink::onChange(key, value);
    dispatch(key, value);
}

void CrosspointManager::dispatch(const QString& key, const QString& value)
{
    if (key == destinationPortStatus_.path()) {
        qCDebug(menuState).noquote() << "lockStateChanged" << value;
        emit lockStateChanged(value);
    } else if (key == destinationConnectionStatus_.path()) {
        qCDebug(menuState).noquote() << "connectionChanged" << value;
        emit connectionChanged(value);
    }
}

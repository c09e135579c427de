/*
 * Gives sinks empty default handlers, so a derived class overrides only what it needs. Each
 * request forwards to the bound client with this sink as the receiver of the answer. qx3() picks
 * that client on every call. writeProperty turns a display text into a single request, chosen by
 * which paths the property has.
 */
#include "core/Qx3Sink.hpp"

#include <QDebug>

#include "core/Qx3Manager.hpp"
#include "core/Qx3Property.hpp"

Qx3Sink::~Qx3Sink()
{
    Qx3Manager::forgetSinkEverywhere(this);
}

void Qx3Sink::onNode(const QString&)
{
}
void Qx3Sink::onValue(const QString&, const QString&)
{
}
void Qx3Sink::onChange(const QString&, const QString&)
{
}
void Qx3Sink::onNodeAdded(const QString&, const QString&)
{
}
void Qx3Sink::onNodeRemoved(const QString&, const QString&)
{
}

Qx3Manager& Qx3Sink::qx3() const
{
    // manager_ is fixed at construction, so a sink without one uses whatever instance() returns at
    // the time of each call.
    return manager_ != nullptr ? *manager_ : Qx3Manager::instance();
}

void Qx3Sink::get(const QString& path)
{
    qx3().get(this, path);
}

void Qx3Sink::set(const QString& path, const QString& value)
{
    qx3().set(this, path, value);
}

void Qx3Sink::call(const QString& methodPath, const QString& arguments)
{
    qx3().call(this, methodPath, arguments);
}

void Qx3Sink::close(const QString& nodePath)
{
    qx3().close(this, nodePath);
}

void Qx3Sink::sendOpen(const QString& nodePath)
{
    const Qx3OpenResult result = qx3().open(this, nodePath);
    // Failures are only logged; no retry is made and no answer will reach the sink.
    switch (result) {
    case QX3_OPEN_RESULT_OK:
        break;
    case QX3_OPEN_RESULT_WRITE_ERROR:
        qWarning("QX3_OPEN_RESULT_WRITE_ERROR in sendOpen");
        break;
    case QX3_OPEN_RESULT_SOCKET_NOT_OPEN:
        qWarning("QX3_OPEN_RESULT_SOCKET_NOT_OPEN in sendOpen");
        break;
    default:
        qWarning("Unexpected error happened in sendOpen: %d", static_cast<int>(result));
        break;
    }
}

void Qx3Sink::writeProperty(const Qx3Property& property, const QString& text)
{
    // The text is converted once, before the target is chosen, so a CALL gets the same value a SET
    // would: "On" paired with "1" is sent as "1".
    const QString value = property.textToValue(text);
    if (property.hasMethod()) {
        call(property.methodPath(), value);
    } else if (property.hasWritePath()) {
        set(property.writePath(), value);
    } else if (property.hasPath()) {
        set(property.path(), value);
    }
}

/*
 * Remembers each opened node once and follows the manager's connection state: on loss every kept
 * node is closed through the sink, and on return each is opened again.
 */
#include "screens/KeptSubscriptions.hpp"

#include "core/Qx3Manager.hpp"
#include "core/Qx3Sink.hpp"

KeptSubscriptions::KeptSubscriptions(Qx3Sink& sink, QObject* parent) : QObject(parent), sink_(sink)
{
    connect(&sink_.qx3(), &Qx3Manager::connectionStateChanged, this,
            &KeptSubscriptions::connectionStateChanged);
}

void KeptSubscriptions::open(const QString& nodePath)
{
    // A repeated open is kept only once but is still sent to the sink each time.
    if (!nodes_.contains(nodePath)) {
        nodes_.append(nodePath);
    }
    sink_.sendOpen(nodePath);
}

void KeptSubscriptions::connectionStateChanged(bool connected)
{
    for (const QString& node : nodes_) {
        if (connected) {
            sink_.sendOpen(node);
        } else {
            sink_.close(node);
        }
    }
}

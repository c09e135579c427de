#pragma once

#include <QObject>
#include <QStringList>

class Qx3Sink;

// The nodes a screen subscribes to and does not close when it is hidden. The QX3 client keeps
// a subscription across a lost connection, so a node that nobody closes is never opened on the
// new connection and its notifications stop; these are closed when the connection goes and
// opened again when it is back, as the device-state managers do with theirs.
class KeptSubscriptions : public QObject {
public:
    // sink: the screen's own sink, which outlives this child of the screen.
    KeptSubscriptions(Qx3Sink& sink, QObject* parent);

    // Opens the node through the sink and keeps it.
    void open(const QString& nodePath);
    const QStringList& nodes() const { return nodes_; }

private:
    void connectionStateChanged(bool connected);

    Qx3Sink& sink_;
    QStringList nodes_;
};

#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

#include "core/Qx3Property.hpp"
#include "core/Qx3Sink.hpp"

// Mirrors the video crosspoint's destination connections and destination lock states, and
// carries the panel's switch and lock commands. GUI thread only.
class CrosspointManager : public QObject, public Qx3Sink {
    Q_OBJECT

public:
    explicit CrosspointManager(Qx3Manager* manager = nullptr, QObject* parent = nullptr);

    void onValue(const QString& key, const QString& value) override;
    void onChange(const QString& key, const QString& value) override;

signals:
    // The texts as the daemon writes them.
    void connectionChanged(const QString& connections);
    void lockStateChanged(const QString& portStatus);

public slots:
    void connectionStateChanged(bool connected);
    // One CALL each; the answer is not looked at, the notification brings the change.
    void connect(const QString& text);
    void lockDestination(const QString& text);
    void unlockDestination(const QString& text);

private:
    void dispatch(const QString& key, const QString& value);

    Qx3Property destinationPortStatus_;
    Qx3Property destinationConnectionStatus_;
};

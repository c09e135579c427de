#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

#include "core/Qx3Property.hpp"
#include "core/Qx3Sink.hpp"

// Mirrors whether the device is in standby, and wakes it up. GUI thread only.
class OperationStateManager : public QObject, public Qx3Sink {
    Q_OBJECT

public:
    explicit OperationStateManager(Qx3Manager* manager = nullptr, QObject* parent = nullptr);

    void onValue(const QString& key, const QString& value) override;
    void onChange(const QString& key, const QString& value) override;

signals:
    // True exactly for the value "STANDBY".
    void operationStateChanged(bool standby);

public slots:
    void connectionStateChanged(bool connected);
    void wakeUp();

private:
    void dispatch(const QString& key, const QString& value);

    Qx3Property operation_;
};

#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

#include "core/Qx3Property.hpp"
#include "core/Qx3Sink.hpp"

// Mirrors the panel's control lock and autotake settings kept by the daemon, and writes them.
// GUI thread only.
class FrontPanelStateManager : public QObject, public Qx3Sink {
    Q_OBJECT

public:
    explicit FrontPanelStateManager(Qx3Manager* manager = nullptr, QObject* parent = nullptr);

    void onValue(const QString& key, const QString& value) override;
    void onChange(const QString& key, const QString& value) override;

signals:
    // True exactly for the value "true".
    void controlLockStateChanged(bool locked);
    void autotakeModeChanged(bool autotake);

public slots:
    void connectionStateChanged(bool connected);
    // One SET of "1" or "0"; the answer's property line brings the signal.
    void setControlLock(bool locked);
    void setAutotakeMode(bool autotake);

private:
    void dispatch(const QString& key, const QString& value);

    Qx3Property controlLock_;
    Qx3Property autoTake_;
};

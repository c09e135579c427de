#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

#include "core/Qx3Property.hpp"
#include "core/Qx3Sink.hpp"

// Mirrors the boards' firmware update: whether it runs and how many ports it has handled.
// GUI thread only.
class UpgradeStateManager : public QObject, public Qx3Sink {
    Q_OBJECT

public:
    explicit UpgradeStateManager(Qx3Manager* manager = nullptr, QObject* parent = nullptr);

    void onValue(const QString& key, const QString& value) override;
    void onChange(const QString& key, const QString& value) override;

    bool updating() const { return updating_; }
    uint8_t progress() const { return progress_; }

signals:
    // progress: the count of ports handled so far (the current one included), not a percentage.
    void upgradeStateChanged(bool updating, uint8_t progress);

public slots:
    void connectionStateChanged(bool connected);

private:
    void dispatch(const QString& key, const QString& value);

    Qx3Property status_;
    Qx3Property progressProperty_;
    // Not updating and nothing handled until the daemon says otherwise; kept across connections.
    bool updating_ = false;
    uint8_t progress_ = 0;
};

#pragma once

#include <QString>

#include "screens/ScreenData.hpp"

class DataLine;

// The analog audio of an input port: source, gain, volume (percent and dB) and balance.
class ScreenInAudio : public ScreenData {
    Q_OBJECT
public:
    explicit ScreenInAudio(QWidget* parent, Qx3Manager* qx3 = nullptr);
};

// The audio of an output port: embedded audio status, where the audio goes, mute, volume and
// balance. One page serves every output; the port's type chooses the "Audio Mode" row.
class ScreenOutAudio : public ScreenData {
    Q_OBJECT
public:
    explicit ScreenOutAudio(QWidget* parent, Qx3Manager* qx3 = nullptr);

    void setPortId(const QString& portId) override;
    void updateValue(const QString& key, const QString& value) override;
    // An empty type or version leaves the one the page has.
    void configure(const QString& type, const QString& version);

    const QString& version() const { return version_; }
    const QString& type() const { return type_; }

private:
    QString version_;
    QString type_;
};

// The level rows both pages share, their slider configurations included.
DataLine* addAnalogVolumeRow(ScreenData& page);
DataLine* addAnalogBalanceRow(ScreenData& page);

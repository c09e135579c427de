#pragma once

#include <QString>

#include "screens/ScreenData.hpp"

// The video settings of an input port: one row per setting any input board offers, some twice
// with different choice lists; the port's type and board version choose the rows shown.
class ScreenInVideoSettings : public ScreenData {
    Q_OBJECT
public:
    explicit ScreenInVideoSettings(QWidget* parent, Qx3Manager* qx3 = nullptr);

    void setPortId(const QString& portId) override;
    // An empty type or version leaves the one the page has.
    void configure(const QString& type, const QString& version);

    const QString& portId() const { return portId_; }
    const QString& version() const { return version_; }
    const QString& type() const { return type_; }

private:
    void showRows(int first, int last, bool shown);

    QString portId_;
    QString version_;
    QString type_;
};

// The video settings of an output port, chosen by type and board version as on the input page.
class ScreenOutVideoSettings : public ScreenData {
    Q_OBJECT
public:
    explicit ScreenOutVideoSettings(QWidget* parent, Qx3Manager* qx3 = nullptr);

    void setPortId(const QString& portId) override;
    void configure(const QString& type, const QString& version);

    const QString& portId() const { return portId_; }
    const QString& version() const { return version_; }
    const QString& type() const { return type_; }

private:
    void showRows(int first, int last, bool shown);

    QString portId_;
    QString version_;
    QString type_;
};

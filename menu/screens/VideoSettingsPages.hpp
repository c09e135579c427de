#pragma once

#include <QString>

#include "screens/ScreenData.hpp"

// The video settings of an input port. For now an empty page with Back.
class ScreenInVideoSettings : public ScreenData {
    Q_OBJECT
public:
    explicit ScreenInVideoSettings(QWidget* parent, Qx3Manager* qx3 = nullptr);

    // An empty type or version leaves the one the page has.
    void configure(const QString& type, const QString& version);
};

// The video settings of an output port. For now an empty page with Back.
class ScreenOutVideoSettings : public ScreenData {
    Q_OBJECT
public:
    explicit ScreenOutVideoSettings(QWidget* parent, Qx3Manager* qx3 = nullptr);

    void configure(const QString& type, const QString& version);
};

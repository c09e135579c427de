#pragma once

#include <QString>

#include "screens/ScreenData.hpp"

// The analog audio page of an input port. For now an empty page with Back.
class ScreenInAudio : public ScreenData {
    Q_OBJECT
public:
    explicit ScreenInAudio(QWidget* parent, Qx3Manager* qx3 = nullptr);
};

// The audio page of an output port. For now an empty page with Back.
class ScreenOutAudio : public ScreenData {
    Q_OBJECT
public:
    explicit ScreenOutAudio(QWidget* parent, Qx3Manager* qx3 = nullptr);

    // An empty type or version leaves the one the page has.
    void configure(const QString& type, const QString& version);
};

#pragma once

#include "screens/ScreenData.hpp"

// The health branch of the main menu. For now an empty page with Back.
class ScreenHealth : public ScreenData {
    Q_OBJECT
public:
    explicit ScreenHealth(QWidget* parent, Qx3Manager* qx3 = nullptr);
};

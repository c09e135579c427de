#pragma once

#include "screens/ScreenData.hpp"

// The EDID branch of the main menu. For now an empty page with Back.
class ScreenEdid : public ScreenData {
    Q_OBJECT
public:
    explicit ScreenEdid(QWidget* parent, Qx3Manager* qx3 = nullptr);
};

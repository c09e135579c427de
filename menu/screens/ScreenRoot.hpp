#pragma once

#include "screens/ScreenData.hpp"

// The main menu: the bottom of the screen stack, never left.
class ScreenRoot : public ScreenData {
    Q_OBJECT
public:
    explicit ScreenRoot(QWidget* parent, Qx3Manager* qx3 = nullptr);
};

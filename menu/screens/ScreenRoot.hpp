#pragma once

#include "screens/ScreenData.hpp"

class VariantManager;

// The main menu: the bottom of the screen stack, never left. It makes the whole menu below it;
// the pool's shared screens must exist first.
class ScreenRoot : public ScreenData {
    Q_OBJECT
public:
    // variant: the process's one when null.
    explicit ScreenRoot(QWidget* parent, Qx3Manager* qx3 = nullptr, VariantManager* variant = nullptr);
};

#include "screens/HealthPages.hpp"

ScreenHealth::ScreenHealth(QWidget* parent, Qx3Manager* qx3) : ScreenData(parent, qx3)
{
    enableBack();
}

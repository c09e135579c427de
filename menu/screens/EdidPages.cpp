#include "screens/EdidPages.hpp"

ScreenEdid::ScreenEdid(QWidget* parent, Qx3Manager* qx3) : ScreenData(parent, qx3)
{
    enableBack();
}
